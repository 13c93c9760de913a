// The one reader of config.json's values. Each field is read here by the
// rule its step applies; what fails is kept as a way to word the failure, so
// that the words come in the language of the moment they are asked for.
#include "settings_record.h"

#include <cmath>
#include <utility>

#include "messages.h"
#include "platform/executable_path.h"
#include "platform/files.h"

namespace stellmark {

namespace {

// Missing as the run takes it: see FieldBase::missing().
bool missing_value(const SettingKey& key, const Json* value) {
  // For a kind other than text, only a null pointer is missing. A written null or false is there,
  // and judging it is left to the reader that runs next.
  return key.kind() == ValueKind::kText ? !truth_value(value) : !value;
}

std::string missing_text(const SettingKey& key) {
  return message(Msg::kSettingMissing, {{"key", key.full_name()}});
}

// The throwing form of the test, for a member needed only once its object is written. The phg
// reader uses it inside read(), which catches the Error and keeps it as the field's fault.
void require(const SettingKey& key, const Json* value) {
  if (missing_value(key, value)) throw Error(missing_text(key));
}

// The object setting |key| as written: the object, or nullptr when absent
// or null. Throws Error naming the key for anything else.
const Json* object_value(const SettingKey& key, const Json* value) {
  if (!value || value->IsNull()) return nullptr;
  if (!value->IsObject())
    throw Error(message(Msg::kSettingRefused,
                        {{"key", key.full_name()}, {"text", not_object_text(key)}}));
  return value;
}

double positive_number(const SettingKey& key, const Json* value) {
  const std::string name = key.full_name();
  const double number = to_number(name, value);
  // Refuses 0, negatives, NaN and infinity. The isfinite test is needed because infinity passes
  // the comparison with 0.
  if (!std::isfinite(number) || !(number > 0))
    throw Error(message(Msg::kSettingNotPositive, {{"key", name}, {"value", shown_value(value)}}));
  return number;
}

// |most| sets the range and also picks the words: exactly 90 speaks of a latitude, any other value
// of a longitude. A latitude of 4045.48 is above 90 and throws.
void refuse_off_the_globe(const SettingKey& key, const Json* value, double most) {
  if (!on_the_globe(to_number(key.name(), value), most))
    throw Error(message(
        Msg::kSettingRefused,
        {{"key", key.name()},
         {"text", message(most == 90 ? Msg::kCheckLatitudeRange : Msg::kCheckLongitudeRange,
                          {{"value", text_form(value)}})}}));
}

}  // namespace

bool FieldBase::missing() const { return missing_value(*key_, written_); }

// Fills one Settings record, as the friend that may set the private members of the fields. The
// record outlives the reader, so a function kept as a fault must not capture |this| or refer to
// file_ or folder_; it takes copies, or pointers into the JSON that the record's own Config holds.
class SettingsReader {
 public:
  // |file| is held by reference and has to outlive the reader; |folder| is copied.
  SettingsReader(const Config& file, const std::string& folder) : file_(file), folder_(folder) {}

  // Reads |field| of the row |key|, |value| written there, by |read|.
  template <typename T, typename Read>
  void read(Field<T>& field, const SettingKey& key, const Json* value, Read read) {
    // The row's address is kept, not a copy: field() and absent() depend on it, so |key| must be a
    // catalogue row that outlives the record.
    field.key_ = &key;
    field.written_ = value;
    try {
      // A read that returns sets value_ and leaves fault_ empty; one that throws Error does the
      // reverse. get() relies on this when it dereferences value_ after looking only at fault_.
      // Exceptions of other types are not caught here and end the whole reading.
      field.value_ = read();
    } catch (const Error&) {
      // Worded again each time it is asked for, in that moment's language.
      field.fault_ = std::make_shared<const std::function<std::string()>>([read]() -> std::string {
        // Runs the same read again just to get its message, so |read| has to give the same outcome
        // however late it is called, and may not depend on anything that changes after the record
        // is built.
        try {
          read();
        } catch (const Error& e) {
          return e.what();
        }
        // Reached only if the repeated read succeeds. error() is then empty although failed()
        // still says true.
        return std::string();
      });
    }
  }
  template <typename T, typename Read>
  void read(Field<T>& field, const SettingKey& key, Read read) {
    const Json* value = file_.find(key);
    this->read(field, key, value, [read, value] { return read(value); });
  }
  // A required setting: missing, it holds the missing-setting error without
  // a throw (a one-shot run has no interval, most stations no phg, and a
  // throw at start would cost every run the unwinder's pages).
  template <typename T, typename Read>
  void read_required(Field<T>& field, const SettingKey& key, Read read) {
    const Json* value = file_.find(key);
    // A value that is there but wrong takes the ordinary path, with its throw; only the missing
    // case is set up by hand below.
    if (!missing_value(key, value)) return this->read(field, key, value, [read, value] {
      return read(value);
    });
    field.key_ = &key;
    field.written_ = value;
    // value_ stays empty here, so get() throws the missing-setting error and value_or() gives its
    // fallback, just as after a failed read.
    field.fault_ = std::make_shared<const std::function<std::string()>>(
        [k = &key] { return missing_text(*k); });
  }
  void truth(Field<bool>& field, const SettingKey& key) {
    read(field, key, [](const Json* value) { return truth_value(value); });
  }
  void text(Field<std::string>& field, const SettingKey& key) {
    read(field, key, [](const Json* value) { return text_form(value); });
  }
  // A text that is "" where the value counts as false (no comment, no
  // address): a step asks whether there is one by whether it is empty.
  void text_or_none(Field<std::string>& field, const SettingKey& key) {
    read(field, key,
         [](const Json* value) { return truth_value(value) ? text_form(value) : std::string(); });
  }
  // The row is captured by its address, since the function may be kept as a fault and called after
  // this method has returned.
  void integer(Field<int64_t>& field, const SettingKey& key) {
    read(field, key, [k = &key](const Json* value) { return to_integer(k->full_name(), value); });
  }

