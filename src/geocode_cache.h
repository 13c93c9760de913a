// The geocoding cache (geocode_cache): a file that keeps each address's
// answer from the geocoding service, found or not found, with the time, so
// that a restarted station does not ask again (the service's usage policy
// asks clients to cache), and so that --check can tell a cached "not found"
// before a run stops on it.
#ifndef STELLMARK_GEOCODE_CACHE_H_
#define STELLMARK_GEOCODE_CACHE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "geocoding_client.h"
#include "position.h"
#include "utils.h"

namespace stellmark {

struct CachedAnswer {
  std::optional<Position> position;  // nothing: the service found nothing
  std::string time;                  // local time of the answer
};

class GeocodeCache {
 public:
  // Reads the file at |path|. One that is missing, unreadable or not what
  // this program writes counts as empty: it is written anew, whole, at the
  // next store().
  explicit GeocodeCache(std::string path);

  // The answer kept for exactly this address text, if any.
  std::optional<CachedAnswer> find(const std::string& address) const;

  // Keeps |answer| for |address| and writes the whole file anew (a new file
  // renamed over the old). Throws Error when the file cannot be written.
  void store(const std::string& address, const CachedAnswer& answer);

 private:
  std::string path_;
  std::map<std::string, CachedAnswer> answers_;
};

// |client| with the cache at |path| in front: a kept answer instead of a
// request; a new answer (found or not found, never a failure) kept. A cache
// that cannot be written is logged and the answer used all the same.
std::unique_ptr<GeocodingClient> with_cache(std::unique_ptr<GeocodingClient> client,
                                            const std::string& path, Logger log);

}  // namespace stellmark

#endif  // STELLMARK_GEOCODE_CACHE_H_
