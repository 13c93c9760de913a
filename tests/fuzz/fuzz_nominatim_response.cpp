// Any HTTP body as a search answer: a match, no match, or an Error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "error.h"
#include "nominatim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto match =
        stellmark::parse_search_response(std::string(reinterpret_cast<const char*>(data), size));
    if (match && !(std::isfinite(match->latitude) && std::isfinite(match->longitude))) std::abort();
  } catch (const stellmark::Error&) {
  }
  return 0;
}
