// The one catalogue of config.json keys: each key's row (setting_keys.cpp)
// holds its name, what an absent key yields, how its value is taken, an
// example, the step of a run that reads it and an object's members. Every
// lookup in the program names one of these, so a misspelt key does not
// compile and an error message always names the key that was looked up;
// --check walks the rows. The manual's settings table (doc/manual.md) and the
// man pages' settings are made from this list, in this order, by
// tools/settings_docs.cpp.
#ifndef STELLMARK_SETTING_KEYS_H_
#define STELLMARK_SETTING_KEYS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace stellmark {

using Json = rapidjson::Value;

// How a setting's value is taken (value_kinds.h): a truth value, an
// integer, a number, seconds (a number above 0), a text, the language, or an
// object whose members are settings of their own.
enum class ValueKind { kTruth, kInteger, kNumber, kSeconds, kText, kLanguage, kObject };

// The step of a run that reads a setting; run_plan.h says which steps a run
// of given settings reaches.
enum class RunStep {
  kStart,           // every run, before anything else (language, debug lines, log)
  kSource,          // choosing the position source
  kFixedPosition,   // a position from the settings or an address (not gpsd)
  kTrack,           // the simulated track
  kGps,             // the gpsd source
  kSmartBeaconing,  // a GPS station's reports timed by SmartBeaconing
  kSchedule,        // a periodic run's interval
  kPacket,          // every report's packet line
  kUpload,          // every report, when uploading
  kRetry,           // the retry rule of an address lookup or an upload
};

// Whether a run that reaches a key's step stops without it (missing() in
// run_plan.h says what counts as without).
enum class Need { kOptional, kRequired };

// Where a key's text goes on the wire, for the line-break rule
// (line_break_problems() in aprs_is.h): nowhere; inside a line (the login
// line, the position field), where no CR, LF or NUL may be; at the end of the
// packet line (the symbol code, the comment), where line ends at the very end
// give way to the line's own CR LF; or a line of its own, likewise.
enum class Wire { kNo, kInside, kPacketEnd, kOwnLine };

// A catalogue row: a key's name, what an absent key yields, how its value is
// taken, an example for messages where there is no default to show, the
// step that reads it, whether it is required there, where its text goes on
// the wire, its one-line description in each language (the manual's
// settings table and the man pages are made from these by
// tools/settings_docs.cpp) and, for an object, its members (rows of their
// own, each knowing its parent). The default covers absence only: a key
// present with null yields null.
class SettingKey {
 public:
  struct Rules {
    ValueKind kind;
    const char* example;  // as an operator would write the value
    RunStep step;
    Need need = Need::kOptional;
    Wire wire = Wire::kNo;
  };
  // What the documents say of a key. |null| says what null does where the
  // kind alone does not tell it.
  struct Doc {
    const char* en;
    const char* zh;
    const char* null = nullptr;
  };

  // No default: an absent key yields no value.
  SettingKey(const char* name, Rules rules, Doc doc,
             std::initializer_list<const SettingKey*> members = {})
      : name_(name), has_default_(false), rules_(rules), doc_(doc), members_(members) {}
  SettingKey(const char* name, Rules rules, Doc doc, const SettingKey* parent)
      : name_(name), has_default_(false), rules_(rules), doc_(doc), parent_(parent) {}
  SettingKey(const char* name, bool fallback, Rules rules, Doc doc,
             const SettingKey* parent = nullptr)
      : name_(name), fallback_(fallback), has_default_(true), rules_(rules), doc_(doc),
        parent_(parent) {}
  SettingKey(const char* name, int fallback, Rules rules, Doc doc,
             const SettingKey* parent = nullptr)
      : name_(name), fallback_(fallback), has_default_(true), rules_(rules), doc_(doc),
        parent_(parent) {}
  SettingKey(const char* name, const char* fallback, Rules rules, Doc doc,
             const SettingKey* parent = nullptr)
      : name_(name),
        fallback_(rapidjson::StringRef(fallback)),
        has_default_(true),
        rules_(rules),
        doc_(doc),
        parent_(parent) {}
  SettingKey(const SettingKey&) = delete;
  SettingKey& operator=(const SettingKey&) = delete;

