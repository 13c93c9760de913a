// For the Windows platform files: UTF-8 <-> UTF-16, and system error texts.
#ifndef STELLMARK_PLATFORM_WINDOWS_TEXT_H_
#define STELLMARK_PLATFORM_WINDOWS_TEXT_H_

#include <string>

namespace stellmark {

std::wstring to_wide(const std::string& utf8);
std::string to_utf8(const std::wstring& wide);

// The system's description of |code| (from |module| when given, e.g. for
// WinHTTP), without the trailing line end and full stop.
std::string system_error_text(unsigned long code, const wchar_t* module = nullptr);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_WINDOWS_TEXT_H_
