#include "platform/file_open.h"

#include "platform/windows_text.h"

namespace stellmark {

const char kLineEnd[] = "\r\n";

// The wide-character call, so any path works whatever the code page.
std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
}

}  // namespace stellmark
