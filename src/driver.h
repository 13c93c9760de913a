// The driver: start-up in a fixed order once config.json is read, then one
// report or a report every interval_seconds (or as SmartBeaconing decides)
// until Ctrl+C.
#ifndef STELLMARK_DRIVER_H_
#define STELLMARK_DRIVER_H_

#include <string>

#include "settings_record.h"

namespace stellmark {

// Runs the station |settings| describes: chooses the language, writes the two
// start-up debug lines (naming |app_dir| and |config_path|), sets up the
// position source (all geocoding happens here, before Ctrl+C has a
// handler), installs the handler, then reports. Returns after a one-shot
// report, or after Ctrl+C with the shutdown line logged and "Bye." printed.
// Throws Error when a setting or a report stops the run.
void run_station(const Settings& settings, const std::string& app_dir, const std::string& config_path);

}  // namespace stellmark

#endif  // STELLMARK_DRIVER_H_