  // The name within its object ("port").
  const char* name() const { return name_; }
  // The name as messages write it: "gpsd.port" for a member.
  std::string full_name() const {
    return parent_ ? std::string(parent_->name()) + "." + name_ : std::string(name_);
  }

  // The value an absent key yields; nullptr for a key without a default.
  const Json* fallback() const { return has_default_ ? &fallback_ : nullptr; }

  ValueKind kind() const { return rules_.kind; }
  const char* example() const { return rules_.example; }
  RunStep step() const { return rules_.step; }
  Need need() const { return rules_.need; }
  Wire wire() const { return rules_.wire; }
  const Doc& doc() const { return doc_; }
  const SettingKey* parent() const { return parent_; }
  const std::vector<const SettingKey*>& members() const { return members_; }

 private:
  const char* name_;
  Json fallback_;
  bool has_default_;
  Rules rules_;
  Doc doc_;
  const SettingKey* parent_ = nullptr;
  std::vector<const SettingKey*> members_;
};

namespace keys {

extern const SettingKey simulate_track;
extern const SettingKey interval_enabled;
extern const SettingKey interval_seconds;
extern const SettingKey debug_mode;
extern const SettingKey log_enabled;
extern const SettingKey log_path;
extern const SettingKey address;
extern const SettingKey latitude_override;
extern const SettingKey longitude_override;
extern const SettingKey retry_on_fail;
extern const SettingKey max_retry;
extern const SettingKey track_steps;
extern const SettingKey track_target_address;
extern const SettingKey symbol_table;
extern const SettingKey symbol;
extern const SettingKey comment;
extern const SettingKey callsign;
extern const SettingKey upload_to_aprs_is;
extern const SettingKey server;
extern const SettingKey tcp_port;
extern const SettingKey passcode;
extern const SettingKey aprs_is_tls;
extern const SettingKey language;
extern const SettingKey gpsd;
extern const SettingKey smart_beaconing;
extern const SettingKey position_ambiguity;
extern const SettingKey geocode_cache;
extern const SettingKey confirm_delivery;
extern const SettingKey position_format;
extern const SettingKey position_dao;
extern const SettingKey phg;
extern const SettingKey status;

// Every key above, in the manual's order.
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
                                        &aprs_is_tls,
                                        &language,
                                        &gpsd,
                                        &smart_beaconing,
                                        &position_ambiguity,
                                        &geocode_cache,
                                        &confirm_delivery,
                                        &position_format,
                                        &position_dao,
                                        &phg,
                                        &status};

}  // namespace keys

// The members of the gpsd, smart_beaconing, phg and aprs_is_tls objects.
namespace gpsd_keys {
extern const SettingKey host;
extern const SettingKey port;
extern const SettingKey max_error_m;
}  // namespace gpsd_keys
namespace phg_keys {
extern const SettingKey power_w;
extern const SettingKey height_ft;
extern const SettingKey gain_db;
extern const SettingKey direction;
}  // namespace phg_keys
namespace aprs_is_tls_keys {
extern const SettingKey ca_file;
extern const SettingKey certificate;
extern const SettingKey key;
extern const SettingKey password;
}  // namespace aprs_is_tls_keys
namespace smart_beaconing_keys {
extern const SettingKey fast_speed_kmh;
extern const SettingKey fast_rate_seconds;
extern const SettingKey slow_speed_kmh;
extern const SettingKey slow_rate_seconds;
extern const SettingKey min_turn_seconds;
extern const SettingKey min_turn_degrees;
extern const SettingKey turn_slope;
extern const SettingKey track_error_m;
}  // namespace smart_beaconing_keys

}  // namespace stellmark

#endif  // STELLMARK_SETTING_KEYS_H_
