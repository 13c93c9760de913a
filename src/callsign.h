// What APRS-IS takes as a login: the callsign's form, the placeholders that
// servers refuse, the passcode that belongs to a callsign, and what a server
// name may look like. Pure functions of their texts.
#ifndef STELLMARK_CALLSIGN_H_
#define STELLMARK_CALLSIGN_H_

#include <string>

namespace stellmark {

// |text| with its ASCII letters in capitals, as servers compare callsigns.
std::string upper_case(std::string text);

// A login and source callsign as servers take it: a base call of 1 to 6
// letters or digits, then optionally "-" and an SSID of 1 or 2.
bool is_aprs_is_callsign(const std::string& callsign);

// Callsigns that servers refuse (N0CALL, NOCALL, SERVER and anything that
// starts with them), and the example settings' YOURCALL; any case.
bool is_placeholder_callsign(const std::string& callsign);

// The public APRS-IS passcode of a callsign: a hash of its base call (the
// part before "-", in capitals), computed locally.
int aprs_is_passcode(const std::string& callsign);

// A text that can name a host: letters, digits, ".", "-", "_" and ":" (for
// IPv6 addresses), not empty; or an IPv6 address in brackets ("[::1]").
bool is_host_name(const std::string& host);

// The port written after a host, as many clients write a server
// ("127.0.0.1:14580", "[::1]:14580"): its digits, or empty when there is
// none (a bare IPv6 address such as "::1" holds no port).
std::string port_written_in(const std::string& host);

}  // namespace stellmark

#endif  // STELLMARK_CALLSIGN_H_
