// Whatever --check passes, a run of the same file does not stop on a
// setting: the drifts found between the two, their neighbours, and settings
// that are right, each checked and then rehearsed (the program's own run
// against peers that always answer).
#include "support/rehearsal.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace stellmark {
namespace {

const char kFixed[] = R"("simulate_track": false, "latitude_override": 48.8584,
  "longitude_override": 2.2945, "callsign": "W1AW-10", "passcode": "25988",
  "server": "aprs.example", "language": "en")";
const char kGps[] = R"("gpsd": {}, "callsign": "W1AW-10", "passcode": "25988",
  "server": "aprs.example", "language": "en")";

std::string settings(const char* base, const std::string& more) {
  return std::string("{") + base + (more.empty() ? "" : ", " + more) + "}";
}

TEST(Rehearsal, WhatTheCheckPassesARunDoesNotStopOn) {
  struct Case {
    std::string json;
    bool check_ok;  // and so the run must not stop
    // An error the check alone gives, ahead of a run that would go on
    // wrongly (kCheckAloneRules in the rehearsal says why).
    std::optional<Msg> check_alone = std::nullopt;
  };
  const std::vector<Case> cases = {
      // Right as they are: the rehearsal runs them through their first report.
      {settings(kFixed, R"("interval_enabled": true, "interval_seconds": 1800,
                           "upload_to_aprs_is": false)"),
       true},
      {settings(kFixed, R"("interval_enabled": false)"), true},
      {settings(kFixed, R"("interval_enabled": true, "interval_seconds": 900,
                           "smart_beaconing": {"fast_rate_seconds": 120})"),
       true},
      {settings(kGps, R"("interval_enabled": true, "smart_beaconing": {})"), true},
      {settings(kGps, R"("interval_enabled": true, "interval_seconds": 60,
                         "upload_to_aprs_is": false, "debug_mode": true)"),
       true},
      {settings(kGps, R"("interval_enabled": false, "position_ambiguity": 2)"), true},
      {R"({"simulate_track": false, "address": "Paris", "interval_enabled": false,
           "callsign": "W1AW-10", "passcode": "25988", "server": "aprs.example"})",
       true},
      {R"({"simulate_track": true, "latitude_override": 1, "longitude_override": 2,
           "track_target_address": "Lyon", "interval_enabled": true, "interval_seconds": 60,
           "upload_to_aprs_is": false, "callsign": "N0CALL", "log_enabled": true})",
       true},
      // The drifts: a null rule is no rule, so interval_seconds is needed.
      {settings(kGps, R"("interval_enabled": true, "smart_beaconing": null)"), false},
      {settings(kGps, R"("interval_enabled": true, "interval_seconds": null)"), false},
      {settings(kFixed, R"("interval_enabled": true, "interval_seconds": null)"), false},
      {settings(kFixed, R"("interval_enabled": true)"), false},
      {settings(kFixed, R"("interval_enabled": null)"), true},  // null is false: one report
      {settings(kGps, R"("interval_enabled": true, "smart_beaconing": {"turn_slope": "x"})"),
       false},
      {settings(kGps, R"("interval_enabled": false, "gpsd": {"port": "gps"})"), false},
      {settings(kFixed, R"("interval_enabled": false, "position_ambiguity": 5)"), false},
      {settings(kFixed, R"("interval_enabled": false, "comment": "a\nb")"), false},
      {settings(kFixed, R"("interval_enabled": false, "tcp_port": "port")"), false},
      {settings(kFixed, R"("interval_enabled": false, "max_retry": "three")"), false},
      {settings(kFixed, R"("interval_enabled": false, "latitude_override": NaN)"), false},
      {R"({"simulate_track": false, "address": "Paris", "interval_enabled": false,
           "callsign": "W1AW-10", "passcode": "25988", "server": "aprs.example",
           "retry_on_fail": "no", "max_retry": "three"})",
       false},
      // Once drifts the other way: what the check faulted and the run
      // quietly dropped now stops the run the same way.
      {settings(kFixed, R"("interval_enabled": false, "gpsd": "localhost")"), false},
      {settings(kFixed, R"("interval_enabled": false, "phg": "PHG5360")"), false},
      {settings(kFixed, R"("interval_enabled": false, "position_format": "compressed",
                           "phg": {"power_w": 5, "height_ft": 20, "gain_db": 3, "direction": 9})"),
       false},
      {settings(kGps, R"("interval_enabled": true, "interval_seconds": 60,
                         "smart_beaconing": [60, 1800])"),
       false},
      // And what the check faulted though the run never reads it.
      {settings(kFixed, R"("interval_enabled": false,
                           "smart_beaconing": {"fast_rate_seconds": "x"})"),
       true},
      {settings(kGps, R"("interval_enabled": true, "interval_seconds": 60,
                         "max_retry": "three", "retry_on_fail": "no")"),
       true},
      {settings(kGps, R"("interval_enabled": false, "smart_beaconing": {"turn_slope": "x"})"),
       true},
      {R"({"simulate_track": true, "latitude_override": 1, "longitude_override": 2,
           "interval_enabled": false, "upload_to_aprs_is": false, "callsign": "N0CALL"})",
       false, Msg::kCheckNoTrackTarget},
      {settings(kFixed, R"("interval_enabled": false, "log_enabled": true, "log_path": 7)"), false,
       Msg::kLogPathNotText},
      {settings(kFixed, R"("interval_enabled": false, "latitude": 48.9)"), false,
       Msg::kCheckUnknownNear},
      {settings(kFixed, R"("interval_enabled": false, "upload_to_aprs_is": "false")"), false,
       Msg::kCheckTextAsTruth},
      // A line break for the symbol, where the DAO extension falls away (on
      // the south side of 00.00 minutes): nothing follows the symbol in this
      // packet, so the line is not split.
      {R"({"simulate_track": false, "latitude_override": -0.00001, "longitude_override": 2.2945,
          "position_dao": true, "symbol": "\n", "interval_enabled": false,
          "upload_to_aprs_is": false, "callsign": "W1AW-10", "language": "en"})",
       false, Msg::kCheckSymbolBad},
  };
  for (const Case& c : cases) {
    const support::Rehearsal tried = support::rehearse(c.json);
    EXPECT_EQ(tried.check_ok, c.check_ok) << c.json;
    EXPECT_TRUE(tried.rehearsed) << c.json;
    EXPECT_FALSE(tried.check_ok && tried.run_stopped) << c.json << "\n" << tried.stop;
    // Where the check finds an error, the run stops too, unless each error
    // is a rule of the check alone.
    EXPECT_TRUE(support::errors_stop_the_run(tried)) << c.json;
    if (c.check_alone) {
      EXPECT_FALSE(tried.run_stopped) << c.json;
      EXPECT_EQ(tried.check_alone, std::vector<Msg>{*c.check_alone}) << c.json;
    } else if (!c.check_ok) {
      EXPECT_TRUE(tried.run_stopped) << c.json;
    }
  }
}

