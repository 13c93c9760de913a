// The one catalogue of config.json keys: each key's name and what an absent
// key yields (setting_keys.cpp holds both). Every lookup in the program names
// one of these, so a misspelt key does not compile and an error message always
// names the key that was looked up. The README's settings table is the
// operator's copy of this list.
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
extern const SettingKey simulate_track;        // truth     main (required)
extern const SettingKey interval_enabled;      // truth     main (required)
extern const SettingKey interval_seconds;      // unchanged main (periodic)
extern const SettingKey debug_mode;            // truth     debug_print
extern const SettingKey log_enabled;           // truth     create_logger
extern const SettingKey log_path;              // text      create_logger
extern const SettingKey address;               // text      geocode
extern const SettingKey latitude_override;     // number    geocode
extern const SettingKey longitude_override;    // number    geocode
extern const SettingKey retry_on_fail;         // truth     retry rule
extern const SettingKey max_retry;             // integer   retry rule
extern const SettingKey track_steps;           // integer   track
extern const SettingKey track_target_address;  // text      track
extern const SettingKey symbol_table;          // text      packet
extern const SettingKey symbol;                // text      packet
extern const SettingKey comment;               // text      packet
extern const SettingKey callsign;              // text      packet, login
extern const SettingKey upload_to_aprs_is;     // truth     report
extern const SettingKey server;                // text      upload
extern const SettingKey tcp_port;              // integer   upload
extern const SettingKey passcode;              // text      upload (secret)
extern const SettingKey language;              // "zh"/"en" main, before any message
extern const SettingKey gpsd;                  // object    main: the GPS source
extern const SettingKey smart_beaconing;       // object    GPS reports
extern const SettingKey position_ambiguity;    // integer   packet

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
                                        &passcode,
                                        &language,
                                        &gpsd,
                                        &smart_beaconing,
                                        &position_ambiguity};

}  // namespace keys

// The members of the gpsd and smart_beaconing objects, with their defaults.
namespace gpsd_keys {
extern const SettingKey host;
extern const SettingKey port;
}  // namespace gpsd_keys
namespace smart_beaconing_keys {
extern const SettingKey fast_speed_kmh;
extern const SettingKey fast_rate_seconds;
extern const SettingKey slow_speed_kmh;
extern const SettingKey slow_rate_seconds;
extern const SettingKey min_turn_seconds;
extern const SettingKey min_turn_degrees;
extern const SettingKey turn_slope;
}  // namespace smart_beaconing_keys

}  // namespace stellmark

#endif  // STELLMARK_SETTING_KEYS_H_
