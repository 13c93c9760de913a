/*
 * Writes log lines and debug lines and puts positions into text. A Logger keeps the switch and the
 * path it was made with, while debug_print reads debug_mode from the settings at each call.
 * Trouble in writing the log ends as a console line, through the same print_line the debug lines
 * use.
 */
#include "utils.h"

#include <cmath>
#include <cstdint>

#include "error.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/local_time.h"

namespace stellmark {

Logger::Logger(bool enabled, std::optional<std::string> path, std::string bad_path_error)
    : enabled_(enabled), path_(std::move(path)), bad_path_error_(std::move(bad_path_error)) {}

void Logger::operator()(const std::string& message) const {
  if (!enabled_) return;
  try {
    // Thrown to the catch below, so an unusable path is reported just as a failed write is.
    if (!path_) throw Error(bad_path_error_);
    append_line(*path_, "[" + local_timestamp() + "] " + message);
  } catch (const std::exception& e) {
    print_line(std::string("[LOG ERROR] ") + e.what());
  }
}

void Logger::operator()(Msg id, MessageArgs args) const {
  if (enabled_) (*this)(message(id, args));
}

Logger create_logger(const Settings& settings) {
  const bool enabled = *settings.log_enabled;
  // A failed log_path does not stop the set-up: its error text goes into the Logger and shows when
  // something is logged while logging is on.
  if (!settings.log_path.failed()) return Logger(enabled, *settings.log_path, "");
  return Logger(enabled, std::nullopt, settings.log_path.error());
}

void debug_print(const Settings& settings, const std::string& message) {
  if (*settings.debug_mode) print_line("[DEBUG] " + message);
}

void debug_print(const Settings& settings, Msg id, MessageArgs args) {
  if (*settings.debug_mode) print_line("[DEBUG] " + message(id, args));
}

void debug_print(const Settings& settings, const std::function<std::string()>& message) {
  if (*settings.debug_mode) print_line("[DEBUG] " + message());
}

void print_line(const std::string& text) { write_output(text + "\n"); }

std::string format_pair(const Position& position) {
  return "(" + format_double(position.latitude) + ", " + format_double(position.longitude) + ")";
}

std::string format_fix(const Position& position) {
  // To a millionth of a degree (about 0.1 m): a receiver's figures carry
  // digits of no meaning beyond it.
  auto rounded = [](double degrees) { return std::round(degrees * 1e6) / 1e6; };
  // 40.7580004 scales to 40758000.4, rounds to 40758000 and divides back to 40.758.
  return "(" + format_double(rounded(position.latitude)) + ", " +
         format_double(rounded(position.longitude)) + ")";
}

}  // namespace stellmark
