#include "platform/file_open.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "messages.h"
#include "platform/files.h"
#include "platform/windows_text.h"

namespace stellmark {

const char kLineEnd[] = "\r\n";

// The wide-character call, so any path works whatever the code page.
std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
}

std::string read_file(const std::string& path) {
  std::FILE* file = open_file(path, "rb");
  if (!file)
    throw Error(
        message(Msg::settings_open_failed, {{"path", path}, {"error", std::strerror(errno)}}));
  std::string bytes;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  int read_errno = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_errno != 0)
    throw Error(
        message(Msg::settings_read_failed, {{"path", path}, {"error", std::strerror(read_errno)}}));
  return bytes;
}

}  // namespace stellmark
