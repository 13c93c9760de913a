#include "check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "aprs_is.h"
#include "aprs_uploader.h"
#include "delivery_confirmation.h"
#include "callsign.h"
#include "edit_distance.h"
#include "geocode_cache.h"
#include "gpsd.h"
#include "error.h"
#include "messages.h"
#include "platform/files.h"
#include "platform/https_get.h"
#include "platform/tls_client.h"
#include "position.h"
#include "run_plan.h"
#include "settings.h"
#include "smart_beaconing.h"
#include "utils.h"

namespace stellmark {

namespace {

// Names that other programs and tools give the settings of a client
// certificate, each with the member it means.
const std::pair<const char*, const char*> kOtherNames[] = {
    {"cert", "certificate"}, {"crt", "certificate"},  {"p12", "certificate"},
    {"pfx", "certificate"},  {"pkcs12", "certificate"}, {"ca", "ca_file"},
    {"cafile", "ca_file"},   {"ca_cert", "ca_file"},  {"cacert", "ca_file"},
    {"keyfile", "key"},      {"key_file", "key"},     {"passphrase", "password"},
};

using Say = std::function<std::string()>;

// Fixed stations are asked to beacon every 10 to 30 minutes, and no station
// more often than once a minute (aprs-is.net); HamHUD's SmartBeaconing is
// commonly run with corners no closer than 15 s.
constexpr double kFixedStationShortestPeriod = 600;
constexpr double kShortestPeriod = 60;
constexpr double kShortestTurnTime = 15;
// The longest comment APRS gives a position report without extensions; longer
// ones are cut by some receivers.
constexpr size_t kLongestComment = 43;

bool is_data_digit(char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '.'; }

// What decoders read as figures in a comment that follows the symbol's
// space: "ddd/ddd" at its very start as course/speed (" 12/345 net" is
// course 12, 345 knots), and "/A=dddddd" anywhere as the altitude.
bool reads_as_course_speed(const std::string& after_symbol) {
  return after_symbol.size() >= 7 && is_data_digit(after_symbol[0]) &&
         is_data_digit(after_symbol[1]) && is_data_digit(after_symbol[2]) &&
         after_symbol[3] == '/' && is_data_digit(after_symbol[4]) &&
         is_data_digit(after_symbol[5]) && is_data_digit(after_symbol[6]);
}

std::string altitude_in(const std::string& comment) {
  for (size_t at = comment.find("/A="); at != std::string::npos; at = comment.find("/A=", at + 1)) {
    const std::string figure = comment.substr(at + 3, 6);
    if (figure.size() == 6 && std::all_of(figure.begin() + (figure[0] == '-' ? 1 : 0), figure.end(),
                                          [](char c) { return c >= '0' && c <= '9'; }))
      return figure;
  }
  return "";
}


// A number as an operator wrote it: 180, not 180.0.
std::string format_number(double value) {
  if (value > -1e15 && value < 1e15 && value == std::trunc(value))
    return std::to_string(static_cast<int64_t>(value));
  return format_double(value);
}

bool is_printable_ascii(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

// Text that many receivers and radios cannot show: anything but a space and
// printable ASCII (line ends and NUL aside: the line-break rule tells them).
bool holds_other_than_ascii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c != ' ' && c != '\r' && c != '\n' && c != '\0' &&
           !is_printable_ascii(static_cast<unsigned char>(c));
  });
}

// A position as a person reads it off a map: 48°51.50′N 2°17.67′E, from the
// very fields a packet carries.
std::string degrees_and_minutes_text(const Position& position) {
  auto readable = [](const std::string& field, size_t degree_digits) {
    size_t first = 0;
    while (first + 1 < degree_digits && field[first] == '0') ++first;
    return field.substr(first, degree_digits - first) + "°" + field.substr(degree_digits, 5) + "′" +
           field.substr(degree_digits + 5);
  };
  return readable(degrees_to_aprs_lat(position.latitude), 2) + " " +
         readable(degrees_to_aprs_lon(position.longitude), 3);
}

// How far a name may be from a key to be taken for a misspelling of it.
size_t near_bound(const SettingKey& key) {
  return std::max<size_t>(2, std::string(key.name()).size() / 4);
}

// A value outside the range of degrees that reads as degrees and minutes
// run together (4851.50 for 48° 51.50′), and what it is in decimal degrees.
struct DegreesAndMinutes {
  int degrees;
  double minutes;
  double decimal;
};

std::optional<DegreesAndMinutes> degrees_and_minutes(double value, double most_degrees) {
  const double a = value < 0 ? -value : value;
  if (!(a >= 100 && a < 100 * (most_degrees + 1))) return std::nullopt;
  const int degrees = static_cast<int>(a / 100);
  // To a millionth of a minute: 3944.22 - 3900 is 44.2199999999998 in binary.
  const double minutes = std::round((a - degrees * 100.0) * 1e6) / 1e6;
  if (degrees > most_degrees || minutes >= 60) return std::nullopt;
  const double micro = std::round((degrees + minutes / 60) * 1e6);
  return DegreesAndMinutes{degrees, minutes, value < 0 ? -micro / 1e6 : micro / 1e6};
}

class Checker {
 public:
  Checker(const std::string& config_path, const std::string& working_directory,
          LogFolder log_folder, bool keep_language)
      : config_path_(config_path),
        file_name_(config_path.substr(config_path.find_last_of(kPathSeparator == '/' ? "/" : "/\\") + 1)),
        working_directory_(working_directory),
        log_folder_(log_folder),
        keep_language_(keep_language) {}

  CheckReport run();

 private:
  // Adds a line in the chosen language or, before one is chosen, one line
  // in each language (|say| is asked once in each).
  void add(const Say& say) {
    if (language_chosen()) {
      report_.lines.push_back(say());
      place_.push_back(place_now_);
      return;
    }
    for (int language = 0; language < static_cast<int>(Language::kCount); ++language) {
      set_language(static_cast<Language>(language));
      report_.lines.push_back(say());
      place_.push_back(place_now_);
    }
    forget_language();
  }
  // |rule| is the finding's catalogue entry, where it has one.
  void error(const std::string& key, const Say& text, std::optional<Msg> rule = std::nullopt) {
    ++report_.errors;
    told_.insert(key);
    if (rule) report_.error_rules.push_back(*rule);
    place_now_ = catalogue_place(key);
    add([&] { return message(Msg::kCheckError, {{"key", key}, {"text", unnamed(key, text())}}); });
  }
  void warning(const std::string& key, const Say& text) {
    place_now_ = catalogue_place(key);
    add([&] {
      return message(Msg::kCheckWarning, {{"key", key}, {"text", unnamed(key, text())}});
    });
  }
  // A finding names its key: the run's words for it ("Setting comment
  // holds …") without the key a second time.
  static std::string unnamed(const std::string& key, const std::string& text) {
    for (const std::string& named :
         {"Setting " + key + ": ", "Setting " + key + " ", "配置项 " + key + "：", "配置项 " + key + " "})
      if (text.rfind(named, 0) == 0) return text.substr(named.size());
    return text;
  }
  // |args| lives until the caller's statement ends, and |add| asks at once.
  void error(const SettingKey& key, Msg what, MessageArgs args = {}) {
    looked_at_.insert(&key);
    error(key.full_name(), [&] { return message(what, args); }, what);
  }
  void warning(const SettingKey& key, Msg what, MessageArgs args = {}) {
    warning(key.full_name(), [&] { return message(what, args); });
  }
  // Where findings for |name| stand: in catalogue order, an object's
  // members after it; the file itself and names the catalogue does not know
  // first.
  int catalogue_place(const std::string& name);
  // A host written with its port ("127.0.0.1:14580", as many clients take
  // a server): an error that says to put the port in |port_key|; true when
  // told.
  bool port_in_host(const SettingKey& key, const Json* value, const SettingKey& port_key);
  std::string as_the_run_takes(const std::string& path) const;
  // Every catalogue row, each object's members after it when it is written
  // as one.
  std::vector<const SettingKey*> rows() const;
  // Looks at each key a run reaches that no rule above has looked at, by its
  // kind: a new plain setting is checked without a rule of its own.
  void look_at_the_rest();
  // The geocoding cache's answer for the address, when there is a cache:
  // a kept "not found" would stop the run at once.
  void look_at_cached_answer();
  // What the geocoding cache keeps for |address|, as the run finds it;
  // nothing without a cache or an answer.
  std::optional<CachedAnswer> kept_answer(const std::string& address) const;
  void look_at_by_kind(const SettingKey& key);

