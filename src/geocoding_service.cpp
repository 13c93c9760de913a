#include "geocoding_client.h"

namespace stellmark {

std::unique_ptr<GeocodingClient> make_geocoding_client(const std::string& user_agent,
                                                       double timeout_seconds) {
  return make_nominatim_client("https://nominatim.openstreetmap.org/search", user_agent,
                               timeout_seconds);
}

}  // namespace stellmark
