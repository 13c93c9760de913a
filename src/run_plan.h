// The choices a run makes from the settings, each made in one place: the run
// follows them and --check asks the same functions, so the two cannot drift
// apart. Each reads only the keys it names and never fails on a value (a
// value of the wrong kind counts as absent); null counts as absent, as it
// does for every setting without a default.
#ifndef STELLMARK_RUN_PLAN_H_
#define STELLMARK_RUN_PLAN_H_

#include <string>

#include "settings.h"

namespace stellmark {

// True when a value is there and is not null.
bool has_value(const Json* value);

// The position comes from gpsd: the gpsd setting is an object.
bool uses_gpsd(const Config& config);

// A GPS station's reports are timed by SmartBeaconing rather than by
// interval_seconds: gpsd, and smart_beaconing an object. (Asked only of a
// periodic run.)
bool smart_beaconing_decides(const Config& config);

// A fixed position or a track's start comes from latitude_override and
// longitude_override rather than from the address: both are given.
bool uses_override_pair(const Config& config);

// A periodic run needs interval_seconds: it is periodic and SmartBeaconing
// does not decide.
bool needs_interval(const Config& config);

// Whether an uploaded report is looked for on APRS-IS (confirm_delivery), and
// what an unconfirmed one is: off when the setting is absent or false; the
// text "required" makes it a failed report; any other true value a warning.
enum class ConfirmMode { kOff, kWarn, kRequired };
ConfirmMode confirm_mode(const Config& config);

// A periodic GPS station that uploads keeps one APRS-IS session between its
// reports.
bool keeps_session(const Config& config);

// What "required" makes of an unconfirmed report. A station that keeps a
// session logs it as a failed report (the log, a watching person and the
// service status say so) and goes on with its reports; any other fails the
// report with its Error, as a failed upload does. Without "required" it is
// a warning.
enum class UnconfirmedReport { kWarning, kFailsTheReport, kLoggedAsFailed };
UnconfirmedReport unconfirmed_report(const Config& config);

// Whether a run of these settings reaches |step|, and so reads the keys of
// that step (setting_keys.h).
bool reaches(const Config& config, RunStep step);

// A key the run reads only without gpsd (a position, a track, an address
// lookup), in a run that has gpsd: reaches() says no to its step, and would
// say yes were gpsd not set.
bool unused_with_gpsd(const Config& config, const SettingKey& key);

// A required key (Need::kRequired) that is not there: a text without a value
// that counts as true (a callsign of "" or null is none), any other kind
// absent (null is a value: it counts as false or fails as its kind does).
// A run that reaches the key's step stops with "missing" for it.
bool missing(const Config& config, const SettingKey& key);

// The value of a required key; throws the "missing" Error naming it when
// missing() says so.
const Json* require_setting(const Config& config, const SettingKey& key);

// Whether a run of these settings reads the object setting |key| (kind
// kObject): at its step, and SmartBeaconing's rule in every periodic GPS run
// (where it decides when it is an object).
bool reads_object(const Config& config, const SettingKey& key);

// What is wrong with an object setting whose value is not an object, in the
// words of the current language (without the key).
std::string not_object_text(const SettingKey& key);

// The object setting |key| as a run reads it: the object, or nullptr when
// it is absent or null. Throws Error naming the key when it holds anything
// else: a run never quietly drops a setting that was meant.
const Json* object_setting(const Config& config, const SettingKey& key);

// The address is looked up (geocoded, with the retry rule): no gpsd and no
// complete override pair, so the fixed position or the track's start comes
// from the address.
bool looks_up_address(const Config& config);

// A simulated track's far end is looked up (once, with no retry): its target
// address counts as true. (Asked only of a run with a track.)
bool looks_up_track_target(const Config& config);

}  // namespace stellmark

#endif  // STELLMARK_RUN_PLAN_H_
