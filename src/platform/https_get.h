// One HTTPS GET request, certificates and host names verified.
#ifndef STELLMARK_PLATFORM_HTTPS_GET_H_
#define STELLMARK_PLATFORM_HTTPS_GET_H_

#include <cstddef>
#include <string>

#include "error.h"

namespace stellmark {

struct HttpResponse {
  long status;
  std::string body;
};

// The peer could not be reached: the name does not resolve, the connection
// was refused or reset, or it closed without an answer.
struct HttpUnreachable : Error {
  using Error::Error;
};

// The whole request did not finish within its time-out.
struct HttpTimedOut : Error {
  using Error::Error;
};

// The HTTPS library itself could not be loaded (Linux loads libcurl on the
// first request). A retry cannot install a library, so this is never retried.
struct LibraryUnavailable : Error {
  using Error::Error;
};

// GETs |url| with |user_agent|, the time-out covering connect and transfer.
// Redirects are not followed. A body longer than |max_body_bytes| fails.
// Throws HttpUnreachable, HttpTimedOut, LibraryUnavailable, or Error for any other failure
// (certificate checks included), each with the library's own text.
HttpResponse https_get(const std::string& url, const std::string& user_agent,
                       double timeout_seconds, size_t max_body_bytes);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_HTTPS_GET_H_
