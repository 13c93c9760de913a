// Writing config.json texts for tests.
#ifndef STELLMARK_TESTS_SUPPORT_CONFIG_JSON_H_
#define STELLMARK_TESTS_SUPPORT_CONFIG_JSON_H_

#include <string>
#include <utility>
#include <vector>

#include "settings_record.h"

namespace stellmark::support {

// The settings record of the JSON text |json|, as a run reads it.
inline ::stellmark::Settings settings_of(const std::string& json) {
  return read_settings(Config::parse(json));
}

// Key and raw JSON literal. A literal of "" leaves the key out.
using Settings = std::vector<std::pair<std::string, std::string>>;

// |base| with |changes| replacing or adding keys, as a JSON object.
inline std::string config_with(Settings base, const Settings& changes) {
  for (const auto& [key, literal] : changes) {
    bool replaced = false;
    for (auto& entry : base)
      if (entry.first == key) entry.second = literal, replaced = true;
    if (!replaced) base.emplace_back(key, literal);
  }
  std::string json = "{";
  for (const auto& [key, literal] : base) {
    if (literal.empty()) continue;
    if (json.size() > 1) json += ", ";
    json += "\"" + key + "\": " + literal;
  }
  return json + "}";
}

// A one-shot dry run from override coordinates 31.2304, 121.4737 with the
// callsign N0CALL; |changes| replace or add keys.
inline std::string dry_run_config(const Settings& changes = {}) {
  return config_with({{"simulate_track", "false"},
                      {"interval_enabled", "false"},
                      {"upload_to_aprs_is", "false"},
                      {"latitude_override", "31.2304"},
                      {"longitude_override", "121.4737"},
                      {"callsign", "\"N0CALL\""}},
                     changes);
}

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_CONFIG_JSON_H_
