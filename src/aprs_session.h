// One APRS-IS session kept open between a moving station's reports, as
// trackers and igates keep theirs: login once, send each report on it, read
// what the server says (its keepalive comments come every 20 s or so), and
// after any loss connect again with a pause that grows, with jitter, to a
// few minutes. Nothing is queued while there is no session: the caller
// sends its newest report once the session is back.
#ifndef STELLMARK_APRS_SESSION_H_
#define STELLMARK_APRS_SESSION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection.h"
#include "settings_record.h"
#include "utils.h"

namespace stellmark {

// A session silent for this long is taken as dead: the server's keepalives
// come about every 20 s.
constexpr double kDeadSessionSeconds = 120;
// The longest pause between two connection attempts.
constexpr double kLongestSessionPause = 300;

// What a session is for. A report session logs in with the station's
// callsign and passcode and takes an unverified login as a failure. A
// receive-only session, which confirms delivery, logs in receive-only (passcode -1) under
// a name of its own with a budlist filter for the station, keeps the packet
// lines it hears, and speaks only in [DEBUG] lines.
enum class SessionRole { kReports, kReceiveOnly };

class AprsIsSession {
 public:
  using Clock = std::function<double()>;   // seconds, steady
  using Jitter = std::function<double()>;  // a number from 0 up to 1

  // Reads server, tcp_port, callsign and passcode (throwing their Errors
  // now, before anything is sent). Connects at the first tend().
  AprsIsSession(const Settings& settings, Clock clock, Jitter jitter,
                SessionRole role = SessionRole::kReports);
  ~AprsIsSession();

  // Reads what the server has sent, without waiting; drops a session that
  // failed, was closed or stayed silent too long; connects when there is no
  // session and the pause has passed. Failures are logged and tried again
  // later, except, over TLS, a refusal that no later attempt mends, which is
  // thrown (Refused: an unverified login, a refused client certificate, a
  // file of the station's that cannot serve); Ctrl+C (Interrupted) passes.
  void tend();

  // Sends |packet| on the session: true once it went out. False when there
  // is no session now or the send failed (the session is then dropped);
  // the report is not kept.
  bool send(const std::string& packet);

  bool connected() const { return connection_ != nullptr; }
  // A receive-only session's packet lines heard since the last call, each with the
  // time it was read.
  std::vector<std::pair<std::string, double>> take_packets();
  // The server's name from its login answer ("T2TEST"), or its host name.
  const std::string& server_name() const { return server_name_; }

 private:
  void connect();
  void drop(const std::string& error, bool lost);
  void take_lines(const std::string& bytes);
  void tell(const std::string& line, const std::string& status);

  const Settings& settings_;
  SessionRole role_;
  Clock clock_;
  Jitter jitter_;
  Logger log_;
  std::string server_;
  int64_t port_;
  std::string callsign_;
  std::string login_;
  std::unique_ptr<Connection> connection_;
  std::string partial_line_;
  std::string server_name_;
  std::vector<std::pair<std::string, double>> packets_;
  double heard_ = 0;        // when the server last sent something
  double connected_ = 0;    // when this session was made
  double next_try_ = 0;     // when to connect again
  double pause_ = 0;        // the pause after the next failure, before jitter
  bool down_told_ = false;  // the loss or failure was logged; say when it is back
  bool ever_up_ = false;
};

// A jitter source for AprsIsSession: uniform, seeded from the system.
AprsIsSession::Jitter system_jitter();

}  // namespace stellmark

#endif  // STELLMARK_APRS_SESSION_H_
