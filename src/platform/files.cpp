#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error.h"
#include "messages.h"
#include "platform/file_open.h"

namespace stellmark {

bool is_absolute_path(const std::string& path) {
  return !path.empty() &&
         (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  if (cut == std::string::npos) return std::string();
  return path.substr(0, cut == 0 ? 1 : cut);  // the root keeps its separator
}

void append_line(const std::string& path, const std::string& line) {
  std::FILE* file = open_file(path, "ab");
  if (!file)
    throw Error(message(Msg::kLogOpenFailed, {{"path", path}, {"error", std::strerror(errno)}}));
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
    throw Error(message(Msg::kLogWriteFailed,
                        {{"path", path}, {"error", std::strerror(written ? errno : write_errno)}}));
}

void replace_file(const std::string& path, const std::string& content) {
  const std::string fresh = path + ".new";
  std::FILE* file = open_file(fresh, "wb");
  if (!file)
    throw Error(
        message(Msg::kFileWriteFailed, {{"path", fresh}, {"error", std::strerror(errno)}}));
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(fresh.c_str());
    throw Error(
        message(Msg::kFileWriteFailed,
                {{"path", fresh}, {"error", std::strerror(written ? errno : write_errno)}}));
  }
  if (!replace_path(fresh, path)) {
    const int rename_errno = errno;
    std::remove(fresh.c_str());
    throw Error(
        message(Msg::kFileWriteFailed, {{"path", path}, {"error", std::strerror(rename_errno)}}));
  }
}

}  // namespace stellmark
