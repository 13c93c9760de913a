#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace stellmark {

// Terminals here take UTF-8 as it comes.
void prepare_console() {}

// Straight to the file descriptor: each line goes out at once anyway, and
// stdio's buffer and file code would cost every run page faults.
void write_output(const std::string& text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(STDOUT_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    next += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace stellmark
