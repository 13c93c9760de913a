#include "platform/executable_path.h"

#include <windows.h>

#include "error.h"
#include "messages.h"
#include "platform/windows_text.h"

namespace stellmark {

std::string executable_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0)
      throw Error(
          message(Msg::kProgramFolderUnknown, {{"error", system_error_text(GetLastError())}}));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t separator = path.find_last_of(L"\\/");
  return to_utf8(separator == std::wstring::npos ? path : path.substr(0, separator));
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    return directory + name;
  return directory + "\\" + name;
}

}  // namespace stellmark
