// The station's fixed position: the override pair from the settings, or the
// address looked up once through the geocoding service.
#ifndef STELLMARK_GEOCODE_H_
#define STELLMARK_GEOCODE_H_

#include <memory>

#include "geocoding_client.h"
#include "settings_record.h"
#include "utils.h"

namespace stellmark {

// Both latitude_override and longitude_override present and not null: those,
// converted to numbers, with no lookup. Otherwise |address| is looked up,
// retried while the service is unavailable or slow (retry_on_fail,
// max_retry), each such failure logged.
// Throws Error when there is nothing to look up (no address and no pair),
// Error naming the address when the service finds nothing, a conversion Error, or the client's failure once it is not
// retried.
Position get_coordinates(const Settings& settings);

// The geocoding client a run asks: the service's, behind the geocoding
// cache when geocode_cache names one (a relative path is taken against the
// working directory, as log_path is).
std::unique_ptr<GeocodingClient> geocoding_client(const Settings& settings);

}  // namespace stellmark

#endif  // STELLMARK_GEOCODE_H_
