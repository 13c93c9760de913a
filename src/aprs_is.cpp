#include "aprs_is.h"

#include <algorithm>
#include <optional>

#include "error.h"
#include "messages.h"
#include "platform/deadline.h"
#include "platform/local_time.h"
#include "server_reply.h"
#include "utils.h"
#include "version.h"
#include "watch.h"

namespace stellmark {

namespace {

constexpr size_t kReadBytes = 4096;
// Reads taken for a login answer, so that a flood cannot hold the caller.
constexpr int kLoginReads = 16;

// |text| without the CR and LF at its very end: the packet line's own CR LF
// takes their place on the wire.
std::string without_final_line_ends(const std::string& text) {
  size_t end = text.find_last_not_of("\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

// A CR or LF inside the login line or the packet line splits it on the
// server, which takes the rest for a line of its own: a setting could put a
// forged packet on APRS-IS. A NUL has no place in a line either. Such a
// setting is refused before anything is sent; the message names the key,
// never its value (the passcode is one of them).
std::vector<LineBreakProblem> line_break_problems(const LineTexts& texts) {
  std::vector<LineBreakProblem> problems;
  auto look_at = [&](const SettingKey& key, const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
      problems.push_back({&key, Msg::setting_has_line_break});
    else if (text.find('\0') != std::string::npos)
      problems.push_back({&key, Msg::setting_has_nul});
  };
  look_at(keys::callsign, texts.callsign);
  look_at(keys::passcode, texts.passcode);
  look_at(keys::symbol_table, texts.symbol_table);
  // Line ends at the very end of the packet line give way to its own CR LF.
  if (texts.comment.empty()) {
    look_at(keys::symbol, without_final_line_ends(texts.symbol));
  } else {
    look_at(keys::symbol, texts.symbol);
    look_at(keys::comment, without_final_line_ends(texts.comment));
  }
  return problems;
}

void refuse_split_lines(const LineTexts& texts) {
  for (const LineBreakProblem& problem : line_break_problems(texts))
    throw Error(message(problem.what, {{"key", problem.key->name()}}));
}

std::string terminate_line(const std::string& packet) {
  if (packet.size() >= 2 && packet.compare(packet.size() - 2, 2, "\r\n") == 0) return packet;
  size_t end = packet.find_last_not_of("\r\n");
  return (end == std::string::npos ? std::string() : packet.substr(0, end + 1)) + "\r\n";
}

std::string login_line(const Config& config) {
  const std::string callsign = text_setting(config, keys::callsign);
  const std::string passcode = text_setting(config, keys::passcode);
  LineTexts texts;
  texts.callsign = callsign;
  texts.passcode = passcode;
  refuse_split_lines(texts);
  // The passcode is a secret: it goes into this line on the wire and nowhere else.
  return "user " + callsign + " pass " + passcode + " vers Quorvel-Stellmark " + kVersion +
         " filter p/" + callsign + "\r\n";
}

std::string receive_only_login_line(const Config& config) {
  const std::string callsign = text_setting(config, keys::callsign);
  LineTexts texts;
  texts.callsign = callsign;
  refuse_split_lines(texts);
  return "user " + receive_only_login_name(callsign) + " pass -1 vers Quorvel-Stellmark " + kVersion +
         " filter b/" + callsign + "\r\n";
}

std::string receive_only_login_name(const std::string& callsign) {
  return callsign.substr(0, std::min<size_t>(callsign.find('-'), 6)) + "-SM";
}

std::string log_in(Connection& connection, const std::string& login,
                   const std::function<double()>& clock) {
  connection.send_all(login);
  std::string reply;
  const double until = clock() + kLoginAnswerSeconds;
  for (int reads = 0; reads < kLoginReads && reply.find("# logresp") == std::string::npos;
       ++reads) {
    const double left = until - clock();
    if (left <= 0) break;
    connection.set_timeout(left);
    std::string bytes;
    try {
      bytes = connection.receive(kReadBytes);
    } catch (const TimedOut&) {
      break;
    }
    if (bytes.empty()) throw Error(message(Msg::connection_closed));
    reply += decode_utf8_lossy(bytes);
  }
  return reply;
}

void refuse_unverified(const std::string& reply, const std::string& callsign) {
  if (says_login_unverified(reply))
    throw Error(message(Msg::login_unverified, {{"callsign", callsign}}));
}

void tell_uploaded(const Config& config, const std::string& server, int64_t port,
                   const std::string& shown) {
  debug_print(config, message(Msg::upload_done, {{"packet", shown}}));
  create_logger(config)(message(Msg::uploaded, {{"packet", shown}}));
  tell_watchers(
      message(Msg::watch_uploaded,
              {{"server", server}, {"port", std::to_string(port)}, {"packet", shown}}),
      message(Msg::status_uploaded, {{"time", utc_hours_minutes()}, {"server", server}}));
}

}  // namespace stellmark
