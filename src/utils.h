// Diagnostics shared by every module (the log function and debug lines); the
// encoding of a position into APRS fields is aprs_fields.h, included here.
#ifndef STELLMARK_UTILS_H_
#define STELLMARK_UTILS_H_

#include <functional>
#include <optional>
#include <string>

#include "aprs_fields.h"
#include "messages.h"
#include "position.h"
#include "settings_record.h"

namespace stellmark {

// A log function. Holds whether logging is on and the log path as they were
// when it was made; each call opens the file, appends one line and closes it.
class Logger {
 public:
  Logger(bool enabled, std::optional<std::string> path, std::string bad_path_error);

  // Appends "[YYYY-MM-DD HH:MM:SS] {message}" while logging is on. Never
  // fails: a write that fails prints "[LOG ERROR] {error}" on standard output.
  void operator()(const std::string& message) const;
  // The same with the catalogue's message |id|, worded only when it is
  // written: a run without a log builds no text for it.
  void operator()(Msg id, MessageArgs args = {}) const;

 private:
  bool enabled_;
  std::optional<std::string> path_;  // unset when log_path is not a text
  std::string bad_path_error_;
};

// Reads log_enabled (default false) and log_path (default "aprs_log.txt").
// Does no input or output.
Logger create_logger(const Settings& settings);

// Writes "[DEBUG] {message}" on standard output while debug_mode is on;
// debug_mode is looked up at every call.
void debug_print(const Settings& settings, const std::string& message);

// The same with the catalogue's message |id|, worded only when it is
// printed: a run without debug lines builds no text for them.
void debug_print(const Settings& settings, Msg id, MessageArgs args = {});

// The same with the message made by |message()| only when it is printed:
// for messages that format numbers, which costs every run that does not
// print them.
void debug_print(const Settings& settings, const std::function<std::string()>& message);

// Writes |text| and a line end on standard output and flushes, so a line
// shows at once even when output goes to a pipe or a file.
void print_line(const std::string& text);

// "(latitude, longitude)", each in the text form of doubles.
std::string format_pair(const Position& position);

// A GPS fix as format_pair() shows a position, each figure rounded to a
// millionth of a degree: (40.758, -73.985007).
std::string format_fix(const Position& position);

}  // namespace stellmark

#endif  // STELLMARK_UTILS_H_
