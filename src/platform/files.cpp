#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "platform/file_open.h"

namespace stellmark {

std::string read_file(const std::string& path) {
  std::FILE* file = open_file(path, "rb");
  if (!file) throw Error("无法打开配置文件 " + path + "：" + std::strerror(errno));
  std::string bytes;
  // Small: a deeper stack would cost page faults at every start.
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  int read_errno = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_errno != 0) throw Error("无法读取配置文件 " + path + "：" + std::strerror(read_errno));
  return bytes;
}

void append_line(const std::string& path, const std::string& line) {
  std::FILE* file = open_file(path, "ab");
  if (!file) throw Error("无法打开日志文件 '" + path + "'：" + std::strerror(errno));
  std::string text;
  for (char c : line) {
    if (c == '\n')
      text += kLineEnd;
    else
      text += c;
  }
  text += kLineEnd;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int write_errno = errno;
  bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    throw Error("无法写入日志文件 '" + path + "'：" + std::strerror(written ? errno : write_errno));
}

}  // namespace stellmark
