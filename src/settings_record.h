// The settings record: config.json read once, by one reader, into a typed
// field per setting, as a run's steps take them. A field holds the value,
// or the error the run meets when its step reads it; that error is worded
// when it is asked for, in the language of that moment, so a run fails
// where, when and in the words it would have had it read the file there.
// Every other file reads settings from this record, never from the JSON.
#ifndef STELLMARK_SETTINGS_RECORD_H_
#define STELLMARK_SETTINGS_RECORD_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aprs_fields.h"
#include "connection.h"
#include "error.h"
#include "position.h"
#include "settings.h"
#include "setting_keys.h"
#include "smart_beaconing.h"
#include "value_kinds.h"

namespace stellmark {

// What every field has, whatever its type.
class FieldBase {
 public:
  // The catalogue row of this setting.
  const SettingKey& key() const { return *key_; }
  // The value as written, its default when absent, or nullptr when it is
  // absent and has none. Lives as long as the record.
  const Json* written() const { return written_; }
  // written() in its text form (value_kinds.h); never fails.
  std::string text() const { return text_form(written_); }
  // written() as a truth value (value_kinds.h); never fails.
  bool truth() const { return truth_value(written_); }
  // A value is written (or defaulted) and is not null.
  bool given() const { return written_ && !written_->IsNull(); }
  // Not written in the file: its default, if any, stands.
  bool absent() const { return written_ == key_->fallback(); }
  // The value as written in the file, or nullptr when it is absent.
  const Json* in_file() const { return absent() ? nullptr : written_; }
  // A required key (its row's need) that is not there: a text without a
  // value that counts as true, any other kind absent.
  bool missing() const;
  bool failed() const { return static_cast<bool>(fault_); }
  // What is wrong, in the current language; empty when nothing is.
  std::string error() const { return fault_ ? (*fault_)() : std::string(); }
  // Throws the Error the run meets reading this setting, if there is one.
  void throw_if_failed() const {
    if (fault_) throw Error((*fault_)());
  }

 private:
  friend class SettingsReader;
  const SettingKey* key_ = nullptr;
  const Json* written_ = nullptr;
  // Held apart, as few fields fail: the record lives on the stack of every
  // run, and each byte here is one per setting.
  std::shared_ptr<const std::function<std::string()>> fault_;
};

template <typename T>
class Field : public FieldBase {
 public:
  // The value; throws the Error the run meets reading it.
  const T& get() const {
    throw_if_failed();
    return *value_;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  // The value, or |otherwise| where reading it fails.
  T value_or(T otherwise) const { return value_ ? *value_ : otherwise; }

 private:
  friend class SettingsReader;
  std::optional<T> value_;
};

// Whether an uploaded report is looked for on APRS-IS (confirm_delivery), and
// what an unconfirmed one is: off when the setting counts as false; the text
// "required" makes it a failed report; any other true value a warning.
enum class ConfirmMode { kOff, kWarn, kRequired };

struct Settings {
  // The names written at the top level, in order, a name written twice
  // twice; and the member names of an object setting written as one.
  std::vector<std::string> names() const { return file_.names(); }
  std::vector<std::string> member_names(const SettingKey& object) const;

  Field<LanguageChoice> language;
  Field<bool> simulate_track;    // required
  Field<bool> interval_enabled;  // required
  Field<double> interval_seconds;  // required; a number of seconds above 0
  Field<bool> debug_mode;
  Field<bool> log_enabled;
  Field<std::string> log_path;  // a text
  Field<std::string> address;  // "" for one that counts as false, as for the next three
  // Each a number; |override_position| is the pair as the run takes it,
  // each on the globe (on_the_globe()), its first error the run's first.
  Field<double> latitude_override;
  Field<double> longitude_override;
  Field<Position> override_position;
  Field<bool> retry_on_fail;
  Field<int64_t> max_retry;
  Field<int64_t> track_steps;
  Field<std::string> track_target_address;
  Field<std::string> symbol_table;
  Field<std::string> symbol;
  Field<std::string> comment;  // "" for a comment that counts as false
  Field<std::string> callsign;  // required
  Field<bool> upload_to_aprs_is;
  Field<std::string> server;
  Field<int64_t> tcp_port;
  Field<std::string> passcode;
  // TLS for every APRS-IS connection, or nothing when absent or null; an
  // error for a value that is not an object.
  Field<std::optional<TlsOptions>> aprs_is_tls;
  static constexpr int64_t kPlainPort = 14580;  // tcp_port's default: aprsc's for plain logins
  static constexpr int64_t kTlsPort = 24580;  // tcp_port's default with TLS: aprsc's
  Field<std::string> tls_ca_file, tls_certificate, tls_key, tls_password;
  // True for an object, false when absent or null; an error for anything
  // else (a run never quietly drops a setting that was meant).
  Field<bool> gpsd;
  Field<std::string> gpsd_host;
  Field<int64_t> gpsd_port;
  Field<double> gpsd_max_error_m;  // finite and above 0
  // The rule, or nothing when absent or null; an error for a value that is
  // not an object, a member that is no finite number above 0, or a slow
  // speed not below the fast one.
  Field<std::optional<SmartBeaconingRule>> smart_beaconing;
  Field<double> smart_fast_speed_kmh, smart_fast_rate_seconds, smart_slow_speed_kmh,
      smart_slow_rate_seconds, smart_min_turn_seconds, smart_min_turn_degrees, smart_turn_slope;
  // 30 unless written; nothing (no drawn-track rule) for a value that
  // counts as false.
  Field<std::optional<double>> smart_track_error_m;
  Field<int> position_ambiguity;  // 0 to 4
  Field<std::string> geocode_cache;
  Field<ConfirmMode> confirm_delivery;
  Field<bool> position_format;  // true for "compressed", false for "uncompressed"
  Field<bool> position_dao;
  // The codes, or nothing when absent or null; an error for a value that is
  // not an object, or a member as the Phg rules refuse it.
  Field<std::optional<Phg>> phg;
  Field<double> phg_power_w, phg_height_ft, phg_gain_db;  // required in a phg object
  Field<std::string> phg_direction;
  Field<std::string> status;
  // True when smart_beaconing is written as an object, whatever its members
  // hold: SmartBeaconing then decides, and its errors are the run's.
  Field<bool> smart_beaconing_written;

  // The field of the catalogue row |key|; every row has one.
  const FieldBase& field(const SettingKey& key) const;
  // The field of every row, once each.
  std::vector<const FieldBase*> fields() const;

 private:
  friend class SettingsReader;
  Config file_;  // holds what written() points into
};

// Reads every setting of |file|, the relative paths of aprs_is_tls taken
// from |folder| (the settings file's own; as written when it is empty).
// Throws Error only when the top level is not an object (the run's first
// reading fails, as every later one would).
Settings read_settings(const Config& file, const std::string& folder = std::string());

// The period of the periodic reports from the value of interval_seconds: a
// JSON number of seconds, finite and above 0 (a text such as "600" is not).
// Throws Error naming the key and the value otherwise.
double period_setting(const Json* interval);

// Whether |degrees| is a latitude (|most| 90) or a longitude (|most| 180):
// degrees and minutes typed as decimals (4045.48) are not, and would encode
// as a field no decoder reads.
inline bool on_the_globe(double degrees, double most) {
  return degrees >= -most && degrees <= most;
}

// What is wrong with an object setting whose value is not an object, in the
// words of the current language (without the key).
std::string not_object_text(const SettingKey& key);

}  // namespace stellmark

#endif  // STELLMARK_SETTINGS_RECORD_H_
