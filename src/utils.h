// Diagnostics shared by every module (the log function and debug lines), and
// the encoding of a position into the APRS position field.
#ifndef STELLMARK_UTILS_H_
#define STELLMARK_UTILS_H_

#include <functional>
#include <optional>
#include <string>

#include "position.h"
#include "settings.h"

namespace stellmark {

// A log function. Holds whether logging is on and the log path as they were
// when it was made; each call opens the file, appends one line and closes it.
class Logger {
 public:
  Logger(bool enabled, std::optional<std::string> path, std::string bad_path_error);

  // Appends "[YYYY-MM-DD HH:MM:SS] {message}" while logging is on. Never
  // fails: a write that fails prints "[LOG ERROR] {error}" on standard output.
  void operator()(const std::string& message) const;

 private:
  bool enabled_;
  std::optional<std::string> path_;  // unset when log_path is not a text
  std::string bad_path_error_;
};

// Reads log_enabled (default false) and log_path (default "aprs_log.txt").
// Does no input or output.
Logger create_logger(const Config& config);

// Writes "[DEBUG] {message}" on standard output while debug_mode is on;
// debug_mode is looked up at every call.
void debug_print(const Config& config, const std::string& message);

// The same with the message made by |message()| only when it is printed:
// for messages that format numbers, which costs every run that does not
// print them.
void debug_print(const Config& config, const std::function<std::string()>& message);

// Writes |text| and a line end on standard output and flushes, so a line
// shows at once even when output goes to a pipe or a file.
void print_line(const std::string& text);

// "(latitude, longitude)", each in the text form of doubles.
std::string format_pair(const Position& position);

// The APRS latitude field "DDMM.HHN" / longitude field "DDDMM.HHE": whole
// degrees zero-padded (2 / 3 digits at least), whole minutes, hundredths of a
// minute rounded half to even, carried so minutes never read 60 nor
// hundredths 100. No range check. Throws Error for NaN or an infinity.
std::string degrees_to_aprs_lat(double latitude);
std::string degrees_to_aprs_lon(double longitude);

// The field with its last |digits| digits (0 to 4; more count as 4) written
// as spaces, as APRS position ambiguity does: "4851.50N" with 2 gives
// "4851.  N", with 4 "48  .  N".
std::string with_ambiguity(std::string field, int digits);

// The course/speed data extension "ccc/sss": the course rounded to whole
// degrees, 001 to 360 (north is 360), and the speed in whole knots (at most
// 999). Empty unless both are known.
std::string course_speed_extension(const std::optional<double>& course,
                                   const std::optional<double>& speed_knots);

// "/A=aaaaaa", the altitude in whole feet, six digits; below sea level
// "/A=-aaaaa", as decoders read it. Empty when the altitude is unknown.
std::string altitude_extension(const std::optional<double>& altitude_metres);

// "!" latitude-field symbol_table longitude-field symbol.
std::string format_aprs_position(double latitude, double longitude, const std::string& symbol_table,
                                 const std::string& symbol);

}  // namespace stellmark

#endif  // STELLMARK_UTILS_H_
