#include "geocode.h"

#include "error.h"
#include "messages.h"
#include "geocoding_client.h"
#include "geocode_cache.h"
#include "retry.h"
#include "run_plan.h"

namespace stellmark {

Position get_coordinates(const Settings& settings) {
  Logger log = create_logger(settings);
  if (!looks_up_address(settings)) {
    debug_print(settings, [&] {
      return message(Msg::kUsingOverride,
                     {{"latitude", settings.latitude_override.text()},
                      {"longitude", settings.longitude_override.text()}});
    });
    // A pair off the globe (degrees and minutes typed as decimals, 4045.48)
    // never goes out.
    return *settings.override_position;
  }
  if (settings.address->empty()) throw Error(message(Msg::kNoAddress));

  auto client = geocoding_client(settings);
  const RetryRule rule = read_retry_rule(settings);
  const std::string address_text = *settings.address;
  return run_with_retries<GeocodeRetryable>(rule, log, Msg::kGeocodeFailed, [&](int64_t) {
    std::optional<Position> match = client->lookup(address_text);
    if (!match) throw Error(message(Msg::kAddressNotFound, {{"address", address_text}}));
    debug_print(settings, Msg::kAddressFound,
                {{"address", address_text}, {"position", format_pair(*match)}});
    return *match;
  });
}

std::unique_ptr<GeocodingClient> geocoding_client(const Settings& settings) {
  auto client = make_geocoding_client(kGeocoderUserAgent, kGeocodeTimeoutSeconds);
  if (!settings.geocode_cache.given()) return client;
  return with_cache(std::move(client), *settings.geocode_cache, create_logger(settings));
}

}  // namespace stellmark
