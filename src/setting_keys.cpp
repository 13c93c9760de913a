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

}  // namespace keys
}  // namespace stellmark