  Settings read_all();

 private:
  const Config& file_;
  const std::string folder_;
};

// The order matters for tcp_port, which uses the finished aprs_is_tls field and has to follow it.
// The other readers take what they need from the file, not from fields read earlier. After the
// first line, a bad setting is held in its field and does not stop the ones after it.
Settings SettingsReader::read_all() {
  file_.member("");  // refuses a top level that is not an object
  Settings s;
  // The record needs its own Config, because the written_ pointers set below point into what it
  // holds.
  s.file_ = file_;
  // The readers below capture this copy in place of file_, as their faults can be asked for when
  // the reader and the caller's Config are gone.
  const Config file = file_;
  // The choice is made from the whole file, so the reader takes no value; the value passed beside
  // it only sets what written() returns.
  read(s.language, keys::language, file_.member(keys::language.name()),
       [file] { return choose_language(file); });
  for (auto [field, key] : {std::pair{&s.simulate_track, &keys::simulate_track},
                            std::pair{&s.interval_enabled, &keys::interval_enabled}})
    read_required(*field, *key, [](const Json* value) { return truth_value(value); });
  read_required(s.interval_seconds, keys::interval_seconds,
                [](const Json* value) { return period_setting(value); });
  truth(s.debug_mode, keys::debug_mode);
  truth(s.log_enabled, keys::log_enabled);
  // Stricter than text(), which takes the text form of whatever is written: only a JSON string
  // passes. The pointer is followed without a null test, so this relies on the row having a
  // default.
  read(s.log_path, keys::log_path, [](const Json* value) {
    if (!value->IsString())
      throw Error(message(Msg::kLogPathNotText,
                          {{"key", keys::log_path.name()}, {"value", shown_value(value)}}));
    return text_form(value);
  });
  text_or_none(s.address, keys::address);

  // The init-capture copies the pointer; before C++20 a lambda cannot capture a structured binding
  // by its plain name.
  for (auto [field, key] : {std::pair{&s.latitude_override, &keys::latitude_override},
                            std::pair{&s.longitude_override, &keys::longitude_override}})
    read(*field, *key, [key = key](const Json* value) { return to_number(key->name(), value); });
  {
    // The pair is filed under the latitude's row, but fields() leaves it out, so a lookup of that
    // row finds latitude_override and not this field.
    const Json* latitude = file_.find(keys::latitude_override);
    const Json* longitude = file_.find(keys::longitude_override);
    // Both read as numbers before either is held to its range.
    read(s.override_position, keys::latitude_override, latitude, [latitude, longitude] {
      // With a latitude of 4045.48 and a longitude that is no number, the error is the
      // longitude's: the range of the latitude is not looked at until both conversions have
      // passed.
      const double lat = to_number(keys::latitude_override.name(), latitude);
      const double lon = to_number(keys::longitude_override.name(), longitude);
      refuse_off_the_globe(keys::latitude_override, latitude, 90);
      refuse_off_the_globe(keys::longitude_override, longitude, 180);
      return Position{lat, lon};
    });
  }

  truth(s.retry_on_fail, keys::retry_on_fail);
  integer(s.max_retry, keys::max_retry);
  integer(s.track_steps, keys::track_steps);
  text_or_none(s.track_target_address, keys::track_target_address);
  text(s.symbol_table, keys::symbol_table);
  text(s.symbol, keys::symbol);
  text_or_none(s.comment, keys::comment);
  read_required(s.callsign, keys::callsign, [](const Json* value) { return text_form(value); });
  truth(s.upload_to_aprs_is, keys::upload_to_aprs_is);
  text(s.server, keys::server);
  text(s.passcode, keys::passcode);
  namespace tls = aprs_is_tls_keys;
  // These hold the members as plain text, even when aprs_is_tls is absent or fails. The folder is
  // not joined to them; that happens only in the TlsOptions built below.
  const std::pair<Field<std::string>*, const SettingKey*> tls_members[] = {
      {&s.tls_ca_file, &tls::ca_file},
      {&s.tls_certificate, &tls::certificate},
      {&s.tls_key, &tls::key},
      {&s.tls_password, &tls::password}};
  for (auto [field, key] : tls_members) text(*field, *key);
  read(s.aprs_is_tls, keys::aprs_is_tls, [file, folder = folder_](const Json* value) {
    std::optional<TlsOptions> tls;
    // An empty optional is a successful reading that means no TLS. A failed one leaves the field
    // without even that, so the two stay apart.
    if (!object_value(keys::aprs_is_tls, value)) return tls;
    auto member = [&](const SettingKey& key) {
      const Json* text = file.find(key);
      return text && !text->IsNull() ? text_form(text) : std::string();
    };
    // The station's files beside its settings, wherever it was started from.
    auto path = [&](const SettingKey& key) {
      const std::string written = member(key);
      // With the folder /etc/station, a relative ca.pem is joined to it, while /ssl/ca.pem stays
      // as written. An empty name must stay empty and not turn into the folder itself.
      if (written.empty() || folder.empty() || is_absolute_path(written)) return written;
      return join_path(folder, written);
    };
    return tls = TlsOptions{path(tls::ca_file), path(tls::certificate), path(tls::key),
                            member(tls::password)};
  });
  // aprsc's TLS client port, for TLS without a port of its own.
  const bool tls_on = s.aprs_is_tls.value_or(std::nullopt).has_value();
  read(s.tcp_port, keys::tcp_port, [tls_on](const Json* value) {
    // Compares pointers, not numbers: find() hands back the row's own default when the setting is
    // absent. A port written as 14580 is therefore kept under TLS, while an absent one becomes
    // 24580; written() still shows the plain default then. If aprs_is_tls failed to read, tls_on
    // is false and the plain default stands.
    if (value == keys::tcp_port.fallback() && tls_on)
      return Settings::kTlsPort;
    return to_integer(keys::tcp_port.full_name(), value);
  });

  read(s.gpsd, keys::gpsd,
       [](const Json* value) { return object_value(keys::gpsd, value) != nullptr; });
  text(s.gpsd_host, gpsd_keys::host);
  integer(s.gpsd_port, gpsd_keys::port);
  read(s.gpsd_max_error_m, gpsd_keys::max_error_m,
       [](const Json* value) { return positive_number(gpsd_keys::max_error_m, value); });

  namespace sb = smart_beaconing_keys;
  // Each member is read alone here, so its own field carries its own error. The rule below reads
  // them again from the file, and there one bad member fails the whole rule.
  const std::pair<Field<double>*, const SettingKey*> smart_members[] = {
      {&s.smart_fast_speed_kmh, &sb::fast_speed_kmh},
      {&s.smart_fast_rate_seconds, &sb::fast_rate_seconds},
      {&s.smart_slow_speed_kmh, &sb::slow_speed_kmh},
      {&s.smart_slow_rate_seconds, &sb::slow_rate_seconds},
      {&s.smart_min_turn_seconds, &sb::min_turn_seconds},
      {&s.smart_min_turn_degrees, &sb::min_turn_degrees},
      {&s.smart_turn_slope, &sb::turn_slope}};
  for (auto [field, key] : smart_members)
    read(*field, *key, [key = key](const Json* value) { return positive_number(*key, value); });
  // Its default unless written; a value that counts as false (false, null,
  // 0) switches the rule off.
  auto track_error = [](const Json* value) {
    std::optional<double> metres;
    if (truth_value(value)) metres = positive_number(sb::track_error_m, value);
    return metres;
  };
  read(s.smart_track_error_m, sb::track_error_m, track_error);
  read(s.smart_beaconing_written, keys::smart_beaconing,
       [](const Json* value) { return value && value->IsObject(); });
  read(s.smart_beaconing, keys::smart_beaconing, [file, track_error](const Json* value) {
    std::optional<SmartBeaconingRule> rule;
    if (!object_value(keys::smart_beaconing, value)) return rule;
    auto member = [&](const SettingKey& key) { return positive_number(key, file.find(key)); };
    // Braces evaluate from left to right, so with several bad members the error names the first in
    // this order. The values go in by position and are nearly all plain doubles, so two swapped
    // lines would still compile.
    rule = SmartBeaconingRule{member(sb::fast_speed_kmh),    member(sb::fast_rate_seconds),
                              member(sb::slow_speed_kmh),    member(sb::slow_rate_seconds),
                              member(sb::min_turn_seconds),  member(sb::min_turn_degrees),
                              member(sb::turn_slope),
                              track_error(file.find(sb::track_error_m))};
    // Equal speeds are refused too. beacon_rate() tests the slow speed first, then the fast one,
    // and scales only in between: with a fast speed of 100 km/h and a fast rate of 60 s, 50 km/h
    // gives 60 * 100 / 50 = 120 s. Without a gap between the speeds that middle part would never
    // apply.
    if (!(rule->slow_speed_kmh < rule->fast_speed_kmh))
      throw Error(
          message(Msg::kSmartBeaconingSpeeds, {{"key", keys::smart_beaconing.name()},
                                                {"slow", format_double(rule->slow_speed_kmh)},
                                                {"fast", format_double(rule->fast_speed_kmh)}}));
    return rule;
  });

  read(s.position_ambiguity, keys::position_ambiguity, [](const Json* value) {
    const int64_t digits = to_integer(keys::position_ambiguity.name(), value);
    // The range is tested on the 64-bit number, before the cast: 4294967297 cut to 32 bits would
    // become 1 and pass.
    if (digits < 0 || digits > 4)
      throw Error(message(Msg::kAmbiguityOutOfRange, {{"key", keys::position_ambiguity.name()},
                                                        {"value", std::to_string(digits)}}));
    return static_cast<int>(digits);
  });
  text(s.geocode_cache, keys::geocode_cache);
  read(s.confirm_delivery, keys::confirm_delivery, [](const Json* value) {
    // This test has to come first, as the next line follows the pointer, which may be null for an
    // absent setting.
    if (!truth_value(value)) return ConfirmMode::kOff;
    // The match is exact, so a text such as "Required" only warns.
    if (value->IsString() && text_form(value) == "required") return ConfirmMode::kRequired;
    return ConfirmMode::kWarn;
  });
  read(s.position_format, keys::position_format, [](const Json* value) {
    // A value that is not a string matches neither word and ends in the error below, as does a
    // word in other capitals.
    const std::string text = value && value->IsString() ? text_form(value) : std::string();
    if (text == "uncompressed") return false;
    if (text == "compressed") return true;
    throw Error(message(Msg::kPositionFormatBad,
                        {{"key", keys::position_format.name()}, {"value", shown_value(value)}}));
  });
  truth(s.position_dao, keys::position_dao);

  // Only converted to numbers here, without the limits of the phg object: a power of -5 is a good
  // value in phg_power_w and still makes phg fail. In a file without phg, any of these that are
  // missing hold their error until a step asks for it.
  for (auto [field, key] : {std::pair{&s.phg_power_w, &phg_keys::power_w},
                            std::pair{&s.phg_height_ft, &phg_keys::height_ft},
                            std::pair{&s.phg_gain_db, &phg_keys::gain_db}})
    read_required(*field, *key,
                  [key = key](const Json* value) { return to_number(key->full_name(), value); });
  text(s.phg_direction, phg_keys::direction);
  read(s.phg, keys::phg, [file](const Json* value) {
    std::optional<Phg> phg;
    const Json* object = object_value(keys::phg, value);
    if (!object) return phg;
    auto number = [&](const SettingKey& key) {
      // Comes before the conversion so that an absent member is reported as missing, not as a bad
      // number.
      require(key, file.find(key));
      return to_number(key.full_name(), file.find(key));
    };
    auto refuse = [&](const SettingKey& key, Msg what) {
      throw Error(message(what, {{"key", key.full_name()}, {"value", shown_value(file.find(key))}}));
    };
    const double watts = number(phg_keys::power_w);
    // Written as a negated comparison so that NaN is refused as well. Power and gain may be 0,
    // height may not. The members are checked one after another, so the first bad one is the one
    // named.
    if (!(watts >= 0)) refuse(phg_keys::power_w, Msg::kPhgPowerBad);
    const double feet = number(phg_keys::height_ft);
    if (!(feet > 0)) refuse(phg_keys::height_ft, Msg::kPhgHeightBad);
    const double gain = number(phg_keys::gain_db);
    if (!(gain >= 0)) refuse(phg_keys::gain_db, Msg::kPhgGainBad);
    const Json* direction = file.find(phg_keys::direction);
    const std::string towards = direction && direction->IsString() ? text_form(direction) : "";
    // The index is the code passed on: omni is 0, and the compass points follow in steps of 45
    // degrees, so E (90) is 2 and N is 8, since 0 is taken. Reordering the names changes the
    // codes, and the loop's 9 has to match their number.
    static const char* const kDirections[] = {"omni", "NE", "E", "SE", "S", "SW", "W", "NW", "N"};
    for (int code = 0; code < 9; ++code)
      if (towards == kDirections[code]) return phg = phg_codes(watts, feet, gain, code);
    refuse(phg_keys::direction, Msg::kPhgDirectionBad);
    // Not reached, as refuse() always throws; it gives the lambda a return on its last path.
    return phg;
  });
  text_or_none(s.status, keys::status);
  return s;
}

Settings read_settings(const Config& file, const std::string& folder) {
  return SettingsReader(file, folder).read_all();
}

// Gives the names in file order, with repeats kept, and an empty list for a value that is not an
// object. An |object| without a field throws, from field().
std::vector<std::string> Settings::member_names(const SettingKey& object) const {
  std::vector<std::string> names;
  const Json* value = field(object).written();
  if (!value || !value->IsObject()) return names;
  // Names are built from pointer and length, so one with a NUL character inside is not cut short.
  for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member)
    names.emplace_back(member->name.GetString(), member->name.GetStringLength());
  return names;
}

