// The kinds of failure that travel up through the program.
#ifndef STELLMARK_ERROR_H_
#define STELLMARK_ERROR_H_

#include <stdexcept>
#include <string>

namespace stellmark {

// A failure the operator sees: what() is the message text, in the program's
// own words or, for a platform failure, the platform's.
struct Error : std::runtime_error {
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A failure that another attempt cannot mend (a login the server refuses):
// the retry loop logs it and passes it on at once.
struct Refused : Error {
  explicit Refused(const std::string& message) : Error(message) {}
};

// Ctrl+C reached a wait after the handler was installed. Deliberately not an
// Error: nothing that retries or absorbs failures may swallow it.
struct Interrupted : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
};

}  // namespace stellmark

#endif  // STELLMARK_ERROR_H_
