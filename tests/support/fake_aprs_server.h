// How fake APRS-IS servers behave, as handlers for LoopbackServer. They act as
// real servers do: a "# " greeting at once, a "# logresp" answer to the login,
// silence after a packet.
#ifndef STELLMARK_TESTS_SUPPORT_FAKE_APRS_SERVER_H_
#define STELLMARK_TESTS_SUPPORT_FAKE_APRS_SERVER_H_

#include <string>

#include "support/loopback_server.h"

namespace stellmark::support {

extern const char kGreeting[];  // "# aprsc 2.1.19-g730c5c0\r\n"

// Greets, answers the login "verified", then listens until the client closes.
LoopbackServer::Handler aprs_verified();
// As aprs_verified(), but closes once the packet line is in, so the
// client's second read ends at once.
LoopbackServer::Handler aprs_verified_closing_after_packet();
// Greets and answers the login "unverified" (the first read sees it).
LoopbackServer::Handler aprs_unverified_at_login();
// Greets, waits for the packet line, then says "unverified" (the second read).
LoopbackServer::Handler aprs_unverified_after_packet();
// Accepts and says nothing, listening until the client closes.
LoopbackServer::Handler aprs_silent();
// Accepts and closes at once, the login unread (so the close is a reset).
LoopbackServer::Handler aprs_close_at_once();
// Takes the login line and closes without a word.
LoopbackServer::Handler aprs_close_after_login();

// Misbehaving servers.
// Takes the login, then sends |megabytes| of 'A' without a line end.
LoopbackServer::Handler aprs_flood(int megabytes);
// Sends one '#' a second for |seconds|, reading nothing.
LoopbackServer::Handler aprs_trickle(int seconds);
// Takes the login, answers it, then resets the connection.
LoopbackServer::Handler aprs_reset_after_login();
// Takes the login and answers with |bytes| (invalid UTF-8, NUL bytes, ...).
LoopbackServer::Handler aprs_answer(const std::string& bytes);

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_FAKE_APRS_SERVER_H_