  // Runs |attempt|, a reader of the run's; when it throws, an error for
  // |key| in the run's own words, in each language. True when it passed.
  bool passes(const std::string& key, const std::function<void()>& attempt);
  // The reader's finding on |field|: its error, when it holds one, for its
  // key in the run's own words (in each language). True when it holds none.
  bool passes(const FieldBase& field);

  bool read_settings();
  void look_at_names();
  void look_at_names_in(const std::string& prefix, const std::vector<std::string>& names,
                        const std::vector<const SettingKey*>& known);
  void look_at_truth(const SettingKey& key);
  // A whole number or a number as the reader took it, or its error told
  // in the check's words, with an example.
  std::optional<int64_t> look_at_integer(const Field<int64_t>& field);
  std::optional<double> look_at_number(const Field<double>& field);
  // Each required key (its row's need) that a run reaches without it.
  void look_at_required();
  // Each object setting that is not an object.
  void look_at_objects();
  void look_at_log();
  void look_at_position();
  void look_at_gps();
  void out_of_range(const SettingKey& key, Msg what, double value, double most_degrees);
  void look_at_schedule();
  void look_at_packet();
  void look_at_upload();
  void look_at_phg();
  void look_at_status();
  void look_at_tls();

  // The rules that span several settings, each once: kCrossRules runs them
  // after every setting's own findings, from what those gathered.
  struct CrossRule {
    const char* what;  // for the reader of the table
    void (Checker::*look)();
  };
  static const CrossRule kCrossRules[];
  void rule_position_given();
  void rule_track_target();
  void rule_smart_without_gpsd();
  void rule_unused_with_gpsd();
  void rule_interval_for_station();
  void rule_slow_rate_for_station();
  void rule_example_position();
  void rule_packet_form();
  void rule_weather_symbol();
  void rule_passcode_fits_callsign();

  void summarise();

  std::string config_path_;
  std::string file_name_;  // the settings file's name, which its findings carry
  std::string working_directory_;
  LogFolder log_folder_;
  bool keep_language_;  // speak the language chosen before, until the file chooses
  bool log_relative_ = false;
  std::optional<Settings> settings_;
  CheckReport report_;

  // What a run would do, gathered on the way for the summary.
  bool simulate_ = false;
  std::optional<Position> fixed_;
  bool lookup_ = false;
  bool uploading_ = false;
  ConfirmMode confirm_ = ConfirmMode::kOff;
  bool packet_ok_ = true;
  std::optional<double> period_;
  std::optional<bool> periodic_;
  std::optional<int64_t> port_;
  bool callsign_usable_ = false;     // of the form a passcode is asked of
  std::optional<int> passcode_;      // a passcode of the right form
  // The texts a report writes, as the run takes them.
  struct {
    std::string callsign, passcode, symbol_table, symbol, comment;
  } texts_;
  std::string log_path_;  // empty while logging is off
  bool gps_ = false;
  std::string gpsd_host_;
  std::string gpsd_port_;
  std::optional<SmartBeaconingRule> smart_;
  PacketForm form_;
  // The PHG that goes out, as the summary shows it.
  struct PhgSummary {
    std::string code, watts, feet, gain, direction;
  };
  std::optional<PhgSummary> phg_;
  bool phg_read_ = false;  // the PHG a run reads, read whole
  std::string status_;  // the status text, when there is one
  // APRS-IS over TLS: the options as the run takes them, and the client
  // certificate's facts when it was read.
  std::optional<TlsOptions> tls_;
  std::optional<ClientCertificate> certificate_;

  std::optional<LanguageChoice> language_;
  std::optional<CachedAnswer> cached_;
  // The track's target is kept in the cache as not found.
  bool target_not_found_ = false;
  std::set<const SettingKey*> looked_at_;
  std::set<std::string> told_;  // the keys an error was told for
  std::vector<int> place_;  // beside each line of report_.lines
  int place_now_ = 0;
};

bool Checker::port_in_host(const SettingKey& key, const Json* value, const SettingKey& port_key) {
  const std::string host = text_form(value);
  const std::string port = port_written_in(host);
  if (port.empty()) return false;
  error(key, Msg::kCheckPortInHost,
        {{"value", shown_value(value)},
         {"host", host.substr(0, host.size() - port.size() - 1)},
         {"port_key", port_key.full_name()},
         {"port", port}});
  return true;
}

// As the run takes a path from the settings: relative to its working
// directory (the service's folder for the service's settings).
std::string Checker::as_the_run_takes(const std::string& path) const {
  return is_absolute_path(path) ? path : working_directory_ + kPathSeparator + path;
}

std::optional<CachedAnswer> Checker::kept_answer(const std::string& address) const {
  if (!settings_->geocode_cache.given()) return std::nullopt;
  return GeocodeCache(as_the_run_takes(*settings_->geocode_cache)).find(address);
}

int Checker::catalogue_place(const std::string& name) {
  int place = 1;
  for (const SettingKey* key : keys::all) {
    if (name == key->name()) return place;
    ++place;
    for (const SettingKey* member : key->members()) {
      if (name == member->full_name()) return place;
      ++place;
    }
  }
  return name == file_name_ ? -1 : 0;
}

void Checker::look_at_cached_answer() {
  const std::string& address = *settings_->address;
  const std::optional<CachedAnswer> kept = kept_answer(address);
  if (!kept) return;
  if (!kept->position) {
    error(keys::address, Msg::kCheckCachedNotFound,
          {{"address", address},
           {"time", kept->time},
           {"cache", as_the_run_takes(*settings_->geocode_cache)}});
    return;
  }
  cached_ = *kept;
}

std::vector<const SettingKey*> Checker::rows() const {
  std::vector<const SettingKey*> rows;
  for (const SettingKey* key : keys::all) {
    rows.push_back(key);
    const Json* object = settings_->field(*key).written();
    if (object && object->IsObject())
      rows.insert(rows.end(), key->members().begin(), key->members().end());
  }
  return rows;
}