// A new row's field has to be added here by hand, or field() throws for it. The pointers lead into
// this record and are good only while it lives where it is.
std::vector<const FieldBase*> Settings::fields() const {
  // Every row's field, each knowing its row (override_position is the
  // pair, and smart_beaconing_written a second reading of its row).
  return {
      &language, &simulate_track, &interval_enabled, &interval_seconds, &debug_mode,
      &log_enabled, &log_path, &address, &latitude_override, &longitude_override,
      &retry_on_fail, &max_retry, &track_steps, &track_target_address, &symbol_table, &symbol,
      &comment, &callsign, &upload_to_aprs_is, &server, &tcp_port, &passcode, &aprs_is_tls, &tls_ca_file,
      &tls_certificate, &tls_key, &tls_password, &gpsd, &gpsd_host,
      &gpsd_port, &gpsd_max_error_m, &smart_beaconing, &smart_fast_speed_kmh,
      &smart_fast_rate_seconds, &smart_slow_speed_kmh, &smart_slow_rate_seconds,
      &smart_min_turn_seconds, &smart_min_turn_degrees, &smart_turn_slope, &smart_track_error_m,
      &position_ambiguity, &geocode_cache, &confirm_delivery, &position_format, &position_dao,
      &phg, &phg_power_w, &phg_height_ft, &phg_gain_db, &phg_direction, &status};
}

