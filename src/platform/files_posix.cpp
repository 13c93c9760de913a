#include "platform/file_open.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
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
  // Read straight into a string of the file's size (and one byte more, to
  // see the end at once): every run reads its settings here, and a larger
  // buffer touches memory of its own. A file that is not what its size says
  // (one still being written, one under /proc) doubles it until it ends.
  struct stat status;
  const size_t size =
      ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
  std::string bytes(size + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t count = ::read(fd, &bytes[filled], bytes.size() - filled);
    if (count > 0) {
      filled += static_cast<size_t>(count);
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      int read_errno = errno;
      ::close(fd);
      throw Error(message(Msg::kSettingsReadFailed,
                          {{"path", path}, {"error", std::strerror(read_errno)}}));
    }
  }
  bytes.resize(filled);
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

bool is_folder(const std::string& path) {
  struct stat facts;
  return ::stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

const Msg kReadableByEveryoneAdvice = Msg::kCheckKeyReadableByAll;

bool readable_by_everyone(const std::string& path) {
  struct stat facts;
  return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && (facts.st_mode & S_IROTH);
}

bool folder_writable(const std::string& folder) {
  // access() answers for the real user, who runs the check.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace stellmark
