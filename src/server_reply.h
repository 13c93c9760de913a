// Reading what an APRS-IS server sends back.
#ifndef STELLMARK_SERVER_REPLY_H_
#define STELLMARK_SERVER_REPLY_H_

#include <string>

namespace stellmark {

// |bytes| as UTF-8 with every invalid byte dropped (a character cut off at
// the end of a receive is dropped too).
std::string decode_utf8_lossy(const std::string& bytes);

// True when a line of |reply| is the server's "# logresp ..." answer and says
// the login is unverified: the server will then drop our packets silently.
bool says_login_unverified(const std::string& reply);

// True when the "# logresp ..." line of |reply| says "verified" (not
// "unverified").
bool says_login_verified(const std::string& reply);

// The line of |reply| in which a server that takes client certificates
// refuses the one it was given ("# Client certificate authentication
// failed: ...", "# Client certificate not accepted: ..."), without its
// "# "; "" when there is none.
std::string certificate_refusal(const std::string& reply);

// The server's name in the "# logresp CALL verified, server NAME" line of
// |reply| ("T2TEST"), or "" when there is none or it is no plain name.
std::string server_in_login_answer(const std::string& reply);

}  // namespace stellmark

#endif  // STELLMARK_SERVER_REPLY_H_
