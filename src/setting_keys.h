// The one catalogue of config.json keys: each key's name and what an absent
// key yields. Every lookup in the program names one of these, so a misspelt
// key does not compile and an error message always names the key that was
// looked up. The README's settings table is the operator's copy of this list.
#ifndef STELLMARK_SETTING_KEYS_H_
#define STELLMARK_SETTING_KEYS_H_

#include <cstdint>

#include <rapidjson/document.h>

namespace stellmark {

using Json = rapidjson::Value;

// A key and its default. The default covers absence only: a key present
// with null yields null.
class SettingKey {
 public:
  // No default: an absent key yields no value.
  explicit SettingKey(const char* name) : name_(name), has_default_(false) {}
  SettingKey(const char* name, bool fallback)
      : name_(name), fallback_(fallback), has_default_(true) {}
  SettingKey(const char* name, int fallback)
      : name_(name), fallback_(fallback), has_default_(true) {}
  SettingKey(const char* name, const char* fallback)
      : name_(name), fallback_(rapidjson::StringRef(fallback)), has_default_(true) {}
  SettingKey(const SettingKey&) = delete;
  SettingKey& operator=(const SettingKey&) = delete;

  const char* name() const { return name_; }

  // The value an absent key yields; nullptr for a key without a default.
  const Json* fallback() const { return has_default_ ? &fallback_ : nullptr; }

 private:
  const char* name_;
  Json fallback_;
  bool has_default_;
};

namespace keys {

// Behind each key: how its value is taken (truth value, integer or number
// conversion, text form, or handed on unchanged) and which step reads it.
inline const SettingKey simulate_track{"simulate_track"};              // truth     main (required)
inline const SettingKey interval_enabled{"interval_enabled"};          // truth     main (required)
inline const SettingKey interval_seconds{"interval_seconds"};          // unchanged main (periodic)
inline const SettingKey debug_mode{"debug_mode", false};               // truth     debug_print
inline const SettingKey log_enabled{"log_enabled", false};             // truth     create_logger
inline const SettingKey log_path{"log_path", "aprs_log.txt"};          // text      create_logger
inline const SettingKey address{"address"};                            // text      geocode
inline const SettingKey latitude_override{"latitude_override"};        // number    geocode
inline const SettingKey longitude_override{"longitude_override"};      // number    geocode
inline const SettingKey retry_on_fail{"retry_on_fail", true};          // truth     retry rule
inline const SettingKey max_retry{"max_retry", 3};                     // integer   retry rule
inline const SettingKey track_steps{"track_steps", 10};                // integer   track
inline const SettingKey track_target_address{"track_target_address"};  // text      track
inline const SettingKey symbol_table{"symbol_table", "/"};             // text      packet
inline const SettingKey symbol{"symbol", ">"};                         // text      packet
inline const SettingKey comment{"comment", ""};                        // text      packet
inline const SettingKey callsign{"callsign"};                          // text      packet, login
inline const SettingKey upload_to_aprs_is{"upload_to_aprs_is", true};  // truth     report
inline const SettingKey server{"server", "rotate.aprs2.net"};          // text      upload
inline const SettingKey tcp_port{"tcp_port", 14580};                   // integer   upload
inline const SettingKey passcode{"passcode", "0"};                     // text      upload (secret)

// Every key above, in the README's order.
inline const SettingKey* const all[] = {&simulate_track,
                                        &interval_enabled,
                                        &interval_seconds,
                                        &debug_mode,
                                        &log_enabled,
                                        &log_path,
                                        &address,
                                        &latitude_override,
                                        &longitude_override,
                                        &retry_on_fail,
                                        &max_retry,
                                        &track_steps,
                                        &track_target_address,
                                        &symbol_table,
                                        &symbol,
                                        &comment,
                                        &callsign,
                                        &upload_to_aprs_is,
                                        &server,
                                        &tcp_port,
                                        &passcode};

}  // namespace keys

}  // namespace stellmark

#endif  // STELLMARK_SETTING_KEYS_H_
