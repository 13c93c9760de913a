// The user's language as the system names it, for choosing the language of
// messages when the settings do not.
#ifndef STELLMARK_PLATFORM_LOCALE_H_
#define STELLMARK_PLATFORM_LOCALE_H_

#include <string>

namespace stellmark {

// The name ("en_GB.UTF-8", "zh-CN"), and where it came from as messages show
// it ("LANG=en_GB.UTF-8"); both empty when the system names none.
struct LocaleName {
  std::string name;
  std::string shown;
};

// POSIX: the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, as the C library takes them. Windows: the user's display language.
LocaleName user_locale();

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_LOCALE_H_
