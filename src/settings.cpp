#include "settings.h"

#include <cstring>

#include <rapidjson/error/en.h>

#include "error.h"
#include "json_reader.h"
#include "platform/files.h"

namespace stellmark {

Config Config::parse(const std::string& text) {
  // A byte-order mark is refused rather than skipped; say so plainly, as an
  // editor that adds one is the usual cause.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    throw Error("config.json 以 UTF-8 字节顺序标记（BOM）开头，请另存为不带 BOM 的 UTF-8");
  auto document = std::make_shared<rapidjson::Document>();
  rapidjson::ParseResult result = parse_json(text, true, document.get());
  if (result.IsError()) {
    throw Error("config.json 不是有效的 JSON（第 " + std::to_string(result.Offset()) + " 字节）：" +
                rapidjson::GetParseError_En(result.Code()));
  }
  Config config;
  config.document_ = std::move(document);
  return config;
}

const Json* Config::find(const std::string& key) const {
  if (!document_ || !document_->IsObject())
    throw Error("config.json 的顶层不是 JSON 对象：" + shown_value(document_.get()));
  // Search from the end: of two equal keys the later one counts.
  for (auto member = document_->MemberEnd(); member != document_->MemberBegin();) {
    --member;
    if (member->name.GetStringLength() == key.size() &&
        std::memcmp(member->name.GetString(), key.data(), key.size()) == 0)
      return &member->value;
  }
  return nullptr;
}

const Json* Config::find(const std::string& key, const Json& fallback) const {
  const Json* value = find(key);
  return value ? value : &fallback;
}

Config read_config(const std::string& path) { return Config::parse(read_file(path)); }

}  // namespace stellmark
