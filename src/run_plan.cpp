#include "run_plan.h"

namespace stellmark {

bool uses_gpsd(const Settings& settings) { return settings.gpsd.value_or(false); }

bool smart_beaconing_decides(const Settings& settings) {
  return uses_gpsd(settings) && *settings.smart_beaconing_written;
}

bool uses_override_pair(const Settings& settings) {
  // Presence alone: an override of 0 is a real position.
  return settings.latitude_override.given() && settings.longitude_override.given();
}

bool needs_interval(const Settings& settings) {
  return settings.interval_enabled.value_or(false) && !smart_beaconing_decides(settings);
}

ConfirmMode confirm_mode(const Settings& settings) {
  return settings.confirm_delivery.value_or(ConfirmMode::kOff);
}

bool keeps_session(const Settings& settings) {
  return uses_gpsd(settings) && settings.interval_enabled.value_or(false) &&
         *settings.upload_to_aprs_is;
}

UnconfirmedReport unconfirmed_report(const Settings& settings) {
  if (confirm_mode(settings) != ConfirmMode::kRequired) return UnconfirmedReport::kWarning;
  return keeps_session(settings) ? UnconfirmedReport::kLoggedAsFailed
                                 : UnconfirmedReport::kFailsTheReport;
}

namespace {

// reaches(), with |gps| standing for whether the position comes from gpsd.
bool reaches_with(const Settings& settings, RunStep step, bool gps) {
  switch (step) {
    case RunStep::kStart:
    case RunStep::kSource:
    case RunStep::kPacket:
      return true;
    case RunStep::kFixedPosition:
      return !gps;
    case RunStep::kTrack:
      return !gps && settings.simulate_track.value_or(false);
    case RunStep::kGps:
      return gps;
    case RunStep::kSmartBeaconing:
      return settings.interval_enabled.value_or(false) && smart_beaconing_decides(settings);
    case RunStep::kSchedule:
      return needs_interval(settings);
    case RunStep::kUpload:
      return *settings.upload_to_aprs_is;
    case RunStep::kRetry:
      // An upload on a connection of its own, or the address lookup; a
      // moving station's session reconnects by a rule of its own, and the
      // track's target is looked up once, without the retry rule.
      return (*settings.upload_to_aprs_is && !keeps_session(settings)) ||
             (!gps && !uses_override_pair(settings));
  }
  return false;
}

}  // namespace

bool reaches(const Settings& settings, RunStep step) {
  return reaches_with(settings, step, uses_gpsd(settings));
}

bool unused_with_gpsd(const Settings& settings, const SettingKey& key) {
  return uses_gpsd(settings) && !reaches_with(settings, key.step(), true) &&
         reaches_with(settings, key.step(), false);
}

bool reads_object(const Settings& settings, const SettingKey& key) {
  if (&key == &keys::smart_beaconing)
    return uses_gpsd(settings) && settings.interval_enabled.value_or(false);
  return reaches(settings, key.step());
}

bool looks_up_address(const Settings& settings) {
  return !uses_gpsd(settings) && !uses_override_pair(settings);
}

bool looks_up_track_target(const Settings& settings) {
  return !settings.track_target_address->empty();
}

}  // namespace stellmark
