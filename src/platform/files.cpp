#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "platform/file_open.h"

namespace stellmark {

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
