#include "platform/executable_path.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "error.h"
#include "messages.h"

namespace stellmark {

std::string executable_directory() {
  // Most paths fit the first guess; a longer one doubles it until it fits.
  // The guess is small because every run starts here, and a larger buffer
  // touches a page of memory of its own.
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length < 0)
      throw Error(message(Msg::kProgramFolderUnknown, {{"error", std::strerror(errno)}}));
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace stellmark
