// The choices a run makes from the settings record, each made in one place:
// the run follows them and --check asks the same functions, so the two cannot
// drift apart. Each looks only at the settings it names and never fails on a
// value (a value of the wrong kind counts as absent); null counts as absent,
// as it does for every setting without a default.
#ifndef STELLMARK_RUN_PLAN_H_
#define STELLMARK_RUN_PLAN_H_

#include <string>

#include "settings_record.h"

namespace stellmark {

// The position comes from gpsd: the gpsd setting is an object.
bool uses_gpsd(const Settings& settings);

// A GPS station's reports are timed by SmartBeaconing rather than by
// interval_seconds: gpsd, and smart_beaconing an object. (Asked only of a
// periodic run.)
bool smart_beaconing_decides(const Settings& settings);

// A fixed position or a track's start comes from latitude_override and
// longitude_override rather than from the address: both are given.
bool uses_override_pair(const Settings& settings);

// A periodic run needs interval_seconds: it is periodic and SmartBeaconing
// does not decide.
bool needs_interval(const Settings& settings);

// Whether an uploaded report is looked for on APRS-IS (settings_record.h).
ConfirmMode confirm_mode(const Settings& settings);

// A periodic GPS station that uploads keeps one APRS-IS session between its
// reports.
bool keeps_session(const Settings& settings);

// What "required" makes of an unconfirmed report. A station that keeps a
// session logs it as a failed report (the log, a watching person and the
// service status say so) and goes on with its reports; any other fails the
// report with its Error, as a failed upload does. Without "required" it is
// a warning.
enum class UnconfirmedReport { kWarning, kFailsTheReport, kLoggedAsFailed };
UnconfirmedReport unconfirmed_report(const Settings& settings);

// Whether a run of these settings reaches |step|, and so reads the keys of
// that step (setting_keys.h).
bool reaches(const Settings& settings, RunStep step);

// A key the run reads only without gpsd (a position, a track, an address
// lookup), in a run that has gpsd: reaches() says no to its step, and would
// say yes were gpsd not set.
bool unused_with_gpsd(const Settings& settings, const SettingKey& key);

// Whether a run of these settings reads the object setting |key| (kind
// kObject): at its step, and SmartBeaconing's rule in every periodic GPS run
// (where it decides when it is an object).
bool reads_object(const Settings& settings, const SettingKey& key);

// The address is looked up (geocoded, with the retry rule): no gpsd and no
// complete override pair, so the fixed position or the track's start comes
// from the address.
bool looks_up_address(const Settings& settings);

// A simulated track's far end is looked up (once, with no retry): its target
// address counts as true. (Asked only of a run with a track.)
bool looks_up_track_target(const Settings& settings);

}  // namespace stellmark

#endif  // STELLMARK_RUN_PLAN_H_
