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
    return Position{number_setting(config, keys::latitude_override),
                    number_setting(config, keys::longitude_override)};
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
