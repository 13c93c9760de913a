#include "platform/locale.h"

#include <cstdlib>

namespace stellmark {

LocaleName user_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return {value, std::string(variable) + "=" + value};
  }
  return {};
}

}  // namespace stellmark
