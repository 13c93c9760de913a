#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace stellmark {

// Terminals here take UTF-8 as it comes.
void prepare_console() {}

bool output_is_watched() {
  if (isatty(STDOUT_FILENO)) return true;
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat status;
  if (!stream || fstat(STDOUT_FILENO, &status) != 0) return false;
  unsigned long long device = 0, inode = 0;
  return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
         device == static_cast<unsigned long long>(status.st_dev) &&
         inode == static_cast<unsigned long long>(status.st_ino);
}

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
