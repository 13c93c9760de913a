// The settings check (stellmark --check): reads config.json as a run would
// and walks the settings that this configuration makes a run read, taking
// each value by the run's own readers, but collects every finding instead of
// stopping at the first. It never touches the network and writes nothing.
#ifndef STELLMARK_CHECK_H_
#define STELLMARK_CHECK_H_

#include <string>
#include <vector>

namespace stellmark {

struct CheckReport {
  // Every line to print, in order: the settings file, one line per finding
  // (errors and warnings told apart), then what a run would do and, last,
  // "OK" or the number of errors.
  std::vector<std::string> lines;
  int errors = 0;
};

// Checks the settings file at |config_path|. A relative log_path is taken
// against |working_directory|, as a run started there would. Chooses the
// language of messages when the file names a valid one.
CheckReport check_settings(const std::string& config_path, const std::string& working_directory);

// Prints the report of check_settings() on standard output; returns the exit
// status: 0 when a run would go on the air as intended (warnings allowed),
// 1 when there is an error.
int run_check(const std::string& config_path);

}  // namespace stellmark

#endif  // STELLMARK_CHECK_H_
