// The catalogue's rows. The keys are built here once, at start: a definition
// in the header would put a copy of their construction into every file that
// includes it. Members come before their objects, which list them.
#include "setting_keys.h"

namespace stellmark {

namespace {
using K = ValueKind;
using S = RunStep;
}  // namespace

namespace gpsd_keys {
const SettingKey host{"host", "127.0.0.1", {K::kText, "127.0.0.1", S::kGps}, &keys::gpsd};
const SettingKey port{"port", 2947, {K::kInteger, "2947", S::kGps}, &keys::gpsd};
// An ordinary receiver estimates 3 to 30 m under open sky and in a city; a
// fix of hundreds of metres (a cold start, a receiver indoors) is no position.
const SettingKey max_error_m{"max_error_m", 100, {K::kNumber, "100", S::kGps}, &keys::gpsd};
}  // namespace gpsd_keys

// Defaults after the published ones (60 mph every 180 s, 5 mph every
// 1800 s, 30 degrees plus a slope of 255 degrees mph), in km/h, with corners
// no more often than once a minute: the APRS-IS etiquette for mobiles.
namespace smart_beaconing_keys {
namespace {
constexpr SettingKey::Rules kRule{K::kNumber, nullptr, S::kSmartBeaconing};
}  // namespace
const SettingKey fast_speed_kmh{"fast_speed_kmh", 100, kRule, &keys::smart_beaconing};
const SettingKey fast_rate_seconds{"fast_rate_seconds", 180, kRule, &keys::smart_beaconing};
const SettingKey slow_speed_kmh{"slow_speed_kmh", 8, kRule, &keys::smart_beaconing};
const SettingKey slow_rate_seconds{"slow_rate_seconds", 1800, kRule, &keys::smart_beaconing};
const SettingKey min_turn_seconds{"min_turn_seconds", 60, kRule, &keys::smart_beaconing};
const SettingKey min_turn_degrees{"min_turn_degrees", 30, kRule, &keys::smart_beaconing};
const SettingKey turn_slope{"turn_slope", 410, kRule, &keys::smart_beaconing};
}  // namespace smart_beaconing_keys

namespace keys {

const SettingKey simulate_track{"simulate_track", {K::kTruth, "false", S::kFixedPosition}};
const SettingKey interval_enabled{"interval_enabled", {K::kTruth, "true", S::kStart}};
const SettingKey interval_seconds{"interval_seconds", {K::kSeconds, "1800", S::kSchedule}};
const SettingKey debug_mode{"debug_mode", false, {K::kTruth, "true", S::kStart}};
const SettingKey log_enabled{"log_enabled", false, {K::kTruth, "true", S::kStart}};
const SettingKey log_path{"log_path", "aprs_log.txt", {K::kText, "aprs_log.txt", S::kStart}};
const SettingKey address{"address", {K::kText, "Paris", S::kFixedPosition}};
const SettingKey latitude_override{"latitude_override", {K::kNumber, "31.2304", S::kFixedPosition}};
const SettingKey longitude_override{"longitude_override",
                                    {K::kNumber, "121.4737", S::kFixedPosition}};
const SettingKey retry_on_fail{"retry_on_fail", true, {K::kTruth, "true", S::kRetry}};
const SettingKey max_retry{"max_retry", 3, {K::kInteger, "3", S::kRetry}};
const SettingKey track_steps{"track_steps", 10, {K::kInteger, "10", S::kTrack}};
const SettingKey track_target_address{"track_target_address", {K::kText, "Lyon", S::kTrack}};
const SettingKey symbol_table{"symbol_table", "/", {K::kText, "/", S::kPacket}};
const SettingKey symbol{"symbol", ">", {K::kText, ">", S::kPacket}};
const SettingKey comment{"comment", "", {K::kText, "Stellmark", S::kPacket}};
const SettingKey callsign{"callsign", {K::kText, "W1AW-9", S::kPacket}};
const SettingKey upload_to_aprs_is{"upload_to_aprs_is", true, {K::kTruth, "true", S::kPacket}};
const SettingKey server{"server", "rotate.aprs2.net", {K::kText, "rotate.aprs2.net", S::kUpload}};
const SettingKey tcp_port{"tcp_port", 14580, {K::kInteger, "14580", S::kUpload}};
const SettingKey passcode{"passcode", "0", {K::kText, nullptr, S::kUpload}};
const SettingKey language{"language", "zh", {K::kLanguage, "en", S::kStart}};
const SettingKey gpsd{"gpsd", {K::kObject, "{}", S::kSource}, {&gpsd_keys::host, &gpsd_keys::port, &gpsd_keys::max_error_m}};
const SettingKey smart_beaconing{
    "smart_beaconing",
    {K::kObject, "{}", S::kSmartBeaconing},
    {&smart_beaconing_keys::fast_speed_kmh, &smart_beaconing_keys::fast_rate_seconds,
     &smart_beaconing_keys::slow_speed_kmh, &smart_beaconing_keys::slow_rate_seconds,
     &smart_beaconing_keys::min_turn_seconds, &smart_beaconing_keys::min_turn_degrees,
     &smart_beaconing_keys::turn_slope}};
const SettingKey position_ambiguity{"position_ambiguity", 0, {K::kInteger, "2", S::kPacket}};
const SettingKey geocode_cache{"geocode_cache",
                               {K::kText, "geocode_cache.json", S::kFixedPosition}};
const SettingKey confirm_delivery{"confirm_delivery", false, {K::kTruth, "true", S::kUpload}};

}  // namespace keys

}  // namespace stellmark
