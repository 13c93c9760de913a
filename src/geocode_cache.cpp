#include "geocode_cache.h"

#include <cmath>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "error.h"
#include "json_reader.h"
#include "messages.h"
#include "platform/files.h"
#include "platform/local_time.h"

namespace stellmark {

namespace {

constexpr int kFormat = 1;

std::string text_of(const rapidjson::Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

class CachingClient : public GeocodingClient {
 public:
  CachingClient(std::unique_ptr<GeocodingClient> client, const std::string& path, Logger log)
      : client_(std::move(client)), cache_(path), log_(std::move(log)) {}

  std::optional<Position> lookup(const std::string& address) override {
    if (std::optional<CachedAnswer> kept = cache_.find(address)) return kept->position;
    // A failure (service unavailable, time-out) is no answer: nothing kept.
    const std::optional<Position> found = client_->lookup(address);
    CachedAnswer answer{found, ""};
    try {
      answer.time = local_timestamp();
    } catch (const Error&) {
      // Kept without a time rather than not at all.
    }
    try {
      cache_.store(address, answer);
    } catch (const Error& e) {
      log_(message(Msg::kGeocodeCacheNotSaved, {{"error", e.what()}}));
    }
    return found;
  }

 private:
  std::unique_ptr<GeocodingClient> client_;
  GeocodeCache cache_;
  Logger log_;
};

}  // namespace

GeocodeCache::GeocodeCache(std::string path) : path_(std::move(path)) {
  std::string text;
  try {
    text = read_file(path_);
  } catch (const Error&) {
    return;  // missing or unreadable: empty
  }
  rapidjson::Document document;
  if (parse_json(text, false, &document).IsError() || !document.IsObject()) return;
  auto format = document.FindMember("format");
  auto entries = document.FindMember("answers");
  if (format == document.MemberEnd() || !format->value.IsInt() ||
      format->value.GetInt() != kFormat || entries == document.MemberEnd() ||
      !entries->value.IsArray())
    return;
  std::map<std::string, CachedAnswer> answers;
  for (const rapidjson::Value& entry : entries->value.GetArray()) {
    if (!entry.IsObject()) return;
    auto address = entry.FindMember("address");
    auto found = entry.FindMember("found");
    auto time = entry.FindMember("time");
    if (address == entry.MemberEnd() || !address->value.IsString() || found == entry.MemberEnd() ||
        !found->value.IsBool() || time == entry.MemberEnd() || !time->value.IsString())
      return;
    CachedAnswer answer{std::nullopt, text_of(time->value)};
    if (found->value.GetBool()) {
      auto latitude = entry.FindMember("latitude");
      auto longitude = entry.FindMember("longitude");
      if (latitude == entry.MemberEnd() || longitude == entry.MemberEnd() ||
          !latitude->value.IsNumber() || !longitude->value.IsNumber())
        return;
      const double lat = latitude->value.GetDouble(), lon = longitude->value.GetDouble();
      if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return;
      answer.position = Position{lat, lon};
    }
    answers[text_of(address->value)] = answer;
  }
  answers_ = std::move(answers);  // all or nothing: a corrupt file counts as empty
}

std::optional<CachedAnswer> GeocodeCache::find(const std::string& address) const {
  auto kept = answers_.find(address);
  if (kept == answers_.end()) return std::nullopt;
  return kept->second;
}

void GeocodeCache::store(const std::string& address, const CachedAnswer& answer) {
  answers_[address] = answer;
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.StartObject();
  writer.Key("format");
  writer.Int(kFormat);
  writer.Key("answers");
  writer.StartArray();
  for (const auto& kept : answers_) {
    writer.StartObject();
    writer.Key("address");
    writer.String(kept.first.c_str(), static_cast<rapidjson::SizeType>(kept.first.size()));
    writer.Key("found");
    writer.Bool(kept.second.position.has_value());
    if (kept.second.position) {
      writer.Key("latitude");
      writer.Double(kept.second.position->latitude);
      writer.Key("longitude");
      writer.Double(kept.second.position->longitude);
    }
    writer.Key("time");
    writer.String(kept.second.time.c_str(),
                  static_cast<rapidjson::SizeType>(kept.second.time.size()));
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  replace_file(path_, std::string(text.GetString(), text.GetSize()) + "\n");
}

std::unique_ptr<GeocodingClient> with_cache(std::unique_ptr<GeocodingClient> client,
                                            const std::string& path, Logger log) {
  return std::make_unique<CachingClient>(std::move(client), path, std::move(log));
}

}  // namespace stellmark
