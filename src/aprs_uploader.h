// One position report: the packet line, and its dry-run print or its upload
// to an APRS-IS server (over aprs_is.h, with delivery_confirmation.h when the
// report is to be confirmed).
#ifndef STELLMARK_APRS_UPLOADER_H_
#define STELLMARK_APRS_UPLOADER_H_

#include <optional>
#include <string>
#include <vector>

#include "aprs_fields.h"

#include "aprs_is.h"
#include "settings_record.h"
#include "utils.h"

namespace stellmark {

// The packet line of a report at |position| in the plain form (the form
// below with |ambiguity| alone): callsign ">APRS,TCPIP*:", the position
// field of format_aprs_position() (made ambiguous by |ambiguity| digits),
// the course/speed extension and the altitude when the position has them,
// then " " and the comment when there is one. No line end.
std::string _build_raw_packet(const std::string& callsign, const Position& position,
                              const std::string& symbol_table, const std::string& symbol,
                              const std::string& comment, int ambiguity);

// How a report's position is written, beside the symbol and the comment:
// ambiguity, uncompressed or compressed, the DAO extension, PHG.
struct PacketForm {
  int ambiguity = 0;
  bool compressed = false;
  bool dao = false;           // only ever with an uncompressed position
  std::optional<Phg> phg;     // only uncompressed, in reports without course and speed
};

// The packet line with |form|: the position field (compressed or not), then
// course/speed or else PHG, the altitude (in a compressed position, where
// its figures do not carry it), the DAO extension, and " " and the comment.
// No line end.
std::string _build_raw_packet(const std::string& callsign, const Position& position,
                              const std::string& symbol_table, const std::string& symbol,
                              const std::string& comment, const PacketForm& form);

// The form of this station's reports: ambiguity, format, DAO and PHG (both
// only with an uncompressed position; PHG for a position from the settings
// or a track). Error for a setting the readers above refuse, and for ambiguity
// with a compressed position (the format has none) or with DAO (whose
// digits would give back what the ambiguity hides).
PacketForm packet_form(const Settings& settings);

// The Error message of settings that do not go together in a packet
// (ambiguity with a compressed position or with DAO), if any.
std::optional<Msg> form_conflict(int ambiguity, bool compressed, bool dao);

// Whether anything may come between the symbol code and the comment in this
// station's packets (a fix's figures, PHG, DAO, a compressed position's
// figures), so that the symbol code never ends the line. Never throws.
bool figures_may_follow_symbol(const Settings& settings);

// A status report's packet line: callsign ">APRS,TCPIP*:>" and the text.
std::string status_packet(const std::string& callsign, const std::string& text);

// How often a status report goes out with the position reports at most.
constexpr double kStatusSeconds = 1800;

// The status setting's schedule over a run: its report goes out with the
// run's first position report, then with the first report 30 minutes or
// more after the last one that went out.
class StatusReports {
 public:
  explicit StatusReports(const Settings& settings);
  // Whether the settings give a status at all.
  bool wanted() const { return !line_.empty(); }
  // The status packet line to send with a report at |now| (seconds on a
  // steady clock), or "" when there is no status or none is due.
  std::string due(double now) const;
  // The status line went out at |now|.
  void sent(double now) { last_ = now; }

 private:
  std::string line_;
  std::optional<double> last_;
};

// The settings that would split or cut the packet line of a report at
// |position| (line_break_problems() with what follows the symbol in that
// very packet). Throws the Error of a setting the packet cannot be built
// from.
std::vector<LineBreakProblem> report_line_problems(const Settings& settings,
                                                   const Position& position);

// The packet line of a report at |position| from the settings, checked as
// send_aprs_packet() checks it, or its Error: what a dry run prints, and
// what --check shows.
std::string report_line(const Settings& settings, const Position& position);

// report_line(), shown as a [DEBUG] line: every report's.
std::string build_report(const Settings& settings, const Position& position);

// Takes one position from |coords_source|, builds the packet line and either
// uploads it (upload_to_aprs_is, default true) or logs and prints it, with
// the run's status schedule: a status report due with this report goes on
// the same connection after it (in a dry run, its line is printed after the
// packet line).
// Throws the missing-setting Error for callsign (after the position was
// taken); the line-break Error (or the NUL one), naming the key, for the
// first setting that goes on the wire (its row's wire(): callsign, passcode,
// symbol_table, symbol, comment, status) and would split its line, before
// anything is printed or sent, in a dry run too (report_line_problems():
// line ends at the very end of a line are absorbed by its own CR LF); the
// encoder's Error for a non-finite coordinate; or the upload's failure.
void send_aprs_packet(const Settings& settings, const PositionSource& coords_source,
                      StatusReports& status);

// Logs in to the APRS-IS server and sends |packet| with CR LF, on a new
// connection per attempt (open_aprs_is(): plain TCP, or TLS with the
// server checked), retried by retry_on_fail / max_retry. Over plain TCP the
// login goes out at once and one buffer of the answer is read; over TLS
// the login answer is waited for, up to "# logresp", as the sessions do, and
// a refusal no attempt can mend (Refused: a file that cannot serve, a
// certificate the server turns down) is said once and not retried. Throws
// the last attempt's Error when it gives up, a conversion Error for tcp_port
// or max_retry before connecting, the line-break Error for a callsign or
// passcode that would split the login line (never retried), and Interrupted
// on Ctrl+C (never retried).
// An attempt fails when the server answers the login with "unverified": the
// packet would be dropped silently. Returns the moment (steady_seconds())
// the packet line went out on the attempt that succeeded. A |status_line|
// goes out after the packet on the same connection.
double _send_via_aprsis(const Settings& settings, std::string packet,
                        const std::string& status_line = "");

}  // namespace stellmark

#endif  // STELLMARK_APRS_UPLOADER_H_
