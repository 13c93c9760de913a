// Each key's name and default. The keys are built here once, at start: a
// definition in the header would put a copy of their construction into every
// file that includes it.
#include "setting_keys.h"

namespace stellmark {
namespace keys {

const SettingKey simulate_track{"simulate_track"};
const SettingKey interval_enabled{"interval_enabled"};
const SettingKey interval_seconds{"interval_seconds"};
const SettingKey debug_mode{"debug_mode", false};
const SettingKey log_enabled{"log_enabled", false};
const SettingKey log_path{"log_path", "aprs_log.txt"};
const SettingKey address{"address"};
const SettingKey latitude_override{"latitude_override"};
const SettingKey longitude_override{"longitude_override"};
const SettingKey retry_on_fail{"retry_on_fail", true};
const SettingKey max_retry{"max_retry", 3};
const SettingKey track_steps{"track_steps", 10};
const SettingKey track_target_address{"track_target_address"};
const SettingKey symbol_table{"symbol_table", "/"};
const SettingKey symbol{"symbol", ">"};
const SettingKey comment{"comment", ""};
const SettingKey callsign{"callsign"};
const SettingKey upload_to_aprs_is{"upload_to_aprs_is", true};
const SettingKey server{"server", "rotate.aprs2.net"};
const SettingKey tcp_port{"tcp_port", 14580};
const SettingKey passcode{"passcode", "0"};
const SettingKey language{"language", "zh"};
const SettingKey gpsd{"gpsd"};
const SettingKey smart_beaconing{"smart_beaconing"};
const SettingKey position_ambiguity{"position_ambiguity", 0};

}  // namespace keys

namespace gpsd_keys {
const SettingKey host{"host", "127.0.0.1"};
const SettingKey port{"port", 2947};
}  // namespace gpsd_keys

// Defaults after the published ones (60 mph every 180 s, 5 mph every
// 1800 s, 30 degrees plus a slope of 255 degrees mph), in km/h, with corners
// no more often than once a minute: the APRS-IS etiquette for mobiles.
namespace smart_beaconing_keys {
const SettingKey fast_speed_kmh{"fast_speed_kmh", 100};
const SettingKey fast_rate_seconds{"fast_rate_seconds", 180};
const SettingKey slow_speed_kmh{"slow_speed_kmh", 8};
const SettingKey slow_rate_seconds{"slow_rate_seconds", 1800};
const SettingKey min_turn_seconds{"min_turn_seconds", 60};
const SettingKey min_turn_degrees{"min_turn_degrees", 30};
const SettingKey turn_slope{"turn_slope", 410};
}  // namespace smart_beaconing_keys

}  // namespace stellmark
