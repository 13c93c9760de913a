// config.json as JSON: read and parsed once, its values found by their
// catalogue rows (setting_keys.h). Only the settings record's reader
// (settings_record.h) looks values up here; the language choice is made from
// it too.
#ifndef STELLMARK_SETTINGS_H_
#define STELLMARK_SETTINGS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "error.h"
#include "messages.h"
#include "setting_keys.h"
#include "value_kinds.h"

namespace stellmark {

// An immutable view of the top-level JSON value of config.json. Cheap to copy.
class Config {
 public:
  // Parses the whole text as one JSON value: strict UTF-8, no byte-order mark,
  // nothing but white space after the value, NaN/Infinity/-Infinity accepted,
  // doubles read exactly. Throws Error naming what is wrong.
  static Config parse(const std::string& text);

  // The value of |key|, its default when absent, or nullptr when it is absent
  // and has none; a member's within its object (object_member()). A key
  // present with null yields null. Throws Error when the top-level value is
  // not an object (so the first lookup of a run fails).
  const Json* find(const SettingKey& key) const;

  // The raw member |name|, or nullptr when absent; no default applies. When a
  // name is written twice the later value counts. Throws like find().
  const Json* member(std::string_view name) const;

  // The names of the top-level object in the order written, a name written
  // twice twice. Throws like find().
  std::vector<std::string> names() const;

 private:
  std::shared_ptr<const rapidjson::Document> document_;
};

// config.json is not JSON: the text, where (a byte offset into it) and why.
struct SettingsSyntaxError : Error {
  SettingsSyntaxError(const std::string& message, std::string text, size_t offset,
                      std::string reason)
      : Error(message), text(std::move(text)), offset(offset), reason(std::move(reason)) {}
  std::string text;
  size_t offset;
  std::string reason;
};

// What is wrong at byte |offset| of the JSON |text|, as the run and the
// check both say it: the line and column, and the mistake in the
// operator's words where it is a common one (a comma after the last item, a
// line break or tab typed into a text), else |reason| (the parser's).
std::string describe_syntax_error(const std::string& text, size_t offset,
                                  const std::string& reason);

// Reads and parses the file at |path| (see Config::parse). Throws Error.
Config read_config(const std::string& path);

// The member |key| of the JSON object |object| (a setting such as gpsd),
// its default when absent, or nullptr when it is absent and has none.
const Json* object_member(const Json* object, const SettingKey& key);

// The language of the run's messages and why: the setting language (as
// language_written() reads it) when it is there; when it is absent, the user's locale (Chinese for
// a zh name, English for any other named language); with no locale, or C,
// C.UTF-8 or POSIX, Chinese. Throws Error for a setting that names neither
// (in the locale's language where main() chose it, else in every language).
struct LanguageChoice {
  Language language;
  enum class Why { kSetting, kLocale, kDefault } why;
  std::string locale;  // "LANG=en_GB.UTF-8", when the locale decided
};
LanguageChoice choose_language(const Config& config);

// The language a language setting names: "zh" or "en", and the usual ways
// of writing them ("English", "en_US", "zh-CN", "chinese", "中文"), case and
// spaces aside; nothing for any other text.
std::optional<Language> language_written(const std::string& text);

// The language a locale name asks for: Chinese for names that start with
// "zh", English for any other named language, nothing for no name, "C",
// "C.<codeset>" or "POSIX" (the system's default, which names none).
std::optional<Language> language_of_locale(const std::string& name);

}  // namespace stellmark

#endif  // STELLMARK_SETTINGS_H_
