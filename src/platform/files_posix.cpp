#include "platform/file_open.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"
#include "messages.h"
#include "platform/files.h"

namespace stellmark {

const char kLineEnd[] = "\n";
const char kPathSeparator = '/';

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool replace_path(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Plain system calls rather than stdio: a one-shot run then maps no stdio
// file code and allocates no stream buffer, each of which costs page faults.
std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw Error(
        message(Msg::kSettingsOpenFailed, {{"path", path}, {"error", std::strerror(errno)}}));
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<size_t>(count));
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      int read_errno = errno;
      ::close(fd);
      throw Error(message(Msg::kSettingsReadFailed,
                          {{"path", path}, {"error", std::strerror(read_errno)}}));
    }
  }
  ::close(fd);
  return bytes;
}

std::string resolved_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

std::string working_directory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool folder_writable(const std::string& folder) {
  // access() answers for the real user, who runs the check.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace stellmark