TEST(Rehearsal, WhatTheCheckSaysARunDoesItDoes) {
  const std::vector<std::string> cases = {
      settings(kFixed, R"("interval_enabled": false)"),
      settings(kFixed, R"("interval_enabled": false, "tcp_port": 10152,
                         "confirm_delivery": "required")"),
      settings(kFixed, R"("interval_enabled": true, "interval_seconds": 1800,
                         "upload_to_aprs_is": false)"),
      settings(kFixed, R"("interval_enabled": false, "upload_to_aprs_is": false,
                         "status": "QRV", "position_format": "compressed",
                         "phg": {"power_w": 5, "height_ft": 20, "gain_db": 3})"),
      settings(kFixed, R"("interval_enabled": false, "status": "QRV", "position_dao": true,
                         "phg": {"power_w": 5, "height_ft": 20, "gain_db": 3})"),
      settings(kGps, R"("interval_enabled": true, "smart_beaconing": {},
                       "gpsd": {"host": "gps.example", "port": 2948})"),
      settings(kGps, R"("interval_enabled": false, "upload_to_aprs_is": false,
                       "address": "Paris", "track_target_address": "Lyon")"),
      settings(kGps, R"("interval_enabled": true, "interval_seconds": 60,
                       "confirm_delivery": true)"),
      // The schedule, in the run's own seconds: the first whole second of its
      // loop after a period that is not whole, and a standing station's
      // SmartBeaconing rate.
      settings(kFixed, R"("interval_enabled": true, "interval_seconds": 600.5,
                         "upload_to_aprs_is": false, "status": "QRV")"),
      settings(kGps, R"("interval_enabled": true, "interval_seconds": 90)"),
      settings(kGps, R"("interval_enabled": true,
                       "smart_beaconing": {"slow_rate_seconds": 900, "slow_speed_kmh": 3})"),
      R"({"simulate_track": false, "address": "Paris", "interval_enabled": false,
          "callsign": "W1AW-10", "passcode": "25988", "server": "aprs.example",
          "language": "en"})",
      R"({"simulate_track": true, "address": "Paris", "track_target_address": "Lyon",
          "interval_enabled": false, "upload_to_aprs_is": false, "callsign": "N0CALL",
          "language": "en"})",
      R"({"simulate_track": true, "latitude_override": 1, "longitude_override": 2,
          "track_target_address": "Lyon", "interval_enabled": false, "callsign": "W1AW-10",
          "passcode": "25988", "server": "aprs.example", "language": "en"})",
  };
  for (const std::string& json : cases) {
    const support::Rehearsal tried = support::rehearse(json);
    ASSERT_TRUE(tried.check_ok) << json;
    ASSERT_FALSE(tried.run_stopped) << json << "\n" << tried.stop;
    EXPECT_EQ(support::what_the_run_did(tried), support::what_the_check_said(tried)) << json;
  }
}