void Checker::look_at_the_rest() {
  for (const SettingKey* row : rows()) {
    if (!reaches(*settings_, row->step())) continue;
    if (!looked_at_.count(row)) look_at_by_kind(*row);
    // Whatever the rules above made of it, a field the run reads and would
    // stop on is an error here too. A log that cannot be written is told on
    // the console instead; the override pair is read as a pair, when both are
    // given, and the members of phg and smart_beaconing with their object,
    // whose field holds their errors.
    const bool read_alone = row != &keys::log_path && row != &keys::latitude_override &&
                            row != &keys::longitude_override && row->parent() != &keys::phg &&
                            row->parent() != &keys::smart_beaconing;
    bool told = told_.count(row->full_name()) > 0;
    for (const SettingKey* member : row->members()) told = told || told_.count(member->full_name());
    if (read_alone && !told) passes(settings_->field(*row));
  }
}

void Checker::look_at_by_kind(const SettingKey& key) {
  switch (key.kind()) {
    case ValueKind::kTruth:
      look_at_truth(key);
      break;
    case ValueKind::kInteger:   // a field's error is told below
    case ValueKind::kNumber:
    case ValueKind::kSeconds:
    case ValueKind::kText:      // a text never fails
    case ValueKind::kLanguage:  // read with the file
    case ValueKind::kObject:    // its members are rows of their own
      break;
  }
  looked_at_.insert(&key);
}

const Checker::CrossRule Checker::kCrossRules[] = {
    {"the pair is given whole, or the address is looked up", &Checker::rule_position_given},
    {"a simulated track has somewhere to go", &Checker::rule_track_target},
    {"SmartBeaconing decides only with a GPS receiver", &Checker::rule_smart_without_gpsd},
    {"gpsd's position leaves the fixed position's settings unused", &Checker::rule_unused_with_gpsd},
    {"a fixed station's interval keeps APRS-IS etiquette", &Checker::rule_interval_for_station},
    {"a parked car's slow rate keeps a fixed station's etiquette",
     &Checker::rule_slow_rate_for_station},
    {"the example position is not left in an upload", &Checker::rule_example_position},
    {"ambiguity, compression, DAO and PHG fit one packet", &Checker::rule_packet_form},
    {"the weather symbol carries no comment", &Checker::rule_weather_symbol},
    {"the passcode belongs to the callsign", &Checker::rule_passcode_fits_callsign},
};

CheckReport Checker::run() {
  const bool readable = read_settings();
  // The file's line goes first, in the language the file chose, if any.
  const size_t findings = report_.lines.size();
  add([&] { return message(Msg::kCheckSettingsFile, {{"path", config_path_}}); });
  std::rotate(report_.lines.begin(), report_.lines.begin() + findings, report_.lines.end());
  std::rotate(place_.begin(), place_.begin() + findings, place_.end());
  const size_t findings_from = report_.lines.size();
  if (readable) {
    look_at_names();
    look_at_required();
    look_at_objects();
    look_at_truth(keys::debug_mode);
    look_at_log();
    look_at_position();
    look_at_schedule();
    look_at_packet();
    look_at_upload();
    for (const CrossRule& rule : kCrossRules) (this->*rule.look)();
    // Both the address lookup and the upload retry by the same two keys.
    if (reaches(*settings_, RunStep::kRetry)) {
      look_at_truth(keys::retry_on_fail);
      look_at_integer(settings_->max_retry);
    }
    look_at_the_rest();
    // Findings in catalogue order, each key's in the order they were found.
    std::vector<size_t> order(report_.lines.size() - findings_from);
    for (size_t i = 0; i < order.size(); ++i) order[i] = findings_from + i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return place_[a] < place_[b]; });
    std::vector<std::string> sorted;
    for (size_t i : order) sorted.push_back(report_.lines[i]);
    std::copy(sorted.begin(), sorted.end(), report_.lines.begin() + findings_from);
    summarise();
  }
  if (report_.errors == 0)
    add([] { return message(Msg::kCheckOk); });
  else if (report_.errors == 1)
    add([] { return message(Msg::kCheckOneError); });
  else
    add([&] { return message(Msg::kCheckErrors, {{"count", std::to_string(report_.errors)}}); });
  return report_;
}

bool Checker::passes(const FieldBase& field) {
  if (!field.failed()) return true;
  error(field.key().full_name(), [&] { return field.error(); });
  return false;
}

bool Checker::passes(const std::string& key, const std::function<void()>& attempt) {
  try {
    attempt();
    return true;
  } catch (const Error&) {
    error(key, [&]() -> std::string {
      try {
        attempt();
      } catch (const Error& e) {
        return e.what();
      }
      return std::string();
    });
    return false;
  }
}

// The file is read and parsed as a run reads it; what fails is told in the
// language chosen before (the locale's, for the program) or in every
// language.
bool Checker::read_settings() {
  if (!keep_language_) forget_language();
  std::string text;
  try {
    text = read_file(config_path_);
    settings_ = stellmark::read_settings(Config::parse(text), folder_of(config_path_));
  } catch (const SettingsSyntaxError& e) {
    error(file_name_, [&] { return describe_syntax_error(e.text, e.offset, e.reason); });
    return false;
  } catch (const Error&) {
    // Read again in each language, for the run's message in that language.
    passes(file_name_, [&] { Config::parse(read_file(config_path_)).names(); });
    return false;
  }
  if (passes(settings_->language)) {
    language_ = *settings_->language;
    set_language(language_->language);
  }
  return true;
}

void Checker::look_at_names() {
  const std::vector<std::string> names = settings_->names();
  const std::vector<const SettingKey*> known(std::begin(keys::all), std::end(keys::all));
  look_at_names_in("", names, known);
  // The members of the object settings, against their rows' members.
  for (const SettingKey* object : keys::all) {
    if (object->members().empty()) continue;
    look_at_names_in(std::string(object->name()) + ".", settings_->member_names(*object),
                     {object->members().begin(), object->members().end()});
  }
}

