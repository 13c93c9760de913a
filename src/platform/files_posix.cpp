#include "platform/file_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "error.h"
#include "platform/files.h"

namespace stellmark {

const char kLineEnd[] = "\n";

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

// Plain system calls rather than stdio: a one-shot run then maps no stdio
// file code and allocates no stream buffer, each of which costs page faults.
std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("无法打开配置文件 " + path + "：" + std::strerror(errno));
  std::string bytes;
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(std::max<size_t>(1024, 2 * bytes.size()));
    ssize_t count = ::read(fd, &bytes[used], bytes.size() - used);
    if (count > 0) {
      used += static_cast<size_t>(count);
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      int read_errno = errno;
      ::close(fd);
      throw Error("无法读取配置文件 " + path + "：" + std::strerror(read_errno));
    }
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

}  // namespace stellmark
