// The settings check (stellmark --check): reads config.json as a run would
// and walks the settings that this configuration makes a run read, taking
// each value by the run's own readers, but collects every finding instead of
// stopping at the first. It never touches the network and writes nothing.
#ifndef STELLMARK_CHECK_H_
#define STELLMARK_CHECK_H_

#include <string>
#include <vector>

#include "messages.h"

namespace stellmark {

struct CheckReport {
  // Every line to print, in order: the settings file, one line per finding
  // (errors and warnings told apart), then what a run would do and, last,
  // "OK" or the number of errors.
  std::vector<std::string> lines;
  int errors = 0;
  // The catalogue entry each error was told in, in the order found (none
  // for the few worded from the run's own error).
  std::vector<Msg> error_rules;
};

// What the log line says of a relative log_path.
enum class LogFolder {
  kHere,       // taken against the working directory, as a run started there
  kNamedFile,  // the same, for --check FILE, and the line says so
  kService,    // the packaged service's settings: its working directory
};

// Checks the settings file at |config_path|. A relative log_path (and
// geocode_cache) is taken against |working_directory|, as a run started
// there would. Until the file names a language, speaks the language chosen
// before when |keep_language|, else every language; chooses the file's.
CheckReport check_settings(const std::string& config_path, const std::string& working_directory,
                           LogFolder log_folder = LogFolder::kHere, bool keep_language = false);

// The packaged service's working directory (its units' WorkingDirectory=)
// when |config_path| is one of its settings files: /etc/stellmark/config.json
// (or the link to it beside the packaged program) runs in /var/log/stellmark,
// /etc/stellmark/NAME.json as stellmark@NAME in /var/log/stellmark/NAME.
// Otherwise empty.
std::string service_working_directory(const std::string& config_path);

// Prints the report of check_settings() on standard output (a relative
// log_path taken against the service's folder for its settings, otherwise
// against the current one; |named_file| for --check FILE); returns the exit
// status: 0 when a run would go on the air as intended (warnings allowed),
// 1 when there is an error.
int run_check(const std::string& config_path, bool named_file = false);

}  // namespace stellmark

#endif  // STELLMARK_CHECK_H_
