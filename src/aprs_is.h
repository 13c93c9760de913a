// What goes on an APRS-IS line and the login exchange, below every use of
// APRS-IS: the login lines and what may go into them, the check of the
// server's answer, and the login read of the sessions (the one a moving
// station keeps and the receive-only one that confirms delivery).
#ifndef STELLMARK_APRS_IS_H_
#define STELLMARK_APRS_IS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection.h"
#include "platform/tls_client.h"
#include "settings_record.h"

namespace stellmark {

// How long the server's greeting and login answer are waited for.
constexpr double kLoginAnswerSeconds = 5.0;
// The most a session takes in one read.
constexpr size_t kReadBytes = 4096;
// A one-shot report reads one buffer of this size for each answer.
constexpr size_t kOneShotReadBytes = 1024;

// One read of a session: what came, nothing (nullopt) when nothing came
// within the connection's time-out, or the Error of a closed connection.
std::optional<std::string> receive_some(Connection& connection);

struct LineBreakProblem {
  const SettingKey* key;
  Msg what;  // the message of the Error a report gives for it; takes {key}
};

// Each setting whose text goes on the wire (its row's wire(), in catalogue
// order) and holds a CR, LF or NUL that would split its line. Line ends at
// the very end of a line are no problem: its own CR LF takes their place.
// The packet line ends with the last of its end texts that is not empty
// (the comment, else the symbol code), except that the course, speed and
// altitude a fix carries come between the symbol code and the comment:
// |figures_follow_symbol| says whether they may.
std::vector<LineBreakProblem> line_break_problems(const Settings& settings,
                                                  bool figures_follow_symbol);

// Throws the Error of the first of line_break_problems(), if any.
void refuse_split_lines(const Settings& settings, bool figures_follow_symbol);

// A connection to the APRS-IS server of the settings (server, tcp_port):
// plain TCP, or TLS over it when aprs_is_tls is set (platform/tls_client.h),
// the station's files read before anything is connected. Throws as
// open_connection() and start_tls() do, and Refused naming the setting
// whose file cannot serve.
std::unique_ptr<Connection> open_aprs_is(const Settings& settings);

// The setting that names |file|.
const SettingKey& tls_file_key(TlsFile file);

// Whether every APRS-IS connection of the settings goes over TLS.
bool over_tls(const Settings& settings);

// Whether the station logs in by a client certificate (no passcode).
bool logs_in_by_certificate(const Settings& settings);

// |packet| ending in exactly one CR LF.
std::string terminate_line(const std::string& packet);

// The APRS-IS login line of the settings' callsign and passcode (-1 for a
// login by certificate), CR LF included; the line-break Error when either
// would split it.
std::string login_line(const Settings& settings);

// The receive-only login line that confirms delivery: a login name of its
// own (the base callsign and "-SM", since a verified login with the same name
// would close the beacon's own connection), passcode -1, and a budlist
// filter for the station's callsign.
std::string receive_only_login_line(const Settings& settings);
std::string receive_only_login_name(const std::string& callsign);

// Sends |login| on |connection| and reads what the server says (its
// greeting, then its login answer) until "# logresp" has come, nothing more
// comes within the time left, or kLoginAnswerSeconds have passed by
// |clock|; at most a few reads, so that a flood cannot hold the caller.
// Returns what came (invalid UTF-8 dropped), empty when nothing did. Throws
// the connection's Error for a failed send or a connection closed before
// the answer, or Refused with the server's reason when it closed after
// refusing a client certificate.
std::string log_in(Connection& connection, const std::string& login,
                   const std::function<double()>& clock);

// Throws Refused (the unverified-login message) when |reply| says the server did not
// verify |callsign|'s login: its packets would be dropped silently.
void refuse_unverified(const std::string& reply, const std::string& callsign);

// For a login by certificate: throws Refused with the server's reason when
// |reply| refuses the certificate, and an Error when it does not say
// "verified".
void refuse_certificate_login(const std::string& reply, const std::string& callsign);

// Tells the log, the [DEBUG] output and the watchers that |shown| went up to
// |server|:|port|; a watching person sees |sent_at| (the local time of day
// it went out) where it is given, else the time of telling.
void tell_uploaded(const Settings& settings, const std::string& server, int64_t port,
                   const std::string& shown, const std::string& sent_at = std::string());

}  // namespace stellmark

#endif  // STELLMARK_APRS_IS_H_
