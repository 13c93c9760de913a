#include "settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <rapidjson/error/en.h>

#include "error.h"
#include "messages.h"
#include "json_reader.h"
#include "platform/files.h"
#include "platform/locale.h"

namespace stellmark {

namespace {

// A config.json holds a few hundred bytes of values. RapidJSON's default
// first chunk of 64 KiB, and its parse stack of 1 KiB, would make every
// start touch memory it never uses; both grow when a file needs more.
struct ParsedDocument {
  rapidjson::MemoryPoolAllocator<> allocator{1024};
  rapidjson::Document document{&allocator, 256};
};

// The line and the column (counted in characters, both from 1) of the byte
// |offset| of |text|.
std::pair<size_t, size_t> line_and_column(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line, line_start = i + 1;
  return {line, characters(text.substr(line_start, offset - line_start)) + 1};
}

}  // namespace

std::string describe_syntax_error(const std::string& text, size_t offset,
                                  const std::string& reason) {
  const std::pair<size_t, size_t> where = line_and_column(text, offset);
  const std::string line = std::to_string(where.first), column = std::to_string(where.second);
  const std::string byte = std::to_string(offset);
  // The commonest slip: a comma after the last member or element, which
  // RapidJSON reports only as a name or value missing at the bracket.
  size_t comma = offset;
  while (comma > 0 && std::string(" \t\r\n").find(text[comma - 1]) != std::string::npos) --comma;
  if (comma > 0 && text[comma - 1] == ',' && offset < text.size() &&
      (text[offset] == '}' || text[offset] == ']')) {
    const std::pair<size_t, size_t> at = line_and_column(text, comma - 1);
    return message(Msg::kCheckTrailingComma,
                   {{"line", line},
                    {"column", column},
                    {"offset", byte},
                    {"comma_line", std::to_string(at.first)},
                    {"comma_column", std::to_string(at.second)}});
  }
  // A line break or tab typed into a text: the parser stops at it and
  // calls it an invalid escape.
  const char at = offset < text.size() ? text[offset] : '\0';
  if ((at == '\n' || at == '\r' || at == '\t') &&
      reason == GetParseError_En(rapidjson::kParseErrorStringEscapeInvalid))
    return message(at == '\t' ? Msg::kJsonTabInText : Msg::kJsonLineBreakInText,
                   {{"line", line}, {"column", column}, {"offset", byte}});
  return message(Msg::kCheckNotJson,
                 {{"line", line}, {"column", column}, {"offset", byte}, {"error", reason}});
}

Config Config::parse(const std::string& text) {
  // A byte-order mark is refused rather than skipped; say so plainly, as an
  // editor that adds one is the usual cause.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) throw Error(message(Msg::kSettingsBom));
  auto parsed = std::make_shared<ParsedDocument>();
  rapidjson::ParseResult result = parse_json(text, true, &parsed->document);
  if (result.IsError()) {
    const std::string reason = GetParseError_En(result.Code());
    throw SettingsSyntaxError(in_each_language([&] {
                                return message(Msg::kSettingsNotJson,
                                               {{"description", describe_syntax_error(
                                                                    text, result.Offset(), reason)}});
                              }),
                              text, result.Offset(), reason);
  }
  Config config;
  config.document_ = std::shared_ptr<const rapidjson::Document>(parsed, &parsed->document);
  return config;
}

namespace {

// The member |name| of |object|, or nullptr. Of two equal names the later
// one counts. Names are compared whole, length and all: a name holding a NUL
// ("direction\u0000x") is another name, as the check calls it.
const Json* named_member(const Json& object, std::string_view name) {
  for (auto member = object.MemberEnd(); member != object.MemberBegin();) {
    --member;
    if (member->name.GetStringLength() == name.size() &&
        std::memcmp(member->name.GetString(), name.data(), name.size()) == 0)
      return &member->value;
  }
  return nullptr;
}

}  // namespace

const Json* Config::member(std::string_view name) const {
  if (!document_ || !document_->IsObject())
    throw Error(message(Msg::kSettingsNotObject, {{"value", shown_value(document_.get())}}));
  return named_member(*document_, name);
}

std::vector<std::string> Config::names() const {
  member("");  // refuses a top level that is not an object
  std::vector<std::string> names;
  for (auto it = document_->MemberBegin(); it != document_->MemberEnd(); ++it)
    names.emplace_back(it->name.GetString(), it->name.GetStringLength());
  return names;
}

const Json* Config::find(const SettingKey& key) const {
  if (key.parent()) return object_member(find(*key.parent()), key);
  const Json* value = member(key.name());
  return value ? value : key.fallback();
}

const Json* object_member(const Json* object, const SettingKey& key) {
  if (object && object->IsObject())
    if (const Json* value = named_member(*object, key.name())) return value;
  return key.fallback();
}

Config read_config(const std::string& path) { return Config::parse(read_file(path)); }

std::optional<Language> language_of_locale(const std::string& name) {
  if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0)
    return std::nullopt;
  return name.rfind("zh", 0) == 0 ? Language::kChinese : Language::kEnglish;
}

std::optional<Language> language_written(const std::string& text) {
  std::string name;
  for (char c : text)
    if (c != ' ') name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (name == "english") return Language::kEnglish;
  if (name == "chinese" || name == "中文" || name == "汉语" || name == "简体中文") return Language::kChinese;
  // A language code, alone or as a locale names it: en, en_US, en-GB.UTF-8.
  for (const char* code : {"en", "zh"}) {
    if (name.rfind(code, 0) != 0) continue;
    if (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.')
      return code[0] == 'e' ? Language::kEnglish : Language::kChinese;
  }
  return std::nullopt;
}

LanguageChoice choose_language(const Config& config) {
  const Json* value = config.member(keys::language.name());
  if (!value) {
    const LocaleName locale = user_locale();
    if (std::optional<Language> language = language_of_locale(locale.name))
      return {*language, LanguageChoice::Why::kLocale, locale.shown};
    return {Language::kChinese, LanguageChoice::Why::kDefault, ""};
  }
  if (value->IsString())
    if (std::optional<Language> language =
            language_written(std::string(value->GetString(), value->GetStringLength())))
      return {*language, LanguageChoice::Why::kSetting, ""};
  throw Error(message(Msg::kLanguageInvalid,
                      {{"key", keys::language.name()}, {"value", shown_value(value)}}));
}

}  // namespace stellmark
