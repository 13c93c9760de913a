// The geocoding client: one free-text address in, the best match out.
#ifndef STELLMARK_GEOCODING_CLIENT_H_
#define STELLMARK_GEOCODING_CLIENT_H_

#include <memory>
#include <optional>
#include <string>

#include "error.h"
#include "position.h"

namespace stellmark {

// A failure worth another try later: the service was unavailable, or slow.
struct GeocodeRetryable : Error {
  using Error::Error;
};
struct GeocodeUnavailable : GeocodeRetryable {
  using GeocodeRetryable::GeocodeRetryable;
};
struct GeocodeTimedOut : GeocodeRetryable {
  using GeocodeRetryable::GeocodeRetryable;
};

// What the program tells the service about itself, and how long one request
// may take; the service asks every application to identify itself.
constexpr char kGeocoderUserAgent[] = "stellmark_geocoder";
constexpr double kGeocodeTimeoutSeconds = 10.0;

class GeocodingClient {
 public:
  virtual ~GeocodingClient() = default;

  // The best match's latitude and longitude, or nullopt when the service
  // knows no such place. Throws GeocodeUnavailable, GeocodeTimedOut, or Error
  // for every other failure (a bad answer, a certificate that fails, a
  // missing HTTPS library, ...).
  virtual std::optional<Position> lookup(const std::string& address) = 0;
};

// A client of the public Nominatim service. The shipped program always gets
// this one; only the test build links a definition that points elsewhere.
std::unique_ptr<GeocodingClient> make_geocoding_client(const std::string& user_agent,
                                                       double timeout_seconds);

// A client of the Nominatim-compatible search endpoint at |search_url|.
std::unique_ptr<GeocodingClient> make_nominatim_client(const std::string& search_url,
                                                       const std::string& user_agent,
                                                       double timeout_seconds);

}  // namespace stellmark

#endif  // STELLMARK_GEOCODING_CLIENT_H_
