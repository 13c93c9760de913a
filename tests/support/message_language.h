// The language of messages in the unit tests: Chinese, as the program speaks
// when config.json names none, unless a test chooses another for a while.
#ifndef STELLMARK_TESTS_SUPPORT_MESSAGE_LANGUAGE_H_
#define STELLMARK_TESTS_SUPPORT_MESSAGE_LANGUAGE_H_

#include "messages.h"

namespace stellmark::support {

// Messages in |language| while it lives, then Chinese again.
class LanguageScope {
 public:
  explicit LanguageScope(Language language) { set_language(language); }
  ~LanguageScope() { set_language(Language::kChinese); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_MESSAGE_LANGUAGE_H_
