#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "messages.h"
#include "platform/file_open.h"

namespace stellmark {

void append_line(const std::string& path, const std::string& line) {
  std::FILE* file = open_file(path, "ab");
  if (!file)
    throw Error(message(Msg::log_open_failed, {{"path", path}, {"error", std::strerror(errno)}}));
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
    throw Error(message(Msg::log_write_failed,
                        {{"path", path}, {"error", std::strerror(written ? errno : write_errno)}}));
}

}  // namespace stellmark
