// One position report: the packet line, and its dry-run print or its upload
// to an APRS-IS server (over aprs_is.h, with delivery_check.h when the
// report is to be confirmed).
#ifndef STELLMARK_APRS_UPLOADER_H_
#define STELLMARK_APRS_UPLOADER_H_

#include <string>
#include <vector>

#include "aprs_is.h"
#include "settings.h"
#include "utils.h"

namespace stellmark {

// The packet line of a report at |position|, the one builder of every
// packet the program sends or prints: callsign ">APRS,TCPIP*:", the position
// field of format_aprs_position() (made ambiguous by |ambiguity| digits),
// the course/speed extension and the altitude when the position has them,
// then " " and the comment when there is one. No line end.
std::string _build_raw_packet(const std::string& callsign, const Position& position,
                              const std::string& symbol_table, const std::string& symbol,
                              const std::string& comment, int ambiguity);

// What follows the symbol code in a packet line: the extensions, then " "
// and the comment when there is one.
std::string after_symbol(const Position& position, const std::string& comment);

// The comment as packets write it: the text of a comment setting that counts
// as true, else none.
std::string comment_setting(const Config& config);

// position_ambiguity (default 0) as a number of digits. Throws Error for a
// value that is no whole number from 0 to 4.
int ambiguity_setting(const Config& config);

// The packet line of a report at |position| from the settings, checked as
// send_aprs_packet() checks it (and shown as a [DEBUG] line), or its Error.
std::string build_report(const Config& config, const Position& position);

// Takes one position from |coords_source|, builds the packet line and either
// uploads it (upload_to_aprs_is, default true) or logs and prints it.
// Throws Error "配置缺少 callsign" (after the position was taken); Error
// "配置项 {key} 含有换行符，会在 APRS-IS 上拆成两行" (or a NUL) when callsign,
// passcode, symbol_table, symbol or comment would split the login or packet
// line, before anything is printed or sent, in a dry run too (line ends at
// the very end of the packet line are absorbed by its own CR LF); the
// encoder's Error for a non-finite coordinate; or the upload's failure.
void send_aprs_packet(const Config& config, const PositionSource& coords_source);

// Logs in to the APRS-IS server and sends |packet| with CR LF, on a new
// connection per attempt, retried by retry_on_fail / max_retry. Throws the
// last attempt's Error when it gives up, a conversion Error for tcp_port or
// max_retry before connecting, the line-break Error for a callsign or
// passcode that would split the login line (never retried), and Interrupted
// on Ctrl+C (never retried).
// An attempt fails when the server answers the login with "unverified": the
// packet would be dropped silently. Returns the moment (steady_seconds())
// the packet line went out on the attempt that succeeded.
double _send_via_aprsis(const Config& config, std::string packet);

}  // namespace stellmark

#endif  // STELLMARK_APRS_UPLOADER_H_
