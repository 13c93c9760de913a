#include "nominatim.h"

#include <chrono>
#include <cmath>

#include <rapidjson/document.h>

#include "geocoding_client.h"
#include "platform/https_get.h"
#include "json_reader.h"
#include "platform/interrupt.h"
#include "settings.h"
#include "messages.h"

namespace stellmark {

namespace {

constexpr size_t kMaxBody = 1 << 20;

// The service allows one request a second from an application, so the start
// of each request is kept at least a second after the previous one within
// this run, whichever client made it.
std::optional<std::chrono::steady_clock::time_point> g_last_request_start;

void keep_request_pace() {
  using Clock = std::chrono::steady_clock;
  if (g_last_request_start) {
    std::chrono::duration<double> since = Clock::now() - *g_last_request_start;
    if (since.count() < 1.0) pause(1.0 - since.count());
  }
  g_last_request_start = Clock::now();
}

[[noreturn]] void bad_answer(const std::string& why) {
  throw Error(message(Msg::kNominatimBadAnswer, {{"why", why}}));
}

double coordinate(const rapidjson::Value& match, const char* name) {
  auto member = match.FindMember(name);
  if (member == match.MemberEnd()) bad_answer(message(Msg::kAnswerLacks, {{"name", name}}));
  const rapidjson::Value& value = member->value;
  std::optional<double> number;
  if (value.IsString())
    number = decimal_from_text(std::string(value.GetString(), value.GetStringLength()));
  else if (value.IsNumber())
    number = value.GetDouble();
  if (!number || !std::isfinite(*number))
    bad_answer(message(Msg::kAnswerNotDecimal, {{"name", name}, {"value", shown_value(&value)}}));
  return *number;
}

bool is_server_trouble(long status) {
  return status == 500 || status == 502 || status == 503 || status == 504;
}

class NominatimClient : public GeocodingClient {
 public:
  NominatimClient(std::string search_url, std::string user_agent, double timeout_seconds)
      : search_url_(std::move(search_url)),
        user_agent_(std::move(user_agent)),
        timeout_seconds_(timeout_seconds) {}

  std::optional<Position> lookup(const std::string& address) override {
    const std::string url =
        search_url_ + "?q=" + percent_encode(address) + "&format=jsonv2&limit=1";
    keep_request_pace();
    HttpResponse response;
    try {
      response = https_get(url, user_agent_, timeout_seconds_, kMaxBody);
    } catch (const HttpUnreachable& e) {
      throw GeocodeUnavailable(message(Msg::kNominatimUnavailable, {{"error", e.what()}}));
    } catch (const HttpTimedOut& e) {
      throw GeocodeTimedOut(message(Msg::kNominatimTimedOut, {{"error", e.what()}}));
    } catch (const Interrupted&) {
      throw;
    } catch (const LibraryUnavailable&) {
      throw;
    } catch (const std::exception& e) {
      throw Error(message(Msg::kNominatimFailed, {{"error", e.what()}}));
    }
    const std::string status = "HTTP " + std::to_string(response.status);
    if (is_server_trouble(response.status))
      throw GeocodeUnavailable(message(Msg::kNominatimUnavailable, {{"error", status}}));
    if (response.status != 200) throw Error(message(Msg::kNominatimFailed, {{"error", status}}));
    return parse_search_response(response.body);
  }

 private:
  std::string search_url_;
  std::string user_agent_;
  double timeout_seconds_;
};

}  // namespace

std::string percent_encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::optional<Position> parse_search_response(const std::string& body) {
  rapidjson::Document document;
  if (parse_json(body, false, &document).IsError()) bad_answer(message(Msg::kAnswerNotJson));
  if (!document.IsArray()) bad_answer(message(Msg::kAnswerNotArray));
  if (document.Empty()) return std::nullopt;
  const rapidjson::Value& match = document[0];
  if (!match.IsObject()) bad_answer(message(Msg::kAnswerFirstNotObject));
  double latitude = coordinate(match, "lat");
  double longitude = coordinate(match, "lon");
  // An answer off the globe would go on the air as the nearest pole.
  if (!(latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180))
    bad_answer(message(Msg::kAnswerOffTheGlobe,
                       {{"position", format_double(latitude) + ", " + format_double(longitude)}}));
  return Position{latitude, longitude};
}

std::unique_ptr<GeocodingClient> make_nominatim_client(const std::string& search_url,
                                                       const std::string& user_agent,
                                                       double timeout_seconds) {
  return std::make_unique<NominatimClient>(search_url, user_agent, timeout_seconds);
}

}  // namespace stellmark