// A name as the check shows it: as written, or as a JSON string where it
// holds a control character (a NUL, an escape) that would garble the line.
std::string shown_name(const std::string& name) {
  if (std::none_of(name.begin(), name.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return name;
  const Json text(rapidjson::StringRef(name.data(), name.size()));
  return json_text(&text);
}

void Checker::look_at_names_in(const std::string& prefix, const std::vector<std::string>& names,
                               const std::vector<const SettingKey*>& known) {
  // Distances are taken only as far as the loosest key's bound: a name far
  // longer than any key costs nothing.
  size_t loosest = 0;
  for (const SettingKey* key : known) loosest = std::max(loosest, near_bound(*key));
  // Linear in the number of names: a hostile file may hold very many.
  std::unordered_map<std::string, size_t> counts;
  for (const std::string& name : names) ++counts[name];
  for (const std::string& name : names) {
    const std::string shown = prefix + shown_name(name);
    size_t& count = counts[name];
    if (count > 1)
      warning(shown, [&] {
        return message(Msg::kCheckDuplicate, {{"count", std::to_string(count)}});
      });
    if (count == 0) continue;  // told at its first place
    count = 0;
    if (std::any_of(known.begin(), known.end(),
                    [&](const SettingKey* key) { return name == key->name(); }))
      continue;
    // A name close to a key is taken for a misspelling: the setting the
    // operator meant is not what the run will use.
    const SettingKey* nearest = nullptr;
    size_t best = 0;
    for (const SettingKey* key : known) {
      const size_t distance = edit_distance(name, key->name(), loosest);
      if (!nearest || distance < best) nearest = key, best = distance;
    }
    // Or a key's name cut short at one of its words ("latitude" for
    // latitude_override, "fast_speed" for fast_speed_kmh), when only one
    // key reads so.
    if (!(nearest && best <= near_bound(*nearest)) && name.size() >= 4) {
      const SettingKey* longer = nullptr;
      int found = 0;
      for (const SettingKey* key : known) {
        const std::string full = key->name();
        if (full.size() > name.size() && full.compare(0, name.size(), name) == 0 &&
            full[name.size()] == '_')
          longer = key, ++found;
      }
      if (found == 1) nearest = longer, best = 0;
    }
    // Or a name other programs give the same setting ("cert", "ca", "p12").
    if (!(nearest && best <= near_bound(*nearest)))
      for (const auto& [other, meant] : kOtherNames)
        if (name == other)
          for (const SettingKey* key : known)
            if (std::string(key->name()) == meant) nearest = key, best = 0;
    if (nearest && best <= near_bound(*nearest)) {
      const std::string meant = prefix + nearest->name();
      error(
          shown, [&] { return message(Msg::kCheckUnknownNear, {{"nearest", meant}}); },
          Msg::kCheckUnknownNear);
    } else {
      warning(shown, [] { return message(Msg::kCheckUnknown); });
    }
  }
}

// A truth value never fails, but some values surely do not say what the
// operator meant: the text "false" counts as true.
void Checker::look_at_truth(const SettingKey& key) {
  looked_at_.insert(&key);
  const Json* value = settings_->field(key).written();
  if (!value || value->IsBool() || value->IsNull()) return;
  const std::string shown = shown_value(value);
  if (value->IsString()) {
    const std::string text = upper_case(strip_white_space(text_form(value)));
    if (text.empty()) return;
    if (text == "FALSE" || text == "0" || text == "NO" || text == "OFF")
      error(key, Msg::kCheckTextAsTruth, {{"value", shown}});
    else
      warning(key, Msg::kCheckTextAsTruth, {{"value", shown}});
    return;
  }
  if (value->IsNumber() && (value->GetDouble() == 0 || value->GetDouble() == 1)) return;
  warning(key, Msg::kCheckNotTruth,
          {{"value", shown}, {"meaning", truth_value(value) ? "true" : "false"}});
}

std::optional<int64_t> Checker::look_at_integer(const Field<int64_t>& field) {
  const SettingKey& key = field.key();
  looked_at_.insert(&key);
  if (!field.failed()) return *field;
  error(key, Msg::kCheckNotInteger,
        {{"value", shown_value(field.written())}, {"example", key.example()}});
  return std::nullopt;
}

std::optional<double> Checker::look_at_number(const Field<double>& field) {
  const SettingKey& key = field.key();
  looked_at_.insert(&key);
  if (!field.failed()) return *field;
  error(key, Msg::kCheckNotNumber,
        {{"value", shown_value(field.written())}, {"example", key.example()}});
  return std::nullopt;
}

void Checker::look_at_required() {
  for (const SettingKey* key : rows()) {
    if (key->need() != Need::kRequired || !reaches(*settings_, key->step()) ||
        !settings_->field(*key).missing())
      continue;
    looked_at_.insert(key);
    const std::string example = key->example() ? key->example() : "";
    switch (key->kind()) {
      case ValueKind::kTruth:
        error(*key, Msg::kCheckRequiredTruth);
        break;
      case ValueKind::kSeconds:
        error(*key, Msg::kCheckRequiredInterval, {{"example", example}});
        break;
      default:
        error(*key, key == &keys::callsign ? Msg::kCheckRequiredCallsign : Msg::kCheckRequired,
            {{"example", example}});
        break;
    }
  }
}

void Checker::look_at_objects() {
  for (const SettingKey* key : keys::all) {
    const Json* value = settings_->field(*key).written();
    if (key->kind() != ValueKind::kObject || !settings_->field(*key).given() || value->IsObject()) continue;
    if (!reads_object(*settings_, *key)) continue;
    looked_at_.insert(key);
    error(key->full_name(), [&] { return not_object_text(*key); });
  }
}

void Checker::look_at_log() {
  look_at_truth(keys::log_enabled);
  if (!*settings_->log_enabled) return;
  if (settings_->log_path.failed()) {
    error(
        keys::log_path.full_name(), [&] { return settings_->log_path.error(); },
        Msg::kLogPathNotText);
    return;
  }
  const std::string text = *settings_->log_path;
  const bool absolute = is_absolute_path(text);
  std::string full = as_the_run_takes(text);
  std::string folder = folder_of(full);
  if (folder.empty()) folder = ".";
  // The service's own folder is made by systemd (LogsDirectory=) when it
  // starts: before the first start it need not be there yet.
  const bool made_by_service = log_folder_ == LogFolder::kService && folder == working_directory_;
  if (text.empty() || (!made_by_service && !folder_writable(folder)))
    error(keys::log_path, Msg::kCheckLogFolder, {{"path", full}, {"folder", folder}});
  log_path_ = full;
  log_relative_ = !absolute;
}

void Checker::out_of_range(const SettingKey& key, Msg what, double value, double most_degrees) {
  const std::string shown = text_form(settings_->field(key).written());  // as written
  error(key, what, {{"value", shown}});
  if (std::optional<DegreesAndMinutes> read = degrees_and_minutes(value, most_degrees)) {
    warning(key, Msg::kCheckDegreesMinutes,
            {{"value", shown},
             {"degrees", std::to_string(read->degrees)},
             {"minutes", format_double(read->minutes)},
             {"decimal", format_double(read->decimal)}});
  }
}

// A GPS station: gpsd's own settings, and the position settings it leaves
// unused.
void Checker::look_at_gps() {
  gps_ = uses_gpsd(*settings_);
  if (gps_) {
    gpsd_host_ = *settings_->gpsd_host;
    if (!port_in_host(gpsd_keys::host, settings_->gpsd_host.written(), gpsd_keys::port) &&
        !is_host_name(gpsd_host_))
      error(gpsd_keys::host, Msg::kCheckGpsdHostBad,
            {{"value", shown_value(settings_->gpsd_host.written())}});
    looked_at_.insert({&gpsd_keys::host, &gpsd_keys::port, &gpsd_keys::max_error_m});
    passes(settings_->gpsd_max_error_m);
    if (const std::optional<int64_t> number = look_at_integer(settings_->gpsd_port)) {
      gpsd_port_ = std::to_string(*number);
      if (*number < 1 || *number > 65535)
        error(gpsd_keys::port, Msg::kCheckGpsdPortRange,
              {{"value", gpsd_port_}, {"example", gpsd_keys::port.example()}});
    }
  }

  if (*settings_->smart_beaconing_written) {
    for (const SettingKey* member : keys::smart_beaconing.members()) looked_at_.insert(member);
    // The run reads the rule only where it decides: a periodic GPS run.
    if (!reaches(*settings_, RunStep::kSmartBeaconing)) return;
    if (passes(settings_->smart_beaconing)) smart_ = *settings_->smart_beaconing;
    if (smart_ && smart_->fast_rate_seconds < kShortestPeriod)
      warning(smart_beaconing_keys::fast_rate_seconds, Msg::kCheckSmartFastRate,
              {{"value", format_number(smart_->fast_rate_seconds)}});
    if (smart_ && smart_->min_turn_seconds < kShortestTurnTime)
      warning(smart_beaconing_keys::min_turn_seconds, Msg::kCheckSmartTurnTime,
              {{"value", format_number(smart_->min_turn_seconds)}});
  }
}

void Checker::look_at_position() {
  look_at_gps();
  if (gps_ || settings_->simulate_track.missing()) return;
  look_at_truth(keys::simulate_track);
  simulate_ = *settings_->simulate_track;
  if (simulate_) look_at_integer(settings_->track_steps);

  // The pair is looked at by the rules below, given or not.
  looked_at_.insert({&keys::latitude_override, &keys::longitude_override});
  if (uses_override_pair(*settings_)) {
    std::optional<double> lat = look_at_number(settings_->latitude_override);
    std::optional<double> lon = look_at_number(settings_->longitude_override);
    if (lat && !on_the_globe(*lat, 90)) {
      out_of_range(keys::latitude_override, Msg::kCheckLatitudeRange, *lat, 90);
      lat.reset();
    }
    if (lon && !on_the_globe(*lon, 180)) {
      out_of_range(keys::longitude_override, Msg::kCheckLongitudeRange, *lon, 180);
      lon.reset();
    }
    if (lat && lon) fixed_ = Position{*lat, *lon};
  } else if (!settings_->address->empty()) {
    lookup_ = looks_up_address(*settings_);
    look_at_cached_answer();
  }
}

void Checker::look_at_schedule() {
  if (settings_->interval_enabled.missing()) return;
  look_at_truth(keys::interval_enabled);
  periodic_ = *settings_->interval_enabled;
  if (!*periodic_) return;
  if (!needs_interval(*settings_)) return;  // SmartBeaconing decides
  if (settings_->interval_seconds.missing()) return;
  const Json* interval = settings_->interval_seconds.written();
  looked_at_.insert(&keys::interval_seconds);
  if (settings_->interval_seconds.failed()) {
    error(keys::interval_seconds, Msg::kCheckIntervalBad,
          {{"value", shown_value(interval)}, {"example", keys::interval_seconds.example()}});
    return;
  }
  period_ = *settings_->interval_seconds;
}

void Checker::look_at_packet() {
  texts_.symbol_table = settings_->symbol_table.text();
  const std::string& table = texts_.symbol_table;
  if (table.size() != 1 ||
      !(table[0] == '/' || table[0] == '\\' || (table[0] >= '0' && table[0] <= '9') ||
        (table[0] >= 'A' && table[0] <= 'Z'))) {
    error(keys::symbol_table, Msg::kCheckSymbolTable,
          {{"value", shown_value(settings_->symbol_table.written())}});
    packet_ok_ = false;
  }

  texts_.symbol = settings_->symbol.text();
  const std::string& symbol = texts_.symbol;
  const std::string shown_symbol = shown_value(settings_->symbol.written());
  if (symbol.empty() || !is_printable_ascii(static_cast<unsigned char>(symbol[0]))) {
    error(keys::symbol, Msg::kCheckSymbolBad, {{"value", shown_symbol}});
    packet_ok_ = false;
  } else if (symbol[0] == '|' || symbol[0] == '~') {
    // Reserved (TNC stream switches): the most used map drops the packet.
    error(keys::symbol, Msg::kCheckSymbolReserved, {{"value", shown_symbol}});
    packet_ok_ = false;
  } else if (symbol.size() > 1) {
    // A longer text may carry a data extension on purpose.
    warning(keys::symbol, Msg::kCheckSymbolLong, {{"value", shown_symbol}});
  }

  looked_at_.insert({&keys::position_ambiguity, &keys::position_format});
  if (passes(settings_->position_ambiguity))
    form_.ambiguity = *settings_->position_ambiguity;
  else
    packet_ok_ = false;
  if (passes(settings_->position_format))
    form_.compressed = *settings_->position_format;
  else
    packet_ok_ = false;
  look_at_truth(keys::position_dao);
  form_.dao = *settings_->position_dao && !form_.compressed;
  look_at_phg();
  look_at_status();

  texts_.comment = *settings_->comment;
  if (characters(texts_.comment) > kLongestComment)
    warning(keys::comment, Msg::kCheckCommentLong,
            {{"length", std::to_string(characters(texts_.comment))}});
  if (holds_other_than_ascii(texts_.comment)) warning(keys::comment, Msg::kCheckCommentNotAscii);
  const std::string after = " " + texts_.comment;
  if (!texts_.comment.empty() && reads_as_course_speed(after))
    warning(keys::comment, Msg::kCheckCommentCourseSpeed,
            {{"figures", after.substr(0, 7)}, {"comment", texts_.comment}});
  if (const std::string feet = altitude_in(texts_.comment); !feet.empty())
    warning(keys::comment, Msg::kCheckCommentAltitude, {{"feet", feet}});

  if (settings_->callsign.missing())
    packet_ok_ = false;
  else
    texts_.callsign = settings_->callsign.text();
  texts_.passcode = settings_->passcode.text();
  // A fixed station's every packet is the one at its position: judged as
  // that packet, whose DAO may fall away. Elsewhere a GPS fix's course,
  // speed and altitude, PHG or DAO may follow the symbol code.
  std::optional<std::vector<LineBreakProblem>> problems;
  if (fixed_ && !simulate_ && !gps_) {
    try {
      problems = report_line_problems(*settings_, *fixed_);
    } catch (const Error&) {
      // A setting the packet cannot be built from, told in its place.
    }
  }
  if (!problems) problems = line_break_problems(*settings_, figures_may_follow_symbol(*settings_));
  for (const LineBreakProblem& problem : *problems) {
    // The finding names the key already: its own words, without it.
    error(*problem.key,
          problem.what == Msg::kSettingHasNul ? Msg::kCheckHasNul : Msg::kCheckHasLineBreak);
    packet_ok_ = false;
  }
}

// PHG's figures go out as the nearest codes: the summary shows what goes
// out, and a warning each figure that the code changes.
void Checker::look_at_phg() {
  const Json* object = settings_->phg.written();
  if (!object || !object->IsObject() || !reaches(*settings_, keys::phg.step())) return;
  for (const SettingKey* member : keys::phg.members()) looked_at_.insert(member);
  for (const SettingKey* member : keys::phg.members())
    if (settings_->field(*member).missing()) {  // told as required
      packet_ok_ = false;
      return;
    }
  std::optional<Phg> phg;
  if (passes(settings_->phg)) phg = *settings_->phg;
  if (!phg) {
    packet_ok_ = false;
    return;
  }
  phg_read_ = true;
  if (form_.compressed) return;  // told by the packet form's rule
  form_.phg = phg;
  auto shown = [&](const Field<double>& field, double sent, const std::string& unit) {
    if (*field != sent)
      warning(field.key(), Msg::kCheckPhgRounded,
              {{"value", format_number(*field) + unit}, {"sent", format_number(sent) + unit}});
    return format_number(sent);
  };
  phg_ = PhgSummary{phg_extension(*phg), shown(settings_->phg_power_w, phg->watts(), " W"),
                    shown(settings_->phg_height_ft, phg->feet(), " ft"),
                    shown(settings_->phg_gain_db, phg->gain, " dB"), settings_->phg_direction.text()};
}

// A status report's text: a comment's rules, with the status's own length
// and the timestamp decoders would read at its start.
void Checker::look_at_status() {
  if (settings_->status->empty()) return;
  status_ = *settings_->status;
  constexpr size_t kLongestStatus = 62;
  if (characters(status_) > kLongestStatus)
    warning(keys::status, Msg::kCheckStatusLong,
            {{"length", std::to_string(characters(status_))}});
  if (holds_other_than_ascii(status_)) warning(keys::status, Msg::kCheckStatusNotAscii);
  if (status_.size() >= 7 && status_[6] == 'z' &&
      std::all_of(status_.begin(), status_.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }))
    warning(keys::status, Msg::kCheckStatusTimestamp, {{"figures", status_.substr(0, 7)}});
}

void Checker::look_at_upload() {
  look_at_truth(keys::upload_to_aprs_is);
  uploading_ = *settings_->upload_to_aprs_is;
  if (!uploading_) return;

  const std::string server = settings_->server.text();
  if (!port_in_host(keys::server, settings_->server.written(), keys::tcp_port) &&
      !is_host_name(server))
    error(
        keys::server, Msg::kCheckServerBad,
        {{"value", shown_value(settings_->server.written())}, {"example", keys::server.example()}});
  port_ = look_at_integer(settings_->tcp_port);
  if (port_ && (*port_ < 1 || *port_ > 65535)) {
    error(keys::tcp_port, Msg::kCheckPortRange,
          {{"value", std::to_string(*port_)}, {"example", keys::tcp_port.example()}});
    port_.reset();
  }
  // aprsc's two well-known client ports, each given to the other kind of login.
  if (port_ && settings_->tcp_port.given()) {
    const bool tls = over_tls(*settings_);
    const MessageArgs ports = {{"value", std::to_string(*port_)},
                               {"plain_port", std::to_string(Settings::kPlainPort)},
                               {"tls_port", std::to_string(Settings::kTlsPort)}};
    if (tls && *port_ == Settings::kPlainPort)
      warning(keys::tcp_port, Msg::kCheckPlainPortWithTls, ports);
    if (!tls && *port_ == Settings::kTlsPort)
      warning(keys::tcp_port, Msg::kCheckTlsPortWithoutTls, ports);
  }

  // Whether the passcode fits the callsign is asked only of a callsign of
  // the right form, which findings can then show as it is; a passcode that
  // cannot be right for any callsign is told at once beside the callsign's
  // own findings, so that one check shows both.
  const std::string& callsign = texts_.callsign;
  const std::string shown_callsign = shown_value(settings_->callsign.written());
  if (!callsign.empty() && is_placeholder_callsign(callsign)) {
    error(keys::callsign, Msg::kCheckCallsignPlaceholder, {{"value", shown_callsign}});
  } else if (!callsign.empty() && !is_aprs_is_callsign(callsign)) {
    error(keys::callsign, Msg::kCheckCallsignForm, {{"value", shown_callsign}});
  } else if (!callsign.empty()) {
    callsign_usable_ = true;
    if (upper_case(callsign) != callsign) {
      warning(keys::callsign, Msg::kCheckCallsignLowerCase, {{"value", callsign}});
    }
  }
  // The passcode is a secret: findings name it, never show it.
  const std::string passcode = strip_white_space(texts_.passcode);
  const bool digits =
      !passcode.empty() && passcode.size() <= 5 &&
      std::all_of(passcode.begin(), passcode.end(), [](char c) { return c >= '0' && c <= '9'; });
  look_at_tls();
  if (logs_in_by_certificate(*settings_)) {
    if (!settings_->passcode.absent()) warning(keys::passcode, Msg::kCheckPasscodeNotSent);
  } else if (!settings_->passcode.given() || settings_->passcode.absent() || passcode.empty())
    error(keys::passcode, Msg::kCheckPasscodeMissing, {{"callsign", callsign}});
  else if (passcode == "-1")
    error(keys::passcode, Msg::kCheckPasscodeReceiveOnly, {{"callsign", callsign}});
  else if (!digits)
    error(keys::passcode, Msg::kCheckPasscodeNotNumber);
  else
    passcode_ = std::stoi(passcode);

  // "required" is the one text confirm_delivery takes as more than true.
  confirm_ = confirm_mode(*settings_);
  if (confirm_ == ConfirmMode::kRequired)
    looked_at_.insert(&keys::confirm_delivery);
  else
    look_at_truth(keys::confirm_delivery);
}

void Checker::rule_position_given() {
  if (gps_ || settings_->simulate_track.missing() || uses_override_pair(*settings_)) return;
  const bool has_latitude = settings_->latitude_override.given();
  if (has_latitude != settings_->longitude_override.given()) {
    const SettingKey& given = has_latitude ? keys::latitude_override : keys::longitude_override;
    const SettingKey& missing = has_latitude ? keys::longitude_override : keys::latitude_override;
    error(given, Msg::kCheckHalfOverride, {{"given", given.name()}, {"missing", missing.name()}});
  }
  if (settings_->address->empty()) error(keys::address, Msg::kCheckNoPosition);
}

void Checker::rule_track_target() {
  if (!simulate_) return;
  if (!looks_up_track_target(*settings_)) {
    error(keys::track_target_address, Msg::kCheckNoTrackTarget);
    return;
  }
  // A target the geocoding cache keeps as not found is not looked up again:
  // the track stands at its start, as it does without a target.
  const std::string& target = *settings_->track_target_address;
  const std::optional<CachedAnswer> kept = kept_answer(target);
  if (kept && !kept->position) {
    error(keys::track_target_address, Msg::kCheckCachedTargetNotFound,
          {{"address", target},
           {"time", kept->time},
           {"cache", as_the_run_takes(*settings_->geocode_cache)}});
    target_not_found_ = true;
  }
}

void Checker::rule_smart_without_gpsd() {
  if (*settings_->smart_beaconing_written && !gps_)
    warning(keys::smart_beaconing, Msg::kCheckSmartWithoutGpsd);
}

// A truth value of false asks for nothing.
void Checker::rule_unused_with_gpsd() {
  if (!gps_) return;
  for (const SettingKey* key : keys::all) {
    const Json* given = settings_->field(*key).in_file();
    if (unused_with_gpsd(*settings_, *key) &&
        (key->kind() == ValueKind::kTruth ? truth_value(given) : given && !given->IsNull()))
      warning(*key, key == &keys::phg ? Msg::kCheckPhgWithGpsd : Msg::kCheckNotUsedWithGpsd);
  }
}

void Checker::rule_interval_for_station() {
  if (!period_) return;
  const bool moving = simulate_ || gps_;
  const std::string seconds = text_form(settings_->interval_seconds.written());
  if (!moving && *period_ < kShortestPeriod && reaches(*settings_, RunStep::kUpload))
    error(keys::interval_seconds, Msg::kCheckIntervalTooOften, {{"seconds", seconds}});
  else if (!moving && *period_ < kFixedStationShortestPeriod)
    warning(keys::interval_seconds, Msg::kCheckIntervalShort, {{"seconds", seconds}});
  else if (moving && *period_ < kShortestPeriod)
    warning(keys::interval_seconds, Msg::kCheckIntervalMobile, {{"seconds", seconds}});
}

// A parked car beacons at the slow rate: a fixed station's rules hold.
void Checker::rule_slow_rate_for_station() {
  if (!smart_ || !reaches(*settings_, RunStep::kSmartBeaconing)) return;
  if (smart_->slow_rate_seconds < kShortestPeriod && reaches(*settings_, RunStep::kUpload))
    error(smart_beaconing_keys::slow_rate_seconds, Msg::kCheckSmartSlowRateTooOften,
          {{"value", format_number(smart_->slow_rate_seconds)}});
  else if (smart_->slow_rate_seconds < kFixedStationShortestPeriod)
    warning(smart_beaconing_keys::slow_rate_seconds, Msg::kCheckSmartSlowRateShort,
            {{"value", format_number(smart_->slow_rate_seconds)}});
}

// A first-timer who edits only the callsign and the passcode.
void Checker::rule_example_position() {
  if (fixed_ && reaches(*settings_, RunStep::kUpload) &&
      fixed_->latitude == decimal_from_text(keys::latitude_override.example()) &&
      fixed_->longitude == decimal_from_text(keys::longitude_override.example()))
    warning(keys::latitude_override, Msg::kCheckExamplePosition,
            {{"position", format_pair(*fixed_)}});
}

void Checker::rule_packet_form() {
  if (*settings_->position_dao && form_.compressed)
    warning(keys::position_dao, Msg::kCheckDaoCompressed);
  if (std::optional<Msg> conflict = form_conflict(form_.ambiguity, form_.compressed, form_.dao)) {
    error(keys::position_ambiguity, *conflict);
    packet_ok_ = false;
  }
  if (form_.compressed && phg_read_) warning(keys::phg, Msg::kCheckPhgCompressed);
}

// A position with the weather symbol is read as a weather report, whose
// data would have to follow the symbol at once: the space before our
// comment keeps the decoders from reading any comment as weather data, and
// they drop it.
void Checker::rule_weather_symbol() {
  if (texts_.symbol == "_" && !texts_.comment.empty())
    warning(keys::symbol, Msg::kCheckSymbolWeather, {{"comment", texts_.comment}});
}

void Checker::rule_passcode_fits_callsign() {
  if (uploading_ && passcode_ && callsign_usable_ && *passcode_ != aprs_is_passcode(texts_.callsign))
    error(keys::passcode, Msg::kCheckPasscodeWrong, {{"callsign", texts_.callsign}});
}

// The TLS files, read offline as a connection reads them: the CA file,
// and the client certificate with what the server holds it to.
void Checker::look_at_tls() {
  if (!settings_->aprs_is_tls.given() || settings_->aprs_is_tls.failed() ||
      !*settings_->aprs_is_tls)
    return;
  namespace tls = aprs_is_tls_keys;
  for (const SettingKey* member : keys::aprs_is_tls.members())
    if (!passes(settings_->field(*member))) return;
  // A shell's "~" means nothing to the program: the path would name a
  // folder called "~" beside the settings.
  bool home_written = false;
  for (const Field<std::string>* path :
       {&settings_->tls_ca_file, &settings_->tls_certificate, &settings_->tls_key}) {
    if (!path->given() || path->failed() || path->get().rfind('~', 0) != 0) continue;
    error(path->key(), Msg::kCheckTlsPathHome, {{"value", path->get()}});
    home_written = true;
  }
  if (home_written) return;
  // Relative paths were taken from the settings' folder as the run takes them.
  const TlsOptions options = **settings_->aprs_is_tls;
  tls_ = options;
  // A file that cannot serve is told in the run's words, read again in
  // each language asked.
  auto reads = [&](const std::function<void()>& read) {
    try {
      read();
      return true;
    } catch (const TlsFilesRefused& e) {
      error(
          tls_file_key(e.file).full_name(),
          [&] {
            try {
              read();
            } catch (const Error& again) {
              return std::string(again.what());
            }
            return std::string();
          },
          Msg::kTlsFileUnreadable);
    } catch (const LibraryUnavailable& e) {
      const std::string text = e.what();
      error(keys::aprs_is_tls.full_name(), [text] { return text; });
    }
    return false;
  };
  if (!reads([&] { read_ca_file(options); })) return;
  if (options.certificate.empty()) {
    // Without a certificate the login is by passcode: these go unused.
    if (settings_->tls_key.given())
      warning(tls::key, Msg::kCheckTlsUnusedWithoutCertificate);
    if (settings_->tls_password.given())
      warning(tls::password, Msg::kCheckTlsUnusedWithoutCertificate);
    return;
  }
  if (!reads([&] { certificate_ = read_client_certificate(options); })) return;
  // The server matches the certificate's callsign with the login's up to
  // its "-", case ignored; a certificate's SSID matches nothing.
  const ClientCertificate& c = *certificate_;
  const std::string base = upper_case(texts_.callsign.substr(0, texts_.callsign.find('-')));
  if (c.callsign.empty())
    error(tls::certificate, Msg::kCheckCertificateNoCallsign,
          {{"path", options.certificate}, {"subject", c.subject}});
  else if (c.callsign.find('-') != std::string::npos)
    error(tls::certificate, Msg::kCheckCertificateSsid, {{"certificate", c.callsign}});
  else if (!texts_.callsign.empty() && upper_case(c.callsign) != base)
    error(tls::certificate, Msg::kCheckCertificateCallsign,
          {{"certificate", c.callsign}, {"callsign", texts_.callsign}});
  constexpr int64_t kDay = 24 * 60 * 60;
  // A clock far off makes a good certificate look expired or not yet
  // valid: the clock's time stands beside the certificate's dates.
  const MessageArgs dates = {{"from", c.not_before}, {"date", c.not_after}, {"now", c.now}};
  if (c.seconds_to_start > 0)
    error(tls::certificate, Msg::kCheckCertificateNotYetValid, dates);
  else if (c.seconds_left <= 0)
    error(tls::certificate, Msg::kCheckCertificateExpired, dates);
  else if (c.seconds_left < 30 * kDay)
    warning(tls::certificate, Msg::kCheckCertificateExpiresSoon,
            {{"date", c.not_after}, {"days", std::to_string(c.seconds_left / kDay)}});
  if (!c.missing_issuer.empty())
    warning(tls::certificate, Msg::kCheckCertificateChain, {{"issuer", c.missing_issuer}});
  // As ssh holds its keys: a key that anyone may read is no longer the
  // station's alone.
  const bool key_apart = !options.key.empty();
  const std::string& key_file = key_apart ? options.key : options.certificate;
  if (readable_by_everyone(key_file))
    warning(key_apart ? tls::key : tls::certificate, kReadableByEveryoneAdvice,
            {{"path", key_file}});
}

// What a run would do, as far as it can be told without the network.
void Checker::summarise() {
  if (gps_) {
    add([&] {
      return message(Msg::kCheckPositionGpsd, {{"host", gpsd_host_}, {"port", gpsd_port_}});
    });
  } else if (simulate_) {
    const std::string start =
        fixed_ ? format_pair(*fixed_) : settings_->address.text();
    const std::string target = *settings_->track_target_address;
    const std::string steps = settings_->track_steps.text();
    add([&] {
      if (!looks_up_track_target(*settings_) || target_not_found_)
        return message(Msg::kCheckPositionTrackStill, {{"start", start}});
      return message(Msg::kCheckPositionTrack,
                     {{"start", start}, {"target", target}, {"steps", steps}});
    });
  } else if (lookup_) {
    const std::string address = settings_->address.text();
    if (cached_ && cached_->position) {
      const std::string position = format_pair(*cached_->position);
      add([&] {
        return message(Msg::kCheckPositionCached,
                       {{"address", address}, {"time", cached_->time}, {"position", position}});
      });
    } else {
      add([&] { return message(Msg::kCheckPositionAddress, {{"address", address}}); });
    }
  }
  if (fixed_ && !simulate_ && !gps_) {
    const std::string decimal =
        format_double(fixed_->latitude) + ", " + format_double(fixed_->longitude);
    const std::string read = degrees_and_minutes_text(*fixed_);
    add([&] {
      return message(Msg::kCheckPositionFixed, {{"decimal", decimal}, {"degrees_minutes", read}});
    });
  }
  if (fixed_ && packet_ok_ && !gps_) {
    // The first report of a track is at its start too.
    // The dry run's own line.
    std::string packet;
    try {
      packet = report_line(*settings_, *fixed_);
    } catch (const Error&) {
      // Told among the findings already.
    }
    if (!packet.empty())
      add([&] { return message(Msg::kCheckPacket, {{"packet", one_line(packet)}}); });
  }
  if (phg_)
    add([&] {
      return message(Msg::kCheckPhg, {{"code", phg_->code},
                                      {"watts", phg_->watts},
                                      {"feet", phg_->feet},
                                      {"gain", phg_->gain},
                                      {"direction", phg_->direction}});
    });
  if (!status_.empty()) {
    const bool every_report = periodic_ && *periodic_;
    add([&] {
      return message(every_report ? Msg::kCheckStatus : Msg::kCheckStatusOnce,
                     {{"text", one_line(status_)}});
    });
  }
  if (uploading_) {
    const std::string server = settings_->server.text();
    const std::string port =
        port_ ? std::to_string(*port_) : settings_->tcp_port.text();
    add([&] {
      if (!tls_) return message(Msg::kCheckUploadTo, {{"server", server}, {"port", port}});
      const std::string ca = tls_->ca_file.empty() ? message(Msg::kTlsSystemRoots) : tls_->ca_file;
      if (tls_->certificate.empty())
        return message(Msg::kCheckUploadTls, {{"server", server}, {"port", port}, {"ca", ca}});
      // Who the certificate logs in, only where the server would take it.
      namespace tls = aprs_is_tls_keys;
      const bool fit = certificate_ && !told_.count(tls::certificate.full_name()) &&
                       !told_.count(tls::key.full_name()) && !told_.count(tls::password.full_name());
      if (!fit)
        return message(Msg::kCheckUploadTlsCertificateUnfit,
                       {{"server", server}, {"port", port}, {"ca", ca}});
      return message(Msg::kCheckUploadTlsCertificate, {{"server", server},
                                                       {"port", port},
                                                       {"ca", ca},
                                                       {"callsign", texts_.callsign},
                                                       {"date", certificate_->not_after}});
    });
    if (confirm_ != ConfirmMode::kOff) {
      const std::string name = receive_only_login_name(texts_.callsign);
      add([&] {
        Msg what = Msg::kCheckConfirmWarning;
        switch (unconfirmed_report(*settings_)) {
          case UnconfirmedReport::kWarning:
            break;
          case UnconfirmedReport::kFailsTheReport:
            what = Msg::kCheckConfirmRequired;
            break;
          case UnconfirmedReport::kLoggedAsFailed:
            what = Msg::kCheckConfirmRequiredGoesOn;
            break;
        }
        return message(what, {{"seconds", std::to_string(kConfirmSeconds)}, {"name", name}});
      });
    }
  } else {
    add([] { return message(Msg::kCheckDryRun); });
  }
  if (reaches(*settings_, RunStep::kSmartBeaconing) && smart_) {
    add([&] {
      return message(Msg::kCheckSmartBeaconing,
                     {{"slow", format_number(smart_->slow_rate_seconds)},
                      {"slow_speed", format_number(smart_->slow_speed_kmh)},
                      {"fast", format_number(smart_->fast_rate_seconds)},
                      {"fast_speed", format_number(smart_->fast_speed_kmh)}});
    });
    if (smart_->track_error_m) {
      const std::string metres = format_number(*smart_->track_error_m);
      add([&] { return message(Msg::kCheckDrawnTrack, {{"metres", metres}}); });
    }
  } else if (periodic_ && *periodic_ && period_) {
    const std::string seconds = settings_->interval_seconds.text();
    add([&] { return message(Msg::kCheckPeriodic, {{"seconds", seconds}}); });
  } else if (periodic_ && !*periodic_) {
    add([] { return message(Msg::kCheckOneShot); });
  }
  if (log_path_.empty())
    add([] { return message(Msg::kCheckLogOff); });
  else
    add([&] {
      Msg what = Msg::kCheckLogTo;
      if (log_relative_ && log_folder_ == LogFolder::kNamedFile) what = Msg::kCheckLogToStartedIn;
      if (log_relative_ && log_folder_ == LogFolder::kService) what = Msg::kCheckLogToService;
      return message(what, {{"path", log_path_}});
    });
  if (language_) {
    const LanguageChoice& choice = *language_;
    add([&] {
      switch (choice.why) {
        case LanguageChoice::Why::kSetting:
          return message(Msg::kCheckLanguageSetting);
        case LanguageChoice::Why::kLocale:
          return message(Msg::kCheckLanguageLocale, {{"locale", choice.locale}});
        case LanguageChoice::Why::kDefault:
          break;
      }
      return message(Msg::kCheckLanguageDefault);
    });
  }
}

}  // namespace

