// The one catalogue of what the program says: an entry per message, a column
// per language (messages.cpp). Code names the entry, never the text:
//   message(Msg::uploaded, {{"packet", packet}})
// Placeholders are written {name} in every column, so a translation may put
// them in another order. A third language is one more column and one more
// Language value.
//
// The language is chosen once per process, right after config.json is read,
// and never changes afterwards. It is process-wide rather than passed along
// because some messages are made where no settings exist (opening the log
// file, reading the settings themselves). Until it is chosen every message
// is given in all languages, one line each: nothing is known of the
// operator's choice before the settings are read.
#ifndef STELLMARK_MESSAGES_H_
#define STELLMARK_MESSAGES_H_

#include <initializer_list>
#include <functional>
#include <string>
#include <utility>

namespace stellmark {

enum class Language { zh, en, kCount };

enum class Msg {
  // Start-up and the driver.
  unknown_arguments,
  program_folder,
  settings_file_used,
  setting_missing,
  interval_not_positive,
  shutting_down,
  language_invalid,
  // Reading config.json.
  settings_open_failed,
  settings_read_failed,
  settings_bom,
  settings_not_json,
  settings_not_object,
  program_folder_unknown,
  // Taking values.
  not_an_integer,
  integer_out_of_range,
  not_a_number,
  setting_refused,
  log_path_not_text,
  // The platform.
  interrupt_handler_failed,
  local_time_failed,
  log_open_failed,
  log_write_failed,
  port_out_of_range,
  connect_failed,
  connect_failed_several,
  lookup_failed,
  libcurl_load_failed,
  libcurl_start_failed,
  libcurl_start_failed_plain,
  answer_too_large,
  // The packet and the upload.
  latitude_not_finite,
  longitude_not_finite,
  setting_has_line_break,
  setting_has_nul,
  login_unverified,
  packet_built,
  dry_run,
  connecting,
  server_greeting,
  no_login_answer,
  server_answer,
  upload_done,
  uploaded,
  upload_failed,
  ambiguity_out_of_range,
  position_format_bad,
  ambiguity_with_compressed,
  ambiguity_with_dao,
  phg_power_bad,
  phg_height_bad,
  phg_gain_bad,
  phg_direction_bad,
  setting_not_positive,
  smart_beaconing_speeds,
  gpsd_unreachable,
  gpsd_closed,
  nothing_received,
  file_write_failed,
  geocode_cache_not_saved,
  watch_uploaded,
  watch_next_report,
  watch_gpsd_connecting,
  watch_gpsd_waiting,
  status_uploaded,
  status_printed,
  status_retrying,
  status_gpsd_connecting,
  status_waiting_fix,
  status_gpsd_unreachable,
  gpsd_connected,
  gps_report_start,
  gps_report_rate,
  gps_report_corner,
  gps_report_stop,
  gps_report_fix_back,
  gps_fix,
  gps_fix_lost,
  gps_fix_poor,
  gps_fix_good_again,
  gps_fix_good_again_unknown,
  connection_closed,
  session_up,
  session_back,
  session_lost,
  session_unreachable,
  report_not_sent,
  delivery_confirmed,
  delivery_not_seen,
  delivery_unchecked,
  report_unconfirmed_failed,
  status_report_unconfirmed,
  // Position sources.
  using_override,
  no_address,
  address_not_found,
  address_found,
  geocode_failed,
  nominatim_unavailable,
  nominatim_timed_out,
  nominatim_failed,
  nominatim_bad_answer,
  answer_lacks,
  answer_not_decimal,
  answer_not_json,
  answer_not_array,
  answer_first_not_object,
  answer_off_the_globe,
  track_point,
  no_track_target,
  track_target_not_found,
  // The settings check (--check).
  check_settings_file,
  check_error,
  check_warning,
  check_not_json,
  check_trailing_comma,
  json_line_break_in_text,
  json_tab_in_text,
  check_not_object,
  check_unknown_near,
  check_unknown,
  check_duplicate,
  check_required_truth,
  check_required_interval,
  check_required_callsign,
  check_required,
  check_no_position,
  check_no_track_target,
  check_half_override,
  check_text_as_truth,
  check_not_truth,
  check_not_integer,
  check_not_number,
  check_interval_bad,
  check_latitude_range,
  check_longitude_range,
  check_degrees_minutes,
  check_symbol_table,
  check_symbol_bad,
  check_symbol_long,
  check_symbol_reserved,
  check_symbol_weather,
  check_comment_long,
  check_comment_not_ascii,
  check_comment_course_speed,
  check_comment_altitude,
  check_callsign_form,
  check_callsign_lower_case,
  check_callsign_placeholder,
  check_passcode_receive_only,
  check_passcode_wrong,
  check_has_line_break,
  check_has_nul,
  check_passcode_missing,
  check_passcode_not_number,
  check_server_bad,
  check_port_in_host,
  check_gpsd_host_bad,
  check_gpsd_port_range,
  check_port_range,
  check_interval_short,
  check_interval_too_often,
  check_interval_mobile,
  check_smart_fast_rate,
  check_smart_slow_rate_too_often,
  check_smart_slow_rate_short,
  check_smart_turn_time,
  check_example_position,
  check_position_fixed,
  check_language_setting,
  check_language_locale,
  check_language_default,
  check_cached_not_found,
  check_position_cached,
  check_log_folder,
  check_packet,
  check_position_address,
  check_position_track,
  check_position_track_still,
  check_upload_to,
  check_confirm_warning,
  check_confirm_required,
  check_confirm_required_goes_on,
  check_dry_run,
  check_one_shot,
  check_periodic,
  check_log_to,
  check_log_off,
  check_log_to_started_in,
  check_log_to_service,
  check_gpsd_not_object,
  check_not_used_with_gpsd,
  check_smart_without_gpsd,
  check_smart_not_object,
  check_setting_not_object,
  check_phg,
  check_phg_rounded,
  check_phg_with_gpsd,
  check_phg_compressed,
  check_dao_compressed,
  check_status,
  check_status_once,
  check_status_long,
  check_status_not_ascii,
  check_status_timestamp,
  check_position_gpsd,
  check_smart_beaconing,
  check_ok,
  check_one_error,
  check_errors,
  kCount
};

using MessageArgs = std::initializer_list<std::pair<const char*, std::string>>;

// Chooses the language of every message from now on.
void set_language(Language language);

// True once a language is chosen.
bool language_chosen();

// The language chosen; Chinese before a choice.
Language chosen_language();

// Back to the state before any choice: every message in every language.
// For tests, which choose a language per case.
void forget_language();

// The entry in the chosen language with each {name} replaced by its value;
// before a language is chosen, the entry in every language, one per line.
// A placeholder without a value stays as written.
std::string message(Msg id, MessageArgs args = {});

// |say| in the chosen language or, before a choice, once in each language,
// one per line: for a message built from others.
std::string in_each_language(const std::function<std::string()>& say);

// The raw text of an entry in one language, placeholders unfilled.
const char* message_text(Msg id, Language language);

// The placeholders of an entry that a language may leave out, separated by
// spaces: where one language adds context (a host and port) to words that
// another gives as the system said them.
const char* message_optional_placeholders(Msg id);

}  // namespace stellmark

#endif  // STELLMARK_MESSAGES_H_