// A member name holding a NUL is another name than the one before the NUL:
// the run does not take "direction\u0000…" for phg's direction, and the
// check calls it unknown (shown escaped, never as a raw NUL).
TEST(Rehearsal, ANameWithANulIsNotTheNameBeforeIt) {
  const support::Rehearsal tried = support::rehearse(settings(
      kFixed, R"("interval_enabled": false, "upload_to_aprs_is": false,
                "phg": {"power_w": 4, "height_ft": 20, "gain_db": 3,
                        "direction\u0000, as noted": "NE"})"));
  ASSERT_TRUE(tried.check_ok);
  EXPECT_EQ(support::what_the_run_did(tried), support::what_the_check_said(tried));
  bool told = false, raw_nul = false;
  for (const std::string& line : tried.check_lines) {
    told = told || line.find(R"(phg."direction\u0000, as noted")") != std::string::npos;
    raw_nul = raw_nul || line.find('\0') != std::string::npos;
    if (line.rfind("Packet: ", 0) == 0) {
      EXPECT_NE(line.find("PHG2130"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(told);
  EXPECT_FALSE(raw_nul);
}

// A simulated track whose target the geocoding cache keeps as not found
// stands at its start: the check says so as it does for a missing target.
TEST(Rehearsal, ATrackToATargetKeptAsNotFoundIsToldAsStandingStill) {
  const std::string json = R"({"simulate_track": true, "latitude_override": 1,
      "longitude_override": 2, "track_target_address": "Nowhere", "interval_enabled": false,
      "upload_to_aprs_is": false, "callsign": "W1AW-10", "language": "en",
      "geocode_cache": "cache.json"})";
  const support::Rehearsal tried = support::rehearse(
      json, support::Confirming::kYes,
      {{"cache.json", R"({"format": 1, "answers": [{"address": "Nowhere", "found": false,
                                                   "time": "2027-01-04 10:00"}]})"}});
  EXPECT_FALSE(tried.check_ok);
  EXPECT_EQ(tried.check_alone, std::vector<Msg>{Msg::kCheckCachedTargetNotFound});
  EXPECT_TRUE(support::errors_stop_the_run(tried));
  EXPECT_FALSE(tried.run_stopped) << tried.stop;
  bool still = false;
  for (const std::string& line : tried.check_lines)
    still = still || line.find("standing at its start") != std::string::npos;
  EXPECT_TRUE(still);
}

// A server that never lets a report be confirmed: what the check says
// "required" (or a warning) makes of that, the run makes of it.
TEST(Rehearsal, WhatAnUnconfirmedReportDoesIsWhatTheCheckSaid) {
  const std::vector<std::string> cases = {
      settings(kFixed, R"("interval_enabled": false, "confirm_delivery": "required")"),
      settings(kFixed, R"("interval_enabled": false, "confirm_delivery": true)"),
      settings(kFixed, R"("interval_enabled": true, "interval_seconds": 1800,
                         "confirm_delivery": "required")"),
      settings(kGps, R"("interval_enabled": false, "confirm_delivery": "required")"),
      settings(kGps, R"("interval_enabled": true, "smart_beaconing": {},
                       "confirm_delivery": "required", "log_enabled": true)"),
      settings(kGps, R"("interval_enabled": true, "interval_seconds": 60,
                       "confirm_delivery": true)"),
  };
  for (const std::string& json : cases) {
    const support::Rehearsal tried = support::rehearse(json, support::Confirming::kNever);
    ASSERT_TRUE(tried.check_ok) << json;
    EXPECT_EQ(support::what_the_run_did(tried),
              support::what_the_check_said(tried, support::Confirming::kNever))
        << json << "\n"
        << tried.stop;
    // "In the log" too, where there is one.
    if (json.find("log_enabled") != std::string::npos) {
      EXPECT_NE(tried.log.find("Report failed (not confirmed)"), std::string::npos) << tried.log;
    }
  }
}

}  // namespace
}  // namespace stellmark
