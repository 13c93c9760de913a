#include "platform/append_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error.h"

namespace stellmark {

void append_line(const std::string& path, const std::string& line) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file)
    throw Error("无法打开日志文件 '" + path + "'：" + std::strerror(errno));
  std::string text = line + "\n";
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int write_errno = errno;
  bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    throw Error("无法写入日志文件 '" + path + "'：" + std::strerror(written ? errno : write_errno));
}

}  // namespace stellmark
