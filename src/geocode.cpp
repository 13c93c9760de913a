#include "geocode.h"

#include "error.h"
#include "messages.h"
#include "geocoding_client.h"
#include "geocode_cache.h"
#include "retry.h"
#include "run_plan.h"

namespace stellmark {

Position get_coordinates(const Config& config) {
  Logger log = create_logger(config);
  const Json* address = config.find(keys::address);
  const Json* latitude = config.find(keys::latitude_override);
  const Json* longitude = config.find(keys::longitude_override);

  if (!looks_up_address(config)) {
    debug_print(config, [&] {
      return message(Msg::using_override,
                     {{"latitude", text_form(latitude)}, {"longitude", text_form(longitude)}});
    });
    // Degrees and minutes typed as decimals (4045.48) would encode as a
    // field no decoder reads: such a position never goes out.
    const double lat = number_setting(config, keys::latitude_override);
    const double lon = number_setting(config, keys::longitude_override);
    auto refuse = [](const SettingKey& key, Msg what, const Json* value) {
      throw Error(message(Msg::setting_refused,
                          {{"key", key.name()}, {"text", message(what, {{"value", text_form(value)}})}}));
    };
    if (!(lat >= -90 && lat <= 90)) refuse(keys::latitude_override, Msg::check_latitude_range, latitude);
    if (!(lon >= -180 && lon <= 180))
      refuse(keys::longitude_override, Msg::check_longitude_range, longitude);
    return Position{lat, lon};
  }
  if (!truth_value(address)) throw Error(message(Msg::no_address));

  auto client = geocoding_client(config);
  const RetryRule rule = read_retry_rule(config);
  const std::string address_text = text_form(address);
  return run_with_retries<GeocodeRetryable>(rule, log, Msg::geocode_failed, [&](int64_t) {
    std::optional<Position> match = client->lookup(address_text);
    if (!match) throw Error(message(Msg::address_not_found, {{"address", address_text}}));
    debug_print(config, message(Msg::address_found,
                                {{"address", address_text}, {"position", format_pair(*match)}}));
    return *match;
  });
}

std::unique_ptr<GeocodingClient> geocoding_client(const Config& config) {
  auto client = make_geocoding_client(kGeocoderUserAgent, kGeocodeTimeoutSeconds);
  const Json* cache = config.find(keys::geocode_cache);
  if (!has_value(cache)) return client;
  return with_cache(std::move(client), text_form(cache), create_logger(config));
}

}  // namespace stellmark
