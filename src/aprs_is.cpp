#include "aprs_is.h"

#include <algorithm>
#include <optional>

#include "error.h"
#include "messages.h"
#include "platform/deadline.h"
#include "open_connection.h"
#include "platform/local_time.h"
#include "platform/tls_client.h"
#include "server_reply.h"
#include "utils.h"
#include "version.h"
#include "watch.h"

namespace stellmark {

namespace {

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
std::vector<LineBreakProblem> line_break_problems(const Settings& settings,
                                                  bool figures_follow_symbol) {
  struct OnTheWire {
    const SettingKey* key;
    std::string text;
  };
  // The texts as the lines take them (a comment or status that counts as
  // false is "", and left out).
  const Field<std::string>* const fields[] = {&settings.symbol_table, &settings.symbol,
                                              &settings.comment,      &settings.callsign,
                                              &settings.passcode,     &settings.status};
  std::vector<OnTheWire> texts;
  for (const SettingKey* key : keys::all) {
    if (key->wire() == Wire::kNo) continue;
    const auto field = std::find_if(std::begin(fields), std::end(fields),
                                    [key](const Field<std::string>* f) { return &f->key() == key; });
    if (field == std::end(fields)) throw Error("no text on the wire for the setting " + key->full_name());
    texts.push_back({key, (*field)->value_or(std::string())});
  }
  std::vector<LineBreakProblem> problems;
  for (size_t i = 0; i < texts.size(); ++i) {
    const Wire wire = texts[i].key->wire();
    std::string text = texts[i].text;
    bool at_the_end = wire == Wire::kOwnLine;
    if (wire == Wire::kPacketEnd) {
      at_the_end = true;
      bool last_row = true;
      for (size_t later = i + 1; later < texts.size(); ++later) {
        if (texts[later].key->wire() != Wire::kPacketEnd) continue;
        last_row = false;
        if (!texts[later].text.empty()) at_the_end = false;
      }
      if (!last_row && figures_follow_symbol) at_the_end = false;
    }
    if (at_the_end) text = without_final_line_ends(text);
    if (text.find_first_of("\r\n") != std::string::npos)
      problems.push_back({texts[i].key, Msg::kSettingHasLineBreak});
    else if (text.find('\0') != std::string::npos)
      problems.push_back({texts[i].key, Msg::kSettingHasNul});
  }
  return problems;
}

void refuse_split_lines(const Settings& settings, bool figures_follow_symbol) {
  for (const LineBreakProblem& problem : line_break_problems(settings, figures_follow_symbol))
    throw Error(message(problem.what, {{"key", problem.key->name()}}));
}

std::string terminate_line(const std::string& packet) {
  if (packet.size() >= 2 && packet.compare(packet.size() - 2, 2, "\r\n") == 0) return packet;
  size_t end = packet.find_last_not_of("\r\n");
  return (end == std::string::npos ? std::string() : packet.substr(0, end + 1)) + "\r\n";
}

const SettingKey& tls_file_key(TlsFile file) {
  switch (file) {
    case TlsFile::kCaFile:
      return aprs_is_tls_keys::ca_file;
    case TlsFile::kCertificate:
      return aprs_is_tls_keys::certificate;
    case TlsFile::kKey:
      return aprs_is_tls_keys::key;
    case TlsFile::kPassword:
      break;
  }
  return aprs_is_tls_keys::password;
}

std::unique_ptr<Connection> open_aprs_is(const Settings& settings) {
  const std::string server = *settings.server;
  const int64_t port = *settings.tcp_port;
  const std::optional<TlsOptions>& tls = *settings.aprs_is_tls;
  if (!tls) return open_connection(server, port, kConnectTimeoutSeconds);
  try {
    // The library and the station's own files first: neither is worth a
    // connection that would wait on them, or end on them.
    load_tls();
    read_ca_file(*tls);
    if (!tls->certificate.empty()) read_client_certificate(*tls);
    return start_tls(open_connection(server, port, kConnectTimeoutSeconds), server, port, *tls,
                     kConnectTimeoutSeconds);
  } catch (const TlsFilesRefused& e) {
    throw Refused(message(Msg::kSettingRefused,
                          {{"key", tls_file_key(e.file).full_name()}, {"text", e.what()}}));
  }
}

bool over_tls(const Settings& settings) {
  return settings.aprs_is_tls.value_or(std::nullopt).has_value();
}

bool logs_in_by_certificate(const Settings& settings) {
  return over_tls(settings) && !(*settings.aprs_is_tls)->certificate.empty();
}

std::string login_line(const Settings& settings) {
  const std::string& callsign = *settings.callsign;
  // The certificate says who we are: no passcode goes out.
  const std::string passcode = logs_in_by_certificate(settings) ? "-1" : *settings.passcode;
  refuse_split_lines(settings, false);
  // The passcode is a secret: it goes into this line on the wire and nowhere else.
  return "user " + callsign + " pass " + passcode + " vers Quorvel-Stellmark " + kVersion +
         " filter p/" + callsign + "\r\n";
}

std::string receive_only_login_line(const Settings& settings) {
  const std::string& callsign = *settings.callsign;
  refuse_split_lines(settings, false);
  return "user " + receive_only_login_name(callsign) + " pass -1 vers Quorvel-Stellmark " + kVersion +
         " filter b/" + callsign + "\r\n";
}

std::string receive_only_login_name(const std::string& callsign) {
  return callsign.substr(0, std::min<size_t>(callsign.find('-'), 6)) + "-SM";
}

std::optional<std::string> receive_some(Connection& connection) {
  std::string bytes;
  try {
    bytes = connection.receive(kReadBytes);
  } catch (const TimedOut&) {
    return std::nullopt;
  }
  if (bytes.empty()) throw Error(message(Msg::kConnectionClosed));
  return bytes;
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
    std::optional<std::string> bytes;
    try {
      bytes = receive_some(connection);
    } catch (const Error&) {
      // A server that refuses a client certificate says why, then closes.
      const std::string refusal = certificate_refusal(reply);
      if (!refusal.empty())
        throw Refused(message(Msg::kLoginCertificateRefused, {{"reason", refusal}}));
      throw;
    }
    if (!bytes) break;
    reply += decode_utf8_lossy(*bytes);
  }
  return reply;
}

void refuse_unverified(const std::string& reply, const std::string& callsign) {
  if (says_login_unverified(reply))
    throw Refused(message(Msg::kLoginUnverified, {{"callsign", callsign}}));
}

void refuse_certificate_login(const std::string& reply, const std::string& callsign) {
  const std::string refusal = certificate_refusal(reply);
  if (!refusal.empty()) throw Refused(message(Msg::kLoginCertificateRefused, {{"reason", refusal}}));
  // A port that takes no client certificates hears "pass -1".
  if (says_login_unverified(reply))
    throw Refused(message(Msg::kLoginCertificateNotTaken, {{"callsign", callsign}}));
  if (!says_login_verified(reply))
    throw Error(message(Msg::kLoginNotVerified, {{"callsign", callsign}}));
}

void tell_uploaded(const Settings& settings, const std::string& server, int64_t port,
                   const std::string& shown, const std::string& sent_at) {
  // How it went: nothing for plain TCP, so that a setting that fails to
  // turn TLS on shows in every line.
  const std::string how = !over_tls(settings) ? std::string()
                          : logs_in_by_certificate(settings) ? message(Msg::kOverTlsByCertificate)
                                                             : message(Msg::kOverTls);
  debug_print(settings, Msg::kUploadDone, {{"packet", shown}, {"how", how}});
  create_logger(settings)(message(Msg::kUploaded, {{"packet", shown}, {"how", how}}));
  tell_watchers(message(Msg::kWatchUploaded, {{"server", server},
                                               {"port", std::to_string(port)},
                                               {"packet", shown},
                                               {"how", how}}),
                service_status_wanted() ? message(Msg::kServiceStatusUploaded,
                                                  {{"time", utc_hours_minutes()},
                                                   {"server", server},
                                                   {"how", how}})
                                        : std::string(),
                sent_at);
}

}  // namespace stellmark
