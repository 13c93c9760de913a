#include "run_plan.h"

#include <string>

#include "error.h"
#include "messages.h"

namespace stellmark {

bool has_value(const Json* value) { return value && !value->IsNull(); }

bool uses_gpsd(const Config& config) {
  const Json* gpsd = config.find(keys::gpsd);
  return gpsd && gpsd->IsObject();
}

bool smart_beaconing_decides(const Config& config) {
  const Json* rule = config.find(keys::smart_beaconing);
  return uses_gpsd(config) && rule && rule->IsObject();
}

bool uses_override_pair(const Config& config) {
  // Presence alone: an override of 0 is a real position.
  return has_value(config.find(keys::latitude_override)) &&
         has_value(config.find(keys::longitude_override));
}

bool needs_interval(const Config& config) {
  return truth_value(config.find(keys::interval_enabled)) && !smart_beaconing_decides(config);
}

ConfirmMode confirm_mode(const Config& config) {
  const Json* value = config.find(keys::confirm_delivery);
  if (!truth_value(value)) return ConfirmMode::kOff;
  if (value->IsString() && std::string(value->GetString(), value->GetStringLength()) == "required")
    return ConfirmMode::kRequired;
  return ConfirmMode::kWarn;
}

bool keeps_session(const Config& config) {
  return uses_gpsd(config) && truth_value(config.find(keys::interval_enabled)) &&
         truth_value(config.find(keys::upload_to_aprs_is));
}

UnconfirmedReport unconfirmed_report(const Config& config) {
  if (confirm_mode(config) != ConfirmMode::kRequired) return UnconfirmedReport::kWarning;
  return keeps_session(config) ? UnconfirmedReport::kLoggedAsFailed
                               : UnconfirmedReport::kFailsTheReport;
}

namespace {

// reaches(), with |gps| standing for whether the position comes from gpsd.
bool reaches_with(const Config& config, RunStep step, bool gps) {
  switch (step) {
    case RunStep::kStart:
    case RunStep::kSource:
    case RunStep::kPacket:
      return true;
    case RunStep::kFixedPosition:
      return !gps;
    case RunStep::kTrack:
      return !gps && truth_value(config.find(keys::simulate_track));
    case RunStep::kGps:
      return gps;
    case RunStep::kSmartBeaconing:
      return truth_value(config.find(keys::interval_enabled)) && smart_beaconing_decides(config);
    case RunStep::kSchedule:
      return needs_interval(config);
    case RunStep::kUpload:
      return truth_value(config.find(keys::upload_to_aprs_is));
    case RunStep::kRetry:
      // An upload on a connection of its own, or the address lookup; a
      // moving station's session reconnects by a rule of its own, and the
      // track's target is looked up once, without the retry rule.
      return (truth_value(config.find(keys::upload_to_aprs_is)) && !keeps_session(config)) ||
             (!gps && !uses_override_pair(config));
  }
  return false;
}

}  // namespace

bool reaches(const Config& config, RunStep step) {
  return reaches_with(config, step, uses_gpsd(config));
}

bool unused_with_gpsd(const Config& config, const SettingKey& key) {
  return uses_gpsd(config) && !reaches_with(config, key.step(), true) &&
         reaches_with(config, key.step(), false);
}

bool missing(const Config& config, const SettingKey& key) {
  const Json* value = config.find(key);
  return key.kind() == ValueKind::kText ? !truth_value(value) : !value;
}

const Json* require_setting(const Config& config, const SettingKey& key) {
  if (missing(config, key))
    throw Error(message(Msg::setting_missing, {{"key", key.full_name()}}));
  return config.find(key);
}

bool reads_object(const Config& config, const SettingKey& key) {
  if (&key == &keys::smart_beaconing)
    return uses_gpsd(config) && truth_value(config.find(keys::interval_enabled));
  return reaches(config, key.step());
}

std::string not_object_text(const SettingKey& key) {
  if (&key == &keys::gpsd)
    return message(Msg::check_gpsd_not_object,
                   {{"example", text_form(gpsd_keys::host.fallback()) + ":" +
                                    text_form(gpsd_keys::port.fallback())}});
  if (&key == &keys::smart_beaconing) return message(Msg::check_smart_not_object);
  std::string members;
  for (const SettingKey* member : key.members())
    members += std::string(members.empty() ? "" : ", ") + member->name();
  return message(Msg::check_setting_not_object, {{"members", members}});
}

const Json* object_setting(const Config& config, const SettingKey& key) {
  const Json* value = config.find(key);
  if (!has_value(value)) return nullptr;
  if (!value->IsObject())
    throw Error(message(Msg::setting_refused,
                        {{"key", key.full_name()}, {"text", not_object_text(key)}}));
  return value;
}

bool looks_up_address(const Config& config) {
  return !uses_gpsd(config) && !uses_override_pair(config);
}

bool looks_up_track_target(const Config& config) {
  return truth_value(config.find(keys::track_target_address));
}

}  // namespace stellmark
