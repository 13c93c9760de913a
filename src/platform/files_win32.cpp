#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error.h"
#include "platform/windows_text.h"

namespace stellmark {

std::string read_file(const std::string& path) {
  std::FILE* file = _wfopen(to_wide(path).c_str(), L"rb");
  if (!file) throw Error("无法打开配置文件 " + path + "：" + std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  int read_errno = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_errno != 0) throw Error("无法读取配置文件 " + path + "：" + std::strerror(read_errno));
  return bytes;
}

void append_line(const std::string& path, const std::string& line) {
  std::FILE* file = _wfopen(to_wide(path).c_str(), L"ab");
  if (!file) throw Error("无法打开日志文件 '" + path + "'：" + std::strerror(errno));
  // Windows text: every line, and every LF inside the message, ends in CR LF.
  std::string text;
  for (char c : line) {
    if (c == '\n') text += '\r';
    text += c;
  }
  text += "\r\n";
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int write_errno = errno;
  bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    throw Error("无法写入日志文件 '" + path + "'：" + std::strerror(written ? errno : write_errno));
}

}  // namespace stellmark
