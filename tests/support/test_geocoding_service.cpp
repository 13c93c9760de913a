// The test build's geocoding client: the fake service named by the
// environment, never the public one.
#include <cstdlib>

#include "error.h"
#include "geocoding_client.h"

namespace stellmark {

std::unique_ptr<GeocodingClient> make_geocoding_client(const std::string& user_agent,
                                                       double timeout_seconds) {
  const char* url = std::getenv("STELLMARK_TEST_NOMINATIM_URL");
  if (!url || !*url) throw Error("test build: STELLMARK_TEST_NOMINATIM_URL is not set");
  return make_nominatim_client(url, user_agent, timeout_seconds);
}

}  // namespace stellmark
