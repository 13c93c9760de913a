#include "platform/locale.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace stellmark {

LocaleName user_locale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) == 0)
    return {};
  const std::string text = to_utf8(name);
  return {text, "Windows " + text};
}

}  // namespace stellmark