const FieldBase& Settings::field(const SettingKey& key) const {
  // Rows are matched by address, so a copy of a SettingKey finds nothing. key() follows a pointer
  // that is null until the reader sets it, so the record must have been filled by read_settings().
  for (const FieldBase* field : fields())
    if (&field->key() == &key) return *field;
  throw Error("no field for the setting " + key.full_name());
}

double period_setting(const Json* interval) {
  // The tests run left to right, and GetDouble() may be called only on a value known to be there
  // and to be a number.
  if (!interval || !interval->IsNumber() || !std::isfinite(interval->GetDouble()) ||
      !(interval->GetDouble() > 0))
    throw Error(message(Msg::kIntervalNotPositive, {{"key", keys::interval_seconds.name()},
                                                     {"value", shown_value(interval)}}));
  return interval->GetDouble();
}

std::string not_object_text(const SettingKey& key) {
  // The example is put together from the host and port defaults, so it follows the catalogue when
  // those change.
  if (&key == &keys::gpsd)
    return message(Msg::kCheckGpsdNotObject,
                   {{"example", text_form(gpsd_keys::host.fallback()) + ":" +
                                    text_form(gpsd_keys::port.fallback())}});
  if (&key == &keys::smart_beaconing) return message(Msg::kCheckSmartNotObject);
  std::string members;
  // Joins the member names with commas, with no separator before the first.
  for (const SettingKey* member : key.members())
    members += std::string(members.empty() ? "" : ", ") + member->name();
  return message(Msg::kCheckSettingNotObject, {{"members", members}});
}

}  // namespace stellmark
