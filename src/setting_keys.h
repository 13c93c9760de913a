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
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <rapidjson/document.h>

namespace stellmark {

using Json = rapidjson::Value;

// How a setting's value is taken (value_kinds.h): a truth value, an
// integer, a number, seconds (a number above 0), a text, the language, or an
// object whose members are settings of their own.
enum class ValueKind : uint8_t { kTruth, kInteger, kNumber, kSeconds, kText, kLanguage, kObject };

// The step of a run that reads a setting; run_plan.h says which steps a run
// of given settings reaches.
enum class RunStep : uint8_t {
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
enum class Need : uint8_t { kOptional, kRequired };

// Where a key's text goes on the wire, for the line-break rule
// (line_break_problems() in aprs_is.h): nowhere; inside a line (the login
// line, the position field), where no CR, LF or NUL may be; at the end of the
// packet line (the symbol code, the comment), where line ends at the very end
// give way to the line's own CR LF; or a line of its own, likewise.
enum class Wire : uint8_t { kNo, kInside, kPacketEnd, kOwnLine };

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

  // An object's member rows, in the manual's order: a list that lives as
  // long as the program (an array defined beside the rows).
  class Members {
   public:
    Members() : rows_(nullptr), count_(0) {}
    template <size_t N>
    Members(const SettingKey* const (&rows)[N]) : rows_(rows), count_(N) {}  // NOLINT
    const SettingKey* const* begin() const { return rows_; }
    const SettingKey* const* end() const { return rows_ + count_; }
    bool empty() const { return count_ == 0; }

   private:
    const SettingKey* const* rows_;
    size_t count_;
  };

  // No default: an absent key yields no value.
  SettingKey(const char* name, Rules rules, Doc doc, Members members = {})
      : SettingKey(name, Json(), false, rules, doc, nullptr, members) {}
  SettingKey(const char* name, Rules rules, Doc doc, const SettingKey* parent)
      : SettingKey(name, Json(), false, rules, doc, parent) {}
  SettingKey(const char* name, bool fallback, Rules rules, Doc doc,
             const SettingKey* parent = nullptr)
      : SettingKey(name, Json(fallback), true, rules, doc, parent) {}
  SettingKey(const char* name, int fallback, Rules rules, Doc doc,
             const SettingKey* parent = nullptr)
      : SettingKey(name, Json(fallback), true, rules, doc, parent) {}
  SettingKey(const char* name, const char* fallback, Rules rules, Doc doc,
             const SettingKey* parent = nullptr)
      : SettingKey(name, Json(rapidjson::StringRef(fallback)), true, rules, doc, parent) {}
  SettingKey(const SettingKey&) = delete;
  SettingKey& operator=(const SettingKey&) = delete;

  // The name within its object ("port").
  const char* name() const { return name_; }
  // The name as messages write it: "gpsd.port" for a member.
  std::string full_name() const {
    return parent_ ? std::string(parent_->name()) + "." + name_ : std::string(name_);
  }

  // The value an absent key yields; nullptr for a key without a default.
  const Json* fallback() const {
    return has_default_ ? std::launder(reinterpret_cast<const Json*>(fallback_)) : nullptr;
  }

  ValueKind kind() const { return kind_; }
  const char* example() const { return example_; }
  RunStep step() const { return step_; }
  Need need() const { return need_; }
  Wire wire() const { return wire_; }
  const Doc& doc() const { return doc_; }
  const SettingKey* parent() const { return parent_; }
  const Members& members() const { return members_; }

 private:
  SettingKey(const char* name, Json fallback, bool has_default, const Rules& rules, const Doc& doc,
             const SettingKey* parent, Members members = {})
      : name_(name),
        example_(rules.example),
        kind_(rules.kind),
        step_(rules.step),
        need_(rules.need),
        wire_(rules.wire),
        has_default_(has_default),
        doc_(doc),
        parent_(parent),
        members_(members) {
    new (fallback_) Json(std::move(fallback));
  }

  // Every run builds each row at start, so the rows are kept small (the
  // rules' small fields sit together rather than in a padded Rules) and
  // have nothing to undo at exit: the default is a RapidJSON value made from
  // a number, a truth value or a constant text, which owns nothing, so it is
  // kept in storage of its own that no destructor is registered for.
  const char* name_;
  alignas(Json) unsigned char fallback_[sizeof(Json)];
  const char* example_;
  ValueKind kind_;
  RunStep step_;
  Need need_;
  Wire wire_;
  bool has_default_;
  Doc doc_;
  const SettingKey* parent_;
  Members members_;
};
static_assert(std::is_trivially_destructible_v<SettingKey>);

// Every top-level setting, in the manual's order. A name here declares the
// row (defined in setting_keys.cpp) and puts it in keys::all: a row cannot
// be declared and left out of the list the check and the docs go by.
#define STELLMARK_SETTINGS(X) \
  X(simulate_track) \
  X(interval_enabled) \
  X(interval_seconds) \
  X(debug_mode) \
  X(log_enabled) \
  X(log_path) \
  X(address) \
  X(latitude_override) \
  X(longitude_override) \
  X(retry_on_fail) \
  X(max_retry) \
  X(track_steps) \
  X(track_target_address) \
  X(symbol_table) \
  X(symbol) \
  X(comment) \
  X(callsign) \
  X(upload_to_aprs_is) \
  X(server) \
  X(tcp_port) \
  X(passcode) \
  X(aprs_is_tls) \
  X(language) \
  X(gpsd) \
  X(smart_beaconing) \
  X(position_ambiguity) \
  X(geocode_cache) \
  X(confirm_delivery) \
  X(position_format) \
  X(position_dao) \
  X(phg) \
  X(status)

namespace keys {

#define STELLMARK_DECLARE_SETTING(name) extern const SettingKey name;
STELLMARK_SETTINGS(STELLMARK_DECLARE_SETTING)
#undef STELLMARK_DECLARE_SETTING

// Every key above, in the manual's order.
#define STELLMARK_LIST_SETTING(name) &name,
inline const SettingKey* const all[] = {STELLMARK_SETTINGS(STELLMARK_LIST_SETTING)};
#undef STELLMARK_LIST_SETTING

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
