#include "run_plan.h"

namespace stellmark {

bool has_value(const Json* value) { return value && !value->IsNull(); }

bool uses_gpsd(const Config& config) {
  const Json* gpsd = config.find(keys::gpsd);
  return gpsd && gpsd->IsObject();
}

bool smart_beaconing_decides(const Config& config) {
  const Json* rule = config.find(keys::smart_beaconing);
  return uses_gpsd(config) && rule && rule->IsObject();
}

bool uses_override_pair(const Config& config) {
  // Presence alone: an override of 0 is a real position.
  return has_value(config.find(keys::latitude_override)) &&
         has_value(config.find(keys::longitude_override));
}

bool needs_interval(const Config& config) {
  return truth_value(config.find(keys::interval_enabled)) && !smart_beaconing_decides(config);
}

}  // namespace stellmark