CheckReport check_settings(const std::string& config_path, const std::string& working_directory,
                           LogFolder log_folder, bool keep_language) {
  return Checker(config_path, working_directory, log_folder, keep_language).run();
}

std::string service_working_directory(const std::string& config_path) {
  static const char kSettings[] = "/etc/stellmark/";
  static const char kLogs[] = "/var/log/stellmark";
  if (config_path == "/usr/lib/stellmark/config.json") return kLogs;
  if (config_path.rfind(kSettings, 0) != 0) return "";
  const std::string name = config_path.substr(sizeof kSettings - 1);
  const size_t dot = name.size() > 5 ? name.size() - 5 : std::string::npos;
  if (dot == std::string::npos || name.compare(dot, 5, ".json") != 0 ||
      name.find('/') != std::string::npos)
    return "";
  const std::string instance = name.substr(0, dot);
  return instance == "config" ? kLogs : std::string(kLogs) + "/" + instance;
}

int run_check(const std::string& config_path, bool named_file) {
  const std::string service_folder = service_working_directory(config_path);
  const CheckReport report =
      service_folder.empty()
          ? check_settings(config_path, working_directory(),
                           named_file ? LogFolder::kNamedFile : LogFolder::kHere, true)
          : check_settings(config_path, service_folder, LogFolder::kService, true);
  for (const std::string& line : report.lines) print_line(line);
  return report.errors == 0 ? 0 : 1;
}

}  // namespace stellmark
