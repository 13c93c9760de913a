#include "settings.h"

#include <cstring>

#include <rapidjson/error/en.h>

#include "error.h"
#include "json_reader.h"
#include "platform/files.h"

namespace stellmark {

namespace {

// A config.json holds a few hundred bytes of values. RapidJSON's default
// first chunk of 64 KiB would make every start touch pages it never uses.
struct ParsedDocument {
  rapidjson::MemoryPoolAllocator<> allocator{1024};
  rapidjson::Document document{&allocator};
};

}  // namespace

Config Config::parse(const std::string& text) {
  // A byte-order mark is refused rather than skipped; say so plainly, as an
  // editor that adds one is the usual cause.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    throw Error("config.json 以 UTF-8 字节顺序标记（BOM）开头，请另存为不带 BOM 的 UTF-8");
  auto parsed = std::make_shared<ParsedDocument>();
  rapidjson::ParseResult result = parse_json(text, true, &parsed->document);
  if (result.IsError()) {
    throw Error("config.json 不是有效的 JSON（第 " + std::to_string(result.Offset()) + " 字节）：" +
                rapidjson::GetParseError_En(result.Code()));
  }
  Config config;
  config.document_ = std::shared_ptr<const rapidjson::Document>(parsed, &parsed->document);
  return config;
}

const Json* Config::member(const std::string& name) const {
  if (!document_ || !document_->IsObject())
    throw Error("config.json 的顶层不是 JSON 对象：" + shown_value(document_.get()));
  // Search from the end: of two equal names the later one counts.
  for (auto member = document_->MemberEnd(); member != document_->MemberBegin();) {
    --member;
    if (member->name.GetStringLength() == name.size() &&
        std::memcmp(member->name.GetString(), name.data(), name.size()) == 0)
      return &member->value;
  }
  return nullptr;
}

const Json* Config::find(const SettingKey& key) const {
  const Json* value = member(key.name());
  return value ? value : key.fallback();
}

Config read_config(const std::string& path) { return Config::parse(read_file(path)); }

bool truth_setting(const Config& config, const SettingKey& key) {
  return truth_value(config.find(key));
}

int64_t integer_setting(const Config& config, const SettingKey& key) {
  return to_integer(key.name(), config.find(key));
}

double number_setting(const Config& config, const SettingKey& key) {
  return to_number(key.name(), config.find(key));
}

std::string text_setting(const Config& config, const SettingKey& key) {
  return text_form(config.find(key));
}

}  // namespace stellmark
