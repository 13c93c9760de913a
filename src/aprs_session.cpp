#include "aprs_session.h"

#include <algorithm>
#include <optional>
#include <random>

#include "aprs_is.h"
#include "error.h"
#include "messages.h"
#include "open_connection.h"
#include "platform/deadline.h"
#include "run_plan.h"
#include "server_reply.h"
#include "value_kinds.h"
#include "watch.h"

namespace stellmark {

namespace {

// A session that lasted this long was a good one: the next loss starts the
// pauses from the beginning. Shorter ones (a server that takes the login
// and drops it, a login kicked by another with the same callsign) make the
// pause grow, so that they cannot make the station reconnect every second.
constexpr double kSettledSessionSeconds = 60;
// A line the server sends is never this long; a longer one is dropped.
constexpr size_t kLongestLine = 4096;
// Reads taken in one tend(), so that a flood cannot hold the caller.
constexpr int kReadsPerTend = 16;
// Packets a receive-only session keeps between two takes.
constexpr size_t kKeptPackets = 64;

std::string whole_seconds(double seconds) {
  return std::to_string(static_cast<int64_t>(seconds + 0.999));
}

}  // namespace

AprsIsSession::AprsIsSession(const Settings& settings, Clock clock, Jitter jitter, SessionRole role)
    : settings_(settings),
      role_(role),
      clock_(std::move(clock)),
      jitter_(std::move(jitter)),
      log_(create_logger(settings)),
      server_(*settings.server),
      port_(*settings.tcp_port),
      // Without a callsign there is nothing to log in with: reading it
      // throws the missing setting's Error, as a run without a session
      // meets it at its first report.
      callsign_(*settings.callsign),
      login_(role == SessionRole::kReports ? login_line(settings) : receive_only_login_line(settings)) {}

AprsIsSession::~AprsIsSession() = default;

void AprsIsSession::connect() {
  debug_print(settings_,
              message(Msg::kConnecting,
                      {{"server", server_}, {"port", std::to_string(port_)}, {"attempt", "1"}}));
  try {
    std::unique_ptr<Connection> connection = open_aprs_is(settings_);
    // The greeting and the login answer, for up to a few seconds: an
    // unverified login would make every packet vanish silently.
    const std::string reply = log_in(*connection, login_, clock_);
    if (!reply.empty())
      debug_print(settings_, Msg::kServerGreeting, {{"reply", strip_white_space(reply)}});
    if (role_ == SessionRole::kReports && logs_in_by_certificate(settings_))
      refuse_certificate_login(reply, callsign_);
    else if (role_ == SessionRole::kReports)
      refuse_unverified(reply, callsign_);
    const std::string named = server_in_login_answer(reply);
    server_name_ = named.empty() ? server_ : named;
    connection_ = std::move(connection);
  } catch (const Error& e) {
    // Over TLS, a refusal of who the station is (or of its own files) ends
    // the run: no later attempt can mend it. A plain session keeps trying,
    // as it always has.
    if (over_tls(settings_) && dynamic_cast<const Refused*>(&e)) throw;
    drop(e.what(), false);
    return;
  }
  heard_ = connected_ = clock_();
  partial_line_.clear();
  if (!ever_up_ || down_told_)
    tell(message(ever_up_ ? Msg::kSessionBack : Msg::kSessionUp,
                 {{"server", server_}, {"port", std::to_string(port_)}}),
         "");
  ever_up_ = true;
  down_told_ = false;
}

void AprsIsSession::drop(const std::string& error, bool lost) {
  if (connection_) {
    try {
      connection_->close();
    } catch (const Error&) {
      // The loss itself is what is worth telling.
    }
    connection_.reset();
  }
  const double now = clock_();
  if (lost && now - connected_ >= kSettledSessionSeconds)
    pause_ = 1;
  else
    pause_ = pause_ == 0 ? 1 : std::min(pause_ * 2, kLongestSessionPause);
  // Between half the pause and all of it, so that stations that lost the
  // same server at the same moment do not all come back at once.
  const double wait = pause_ * (0.5 + 0.5 * std::clamp(jitter_(), 0.0, 1.0));
  next_try_ = now + wait;
  const std::string line = message(lost ? Msg::kSessionLost : Msg::kSessionUnreachable,
                                   {{"server", server_},
                                    {"port", std::to_string(port_)},
                                    {"error", error},
                                    {"seconds", whole_seconds(wait)}});
  // The first failure of an outage goes to the log; the retries that follow
  // only to the [DEBUG] output, until the session is back.
  if (!down_told_) {
    tell(line, message(Msg::kServiceStatusRetrying, {{"error", error}}));
    down_told_ = true;
  } else {
    debug_print(settings_, line);
    if (role_ == SessionRole::kReports)
      tell_watchers("", message(Msg::kServiceStatusRetrying, {{"error", error}}));
  }
}

void AprsIsSession::tell(const std::string& line, const std::string& status) {
  if (role_ == SessionRole::kReceiveOnly) {
    debug_print(settings_, line);
    return;
  }
  log_(line);
  tell_watchers(line, status);
}

std::vector<std::pair<std::string, double>> AprsIsSession::take_packets() {
  std::vector<std::pair<std::string, double>> taken;
  taken.swap(packets_);
  return taken;
}

void AprsIsSession::take_lines(const std::string& bytes) {
  for (char c : bytes) {
    if (c != '\n') {
      if (partial_line_.size() < kLongestLine) partial_line_ += c;
      continue;
    }
    // Keepalive comments and anything else the server says are read and
    // let go; a late login answer that says unverified ends a report
    // session. A receive-only session keeps the packets it hears (a few: the
    // caller takes them each turn).
    const std::string line = decode_utf8_lossy(partial_line_);
    partial_line_.clear();
    if (role_ == SessionRole::kReports) {
      refuse_unverified(line, callsign_);
    } else if (!line.empty() && line[0] != '#' && packets_.size() < kKeptPackets) {
      packets_.emplace_back(strip_white_space(line), clock_());
    }
  }
}

void AprsIsSession::tend() {
  if (!connection_) {
    if (clock_() >= next_try_) connect();
    return;
  }
  try {
    connection_->set_timeout(0);
    for (int reads = 0; reads < kReadsPerTend; ++reads) {
      const std::optional<std::string> bytes = receive_some(*connection_);
      if (!bytes) break;
      heard_ = clock_();
      take_lines(*bytes);
    }
  } catch (const Error& e) {
    drop(e.what(), true);
    return;
  }
  if (clock_() - heard_ > kDeadSessionSeconds)
    drop(message(Msg::kNothingReceived, {{"seconds", whole_seconds(kDeadSessionSeconds)}}), true);
}

bool AprsIsSession::send(const std::string& packet) {
  if (!connection_) return false;
  const std::string line = terminate_line(packet);
  try {
    connection_->set_timeout(kConnectTimeoutSeconds);
    connection_->send_all(line);
  } catch (const Error& e) {
    drop(e.what(), true);
    return false;
  }
  tell_uploaded(settings_, server_, port_, strip_white_space(line));
  return true;
}

AprsIsSession::Jitter system_jitter() {
  auto engine = std::make_shared<std::minstd_rand>(std::random_device()());
  return [engine] { return std::uniform_real_distribution<double>(0, 1)(*engine); };
}

}  // namespace stellmark
