// Any bytes as config.json, then every key taken in every way the program
// takes one. Only Error may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"
#include "settings.h"

namespace {
const char* const kKeys[] = {
    "simulate_track", "interval_enabled", "interval_seconds", "debug_mode", "log_enabled",
    "log_path", "address", "latitude_override", "longitude_override", "retry_on_fail",
    "max_retry", "track_steps", "track_target_address", "symbol_table", "symbol",
    "comment", "callsign", "upload_to_aprs_is", "server", "tcp_port", "passcode"};

template <class Take>
void attempt(Take take) {
  try {
    take();
  } catch (const stellmark::Error&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stellmark;
  Config config = Config::parse("{}");
  try {
    config = Config::parse(std::string(reinterpret_cast<const char*>(data), size));
    config.find("debug_mode");
  } catch (const Error&) {
    return 0;
  }
  for (const char* key : kKeys) {
    const Json* value = config.find(key);
    truth_value(value);
    text_form(value);
    json_text(value);
    attempt([&] { to_integer(key, value); });
    attempt([&] { to_number(key, value); });
  }
  return 0;
}
