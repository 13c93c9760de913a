// The settings check: a table of settings files and the findings they give,
// and --check run as an operator runs it.
#include "check.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "geocode_cache.h"

#include "support/config_json.h"
#include "support/fake_aprs_server.h"
#include "support/message_language.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

using support::Settings;

// A fixed station that uploads every 1800 s, with nothing to find.
const Settings kGood = {{"simulate_track", "false"},      {"interval_enabled", "true"},
                        {"interval_seconds", "1800"},     {"latitude_override", "48.8584"},
                        {"longitude_override", "2.2945"}, {"callsign", "\"W1AW-10\""},
                        {"passcode", "\"25988\""},        {"symbol", "\"-\""},
                        {"comment", "\"Stellmark\""},     {"upload_to_aprs_is", "true"},
                        {"server", "\"127.0.0.1\""},      {"language", "\"en\""}};

std::string with(const Settings& changes) { return support::config_with(kGood, changes); }

struct Checked {
  std::vector<std::string> lines;  // without the settings file's line
  int errors;
};

Checked check(const std::string& config_json) {
  support::TempDir dir;
  dir.write("config.json", config_json);
  support::LanguageScope reset(Language::kChinese);  // the check chooses its own
  CheckReport report = check_settings(dir.file("config.json"), dir.path());
  std::vector<std::string> lines(report.lines.begin(), report.lines.end());
  // The file's line (in each language before one is chosen) is the same in every case.
  while (!lines.empty() && lines.front().find(dir.file("config.json")) != std::string::npos)
    lines.erase(lines.begin());
  for (std::string& line : lines) {
    size_t at;
    while ((at = line.find(dir.path())) != std::string::npos)
      line.replace(at, dir.path().size(), "DIR");
  }
  return {lines, report.errors};
}

// Each of |findings| is a line of the report, which counts |errors| errors.
// Returns the report as text, for messages.
std::string expect_findings(const Checked& checked, const std::vector<std::string>& findings,
                            int errors) {
  std::string report;
  for (const std::string& line : checked.lines) report += line + "\n";
  for (const std::string& finding : findings)
    EXPECT_NE(std::find(checked.lines.begin(), checked.lines.end(), finding), checked.lines.end())
        << "missing: " << finding << "\nin:\n"
        << report;
  EXPECT_EQ(checked.errors, errors) << report;
  std::vector<std::string> sorted = checked.lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a line twice in:\n"
                                                                            << report;
  return report;
}

TEST(Check, GoodSettingsSayWhatTheRunWillDoAndOK) {
  Checked good = check(with({}));
  EXPECT_EQ(good.errors, 0);
  EXPECT_EQ(good.lines, (std::vector<std::string>{
                            "Position: fixed at 48.8584, 2.2945 (48°51.50′N 2°17.67′E)",
                            "Packet: W1AW-10>APRS,TCPIP*:!4851.50N/00217.67E- Stellmark",
                            "Upload to: 127.0.0.1:14580",
                            "A report every 1800 s until stopped",
                            "Log: off",
                            "Language: English (the language setting)",
                            "OK",
                        }));
}

TEST(Check, EachProblemGivesItsFinding) {
  struct Case {
    Settings changes;
    std::vector<std::string> findings;  // each must be a line of the report
    int errors;
  };
  const std::vector<Case> cases = {
      // Values the run refuses, and keys it never reads.
      {{{"interval_seconds", "\"600\""}},
       {"error interval_seconds: \"600\" is not a number of seconds above 0: write a number "
        "without quotes, such as 1800"},
       1},
      {{{"interval_seconds", ""}, {"interval_second", "600"}},
       {"error interval_second: unknown setting; did you mean interval_seconds?",
        "error interval_seconds: is required in periodic mode (interval_enabled true): a number "
        "of seconds above 0, such as 1800"},
       2},
      {{{"upload_to_aprsis", "false"}},
       {"error upload_to_aprsis: unknown setting; did you mean upload_to_aprs_is?"},
       1},
      {{{"callsign", ""}, {"callsing", "\"W1AW-10\""}},
       {"error callsing: unknown setting; did you mean callsign?",
        "error callsign: is required: your callsign (with its SSID, such as -10, if you use one)"},
       2},
      {{{"latitude", "40.7"}}, {"error latitude: unknown setting; did you mean latitude_override?"}, 1},
      {{{"notes", "\"kept for me\""}},
       {"warning notes: unknown setting, ignored by the program"},
       0},
      {{{"max_retry", "\"three\""}},
       {"error max_retry: \"three\" is not a whole number: write one, such as 3"},
       1},
      // Dire Wolf's way of writing a server, which a run would look up whole.
      {{{"server", "\"127.0.0.1:34580\""}},
       {"error server: \"127.0.0.1:34580\" holds a port: write the host alone here "
        "(\"127.0.0.1\") and the port 34580 in tcp_port"},
       1},
      {{{"server", "\"[::1]\""}}, {"Upload to: [::1]:14580"}, 0},
      // The client certificate's members by the names other tools give them,
      // and members that serve only with a certificate.
      {{{"aprs_is_tls", R"({"cert": "N0CALL.p12"})"}},
       {"error aprs_is_tls.cert: unknown setting; did you mean aprs_is_tls.certificate?"},
       1},
      {{{"aprs_is_tls", R"({"ca": "ca.pem"})"}},
       {"error aprs_is_tls.ca: unknown setting; did you mean aprs_is_tls.ca_file?"},
       1},
      {{{"aprs_is_tls", R"({"password": "secret"})"}},
       {"warning aprs_is_tls.password: is not used without certificate: the login is by passcode; "
        "to log in by certificate, set certificate"},
       0},
      // aprsc's well-known ports, each given to the other kind of login.
      {{{"tcp_port", "14580"}, {"aprs_is_tls", "{}"}},
       {"warning tcp_port: 14580 is aprsc's port for plain logins: over TLS the connection fails "
        "(\"answered in plain text\"); leave tcp_port out (24580 is the default with TLS) or give "
        "the server's TLS port"},
       0},
      {{{"tcp_port", "24580"}},
       {"warning tcp_port: 24580 is aprsc's port for logins over TLS: a plain login there fails; "
        "leave tcp_port out (14580 is the default) or set aprs_is_tls"},
       0},
      {{{"server", "\"::1\""}}, {"Upload to: ::1:14580"}, 0},
      {{{"simulate_track", ""}}, {"error simulate_track: is required: write true or false"}, 1},
      // PHG: what goes out, each figure the code changes, and what the
      // catalogue's rows say of an object setting with no code of its own.
      {{{"phg", R"({"power_w": 25, "height_ft": 40, "gain_db": 6})"}},
       {"Packet: W1AW-10>APRS,TCPIP*:!4851.50N/00217.67E-PHG5260 Stellmark",
        "PHG5260: 25 W, 40 ft, 6 dB, omni"},
       0},
      {{{"phg", R"({"power_w": 20, "height_ft": 80, "gain_db": 6, "direction": "NE"})"}},
       {"warning phg.power_w: 20 W goes out as 16 W, the nearest PHG code",
        "PHG4361: 16 W, 80 ft, 6 dB, NE"},
       0},
      {{{"phg", R"({"power_w": 25, "gain_db": 6, "extra": 5})"}},
       {"error phg.height_ft: is required, such as 80",
        "warning phg.extra: unknown setting, ignored by the program"},
       1},
      {{{"phg", "5"}},
       {"error phg: must be an object, with members among power_w, height_ft, gain_db, direction"},
       1},
      {{{"phg", R"({"power_w": 25, "height_ft": 40, "gain_db": 6, "direction": "up"})"}},
       {"error phg: Setting phg.direction must be omni or one of N, NE, E, SE, S, SW, W, NW: "
        "\"up\""},
       1},
      {{{"phg", R"({"power_w": 25, "height_ft": 40, "gain_db": 6})"},
        {"position_format", "\"compressed\""}},
       {"warning phg: not sent: Dire Wolf reads no PHG after a compressed position; use "
        "\"uncompressed\" to send it"},
       0},
      // The position's format, and what does not go with it.
      {{{"position_format", "\"base91\""}},
       {"error position_format: must be \"uncompressed\" or "
        "\"compressed\": \"base91\""},
       1},
      {{{"position_format", "\"compressed\""}, {"position_ambiguity", "2"}},
       {"error position_ambiguity: cannot be used with a compressed "
        "position (position_format \"compressed\"), which has no ambiguity: write 0, or use "
        "\"uncompressed\""},
       1},
      {{{"position_format", "\"compressed\""}, {"position_dao", "true"}},
       {"warning position_dao: not used: a compressed position is precise to about 0.3 m already"},
       0},
      {{{"position_dao", "true"}},
       {"Packet: W1AW-10>APRS,TCPIP*:!4851.50N/00217.67E-!W40! Stellmark"},
       0},
      // The status report: its schedule, and a comment's rules.
      {{{"status", "\"QRV 145.500\""}},
       {"Status report: \"QRV 145.500\" with the first report, then at most every 30 minutes"},
       0},
      {{{"status", "\"161500zQRV on 145.500 and 438.800 from home, most evenings and weekends\""}},
       {"warning status: 71 characters long: a status report holds at most 62 (the APRS "
        "reference); some receivers cut longer ones",
        "warning status: starts with 161500z, which decoders read as the report's time (DDHHMMz), "
        "not as text"},
       0},
      {{{"status", "\"QRV\\nW1AW>APRS:>forged\""}},
       {"error status: holds a line break, which APRS-IS would split into two lines: keep it on "
        "one line (\\n in a JSON text is a line break)"},
       1},
      {{{"status", "\"QRV\\r\\n\""}}, {"Status report: \"QRV\\r\\n\" with the first report, then at most every 30 minutes"}, 0},
      // A track's target is looked up once, without the retry rule: a dry
      // run with the override pair reads no retry key.
      {{{"simulate_track", "true"},
        {"track_target_address", "\"Lyon\""},
        {"upload_to_aprs_is", "false"},
        {"max_retry", "\"three\""}},
       {"Position: a simulated track from (48.8584, 2.2945) to Lyon, 10 steps a leg"},
       0},
      {{{"latitude_override", ""}, {"longitude_override", ""}, {"address", "\"Paris\""},
        {"upload_to_aprs_is", "false"}, {"max_retry", "\"three\""}},
       {"error max_retry: \"three\" is not a whole number: write one, such as 3"},
       1},
      // At the end of a fixed station's packet a line end gives way to the
      // line's own.
      {{{"symbol", "\">\\n\""}, {"comment", "\"\""}},
       {"warning symbol: \">\\n\" is more than one character: the rest goes out after the "
        "symbol code (fine if it is a data extension on purpose)"},
       0},
      {{{"callsign", "\"W1AW\\n\""}},
       {"error callsign: holds a line break, which APRS-IS would split into two lines: keep it on "
        "one line (\\n in a JSON text is a line break)"},
       2},  // the form of the callsign too
      // Values the run takes but that are surely wrong.
      {{{"latitude_override", "91"}},
       {"error latitude_override: 91 is outside -90 to 90 degrees: write decimal degrees, north "
        "positive"},
       1},
      {{{"latitude_override", "4851.50"}},
       {"error latitude_override: 4851.5 is outside -90 to 90 degrees: write decimal degrees, "
        "north positive",
        "warning latitude_override: 4851.5 looks like degrees and minutes (48 degrees 51.5 "
        "minutes), which is 48.858333 in decimal degrees"},
       1},
      {{{"latitude_override", "3944.22"}},
       {"error latitude_override: 3944.22 is outside -90 to 90 degrees: write decimal degrees, "
        "north positive",
        "warning latitude_override: 3944.22 looks like degrees and minutes (39 degrees 44.22 "
        "minutes), which is 39.737 in decimal degrees"},
       1},
      {{{"longitude_override", "\"500\""}},
       {"error longitude_override: 500 is outside -180 to 180 degrees: write decimal degrees, "
        "east positive"},
       1},
      {{{"longitude_override", ""}},
       {"error latitude_override: latitude_override is given without longitude_override: they "
        "are used only together",
        "error address: there is no address and no complete pair of latitude_override and "
        "longitude_override: write one of them"},
       2},
      {{{"symbol_table", "\"\""}},
       {"error symbol_table: \"\" is not an APRS symbol table: write \"/\" (primary), \"\\\\\" "
        "(alternate), or a digit or capital letter (overlay)"},
       1},
      {{{"symbol_table", "\"\\\\\""}, {"symbol", "\"\\t\""}},
       {"error symbol: \"\\t\" is not one printable ASCII character: write one symbol code, such "
        "as \">\" (car) or \"-\" (house)"},
       1},
      {{{"symbol", "\"-x\""}, {"comment", "\"" + std::string(44, 'c') + "\""}},
       {"warning symbol: \"-x\" is more than one character: the rest goes out after the symbol "
        "code (fine if it is a data extension on purpose)",
        "warning comment: the comment has 44 characters, more than the 43 APRS allows: some "
        "receivers cut it"},
       0},
      // What the most used map's parser refuses, or reads as something else.
      {{{"symbol", "\"|\""}},
       {"error symbol: \"|\" is a symbol code APRS reserves (a TNC stream switch), and the most "
        "used map drops the whole packet: write another, such as \"-\" (house), \">\" (car), "
        "\"k\" (truck) or \"[\" (person)"},
       1},
      {{{"symbol_table", "\"\\\\\""}, {"symbol", "\"~\""}},
       {"error symbol: \"~\" is a symbol code APRS reserves (a TNC stream switch), and the most "
        "used map drops the whole packet: write another, such as \"-\" (house), \">\" (car), "
        "\"k\" (truck) or \"[\" (person)"},
       1},
      {{{"symbol", "\"_\""}},
       {"warning symbol: \"_\" is the weather station symbol: maps read the comment as weather "
        "data, and \"Stellmark\" will not show (Stellmark sends no weather data): choose another "
        "symbol, or leave the comment empty"},
       0},
      {{{"comment", "\"12/345 net on Tuesday\""}},
       {"warning comment: maps read \" 12/345\" at the start of the comment as a course and a "
        "speed and show those figures, not the text: put a word first, such as \"Net 12/345 net "
        "on Tuesday\""},
       0},
      {{{"comment", "\"QTH /A=001234\""}},
       {"warning comment: maps read \"/A=001234\" in the comment as the altitude (001234 ft) and "
        "show that figure: write it another way, such as \"alt 001234 ft\""},
       0},
      {{{"comment", "\"你好\""}},
       {"warning comment: the comment holds characters outside printable ASCII: many receivers "
        "and radios cannot show them"},
       0},
      {{{"debug_mode", "\"false\""}, {"log_enabled", "\"yes\""}},
       {"error debug_mode: the text \"false\" counts as true (every text that is not empty "
        "does): write true or false without quotes",
        "warning log_enabled: the text \"yes\" counts as true (every text that is not empty "
        "does): write true or false without quotes"},
       1},
      {{{"simulate_track", "true"}},
       {"error track_target_address: the simulated track has no target and would stay at its "
        "start: write track_target_address"},
       1},
      // Confirmation: true or "required"; any other text counts as true.
      {{{"confirm_delivery", "true"}},
       {"Confirmation: each report is looked for on APRS-IS for up to 10 s through the "
        "receive-only login W1AW-SM; an unconfirmed report is a warning"},
       0},
      {{{"confirm_delivery", "\"required\""}},
       {"Confirmation: each report is looked for on APRS-IS for up to 10 s through the "
        "receive-only login W1AW-SM; an unconfirmed report counts as a failed one"},
       0},
      {{{"confirm_delivery", "\"yes\""}},
       {"warning confirm_delivery: the text \"yes\" counts as true (every text that is not "
        "empty does): write true or false without quotes"},
       0},
      {{{"interval_seconds", "60"}},
       {"warning interval_seconds: every 60 s is too often for a fixed station: the APRS-IS "
        "custom is every 10 to 30 minutes (600 to 1800 s)"},
       0},
      // Faster than once a minute: an error when uploading, a warning in a dry run.
      {{{"interval_seconds", "0.5"}},
       {"error interval_seconds: every 0.5 s is more often than once a minute for a fixed "
        "station: servers drop the same packet within 30 s as a duplicate and map services flag "
        "the station; write 600 (10 minutes) or more"},
       1},
      {{{"interval_seconds", "59"}, {"upload_to_aprs_is", "false"}},
       {"warning interval_seconds: every 59 s is too often for a fixed station: the APRS-IS "
        "custom is every 10 to 30 minutes (600 to 1800 s)"},
       0},
      // The shipped example's position left in place, with uploading on.
      {{{"latitude_override", "31.2304"}, {"longitude_override", "121.4737"}},
       {"warning latitude_override: (31.2304, 121.4737) is the example settings' position "
        "(Shanghai), not your station's: write your own",
        "Position: fixed at 31.2304, 121.4737 (31°13.82′N 121°28.42′E)"},
       0},
      {{{"latitude_override", "-33.8688"}, {"longitude_override", "-151.2093"}},
       {"Position: fixed at -33.8688, -151.2093 (33°52.13′S 151°12.56′W)"},
       0},
      // Uploading: what APRS-IS servers take.
      {{{"callsign", "\"N0CALL-9\""}, {"passcode", "\"13023\""}},
       {"error callsign: \"N0CALL-9\" is a placeholder that servers refuse: write your own "
        "callsign"},
       1},
      // A placeholder and a passcode that cannot be right, told in one check.
      {{{"callsign", "\"N0CALL-9\""}, {"passcode", "\"abc\""}},
       {"error callsign: \"N0CALL-9\" is a placeholder that servers refuse: write your own "
        "callsign",
        "error passcode: is not a number: a passcode is a number of up to 5 digits"},
       2},
      // The address lookup and the upload share the retry keys: told once.
      {{{"latitude_override", ""},
        {"longitude_override", ""},
        {"address", "\"Paris\""},
        {"max_retry", "\"three\""},
        {"retry_on_fail", "\"no\""}},
       {"error max_retry: \"three\" is not a whole number: write one, such as 3",
        "error retry_on_fail: the text \"no\" counts as true (every text that is not empty "
        "does): write true or false without quotes"},
       2},
      {{{"callsign", "\"W1AW-123\""}},
       {"error callsign: \"W1AW-123\" is not a callsign APRS-IS accepts: 1 to 6 letters or "
        "digits, then optionally - and an SSID of 1 or 2 letters or digits (such as -9)"},
       1},
      {{{"callsign", "\"w1aw\""}},
       {"warning callsign: w1aw has lower-case letters: APRS callsigns are written in capitals"},
       0},
      {{{"passcode", "\"12345\""}},
       {"error passcode: does not belong to W1AW-10: the server would log in unverified and drop "
        "every packet; write the passcode of that callsign"},
       1},
      {{{"passcode", "-1"}},
       {"error passcode: -1 is receive-only and cannot send: write the passcode of W1AW-10"},
       1},
      {{{"passcode", ""}},  // the placeholder a run logs in with
       {"error passcode: is missing: the server would log in unverified and drop every packet; "
        "write the passcode of W1AW-10"},
       1},
      {{{"server", "\"aprs server\""}, {"tcp_port", "0"}},
       {"error server: \"aprs server\" is not a host name: write the name of an APRS-IS server, "
        "such as \"rotate.aprs2.net\"",
        "error tcp_port: 0 is not within 1 to 65535: the APRS-IS user port is 14580"},
       2},
      // A dry run sends nothing: the placeholder callsign and passcode are fine.
      {{{"upload_to_aprs_is", "false"}, {"callsign", "\"N0CALL\""}, {"passcode", "-1"}},
       {"Packet: N0CALL>APRS,TCPIP*:!4851.50N/00217.67E- Stellmark",
        "Dry run: the packet is printed, nothing is sent"},
       0},
      {{{"latitude_override", ""}, {"longitude_override", ""}, {"address", "\"Paris\""}},
       {"Position: looked up at start: Paris"},
       0},
      {{{"log_enabled", "true"}}, {"Log: DIR/aprs_log.txt"}, 0},
      {{{"log_enabled", "true"}, {"log_path", "\"missing/aprs_log.txt\""}},
       {"error log_path: the folder DIR/missing of the log file DIR/missing/aprs_log.txt does not "
        "exist or cannot be written by this user"},
       1},
  };
  for (const Case& c : cases) {
    Checked checked = check(with(c.changes));
    const std::string report = expect_findings(checked, c.findings, c.errors);
    EXPECT_EQ(checked.lines.back(), c.errors == 0   ? std::string("OK")
                                    : c.errors == 1 ? std::string("1 error")
                                                    : std::to_string(c.errors) + " errors")
        << report;
    // The passcode is a secret: no finding shows it.
    EXPECT_EQ(report.find("12345"), std::string::npos) << report;
  }
}

// Findings come in catalogue order, whatever order the file has.
TEST(Check, FindingsComeInCatalogueOrder) {
  Checked checked = check(support::config_with({}, {{"language", "\"en\""},
                                                    {"tcp_port", "\"port\""},
                                                    {"symbol_table", "\"x\""},
                                                    {"max_retry", "\"three\""},
                                                    {"callsign", "\"W1AW-10\""},
                                                    {"passcode", "\"25988\""},
                                                    {"latitude_override", "48.8584"},
                                                    {"longitude_override", "2.2945"},
                                                    {"interval_enabled", "false"},
                                                    {"simulate_track", "false"},
                                                    {"kept_for_me", "1"}}));
  std::vector<std::string> keys;
  for (const std::string& line : checked.lines)
    if (line.rfind("error ", 0) == 0 || line.rfind("warning ", 0) == 0)
      keys.push_back(line.substr(line.find(' ') + 1, line.find(':') - line.find(' ') - 1));
  EXPECT_EQ(keys,
            (std::vector<std::string>{"kept_for_me", "max_retry", "symbol_table", "tcp_port"}));
}

// A relative log_path as the check shows it: for --check FILE with a word on
// where it is taken against; for the packaged service's settings, in the
// service's folder, which systemd makes at its first start.
TEST(Check, TheLogLineSaysWhereARelativePathLands) {
  support::TempDir dir;
  dir.write("config.json", with({{"log_enabled", "true"}}));
  support::LanguageScope reset(Language::kChinese);
  auto log_line = [&](const std::string& folder, LogFolder where) {
    const CheckReport report = check_settings(dir.file("config.json"), folder, where);
    EXPECT_EQ(report.errors, 0) << folder;
    for (const std::string& line : report.lines)
      if (line.rfind("Log: ", 0) == 0) return line;
    return std::string();
  };
  EXPECT_EQ(log_line(dir.path(), LogFolder::kNamedFile),
            "Log: " + dir.path() +
                "/aprs_log.txt (a relative log_path is taken against the folder the program is "
                "started in)");
  EXPECT_EQ(log_line("/var/log/stellmark-not-made-yet", LogFolder::kService),
            "Log: /var/log/stellmark-not-made-yet/aprs_log.txt (where the service writes it: the "
            "service runs in that folder)");

  const struct {
    const char* settings;
    const char* folder;
  } services[] = {
      {"/usr/lib/stellmark/config.json", "/var/log/stellmark"},
      {"/etc/stellmark/config.json", "/var/log/stellmark"},
      {"/etc/stellmark/second.json", "/var/log/stellmark/second"},
      {"/etc/stellmark/sub/x.json", ""},
      {"/etc/stellmark/.json", ""},
      {"/etc/stellmark/notes.txt", ""},
      {"/home/ham/config.json", ""},
      {"config.json", ""},
  };
  for (const auto& service : services)
    EXPECT_EQ(service_working_directory(service.settings), service.folder) << service.settings;
}

TEST(Check, KnowsTheGpsSettings) {
  const Settings gps = {{"latitude_override", ""},
                        {"longitude_override", ""},
                        {"gpsd", R"({"host": "127.0.0.1", "port": 2947})"},
                        {"interval_seconds", "60"}};
  auto with_gps = [&](const Settings& changes) {
    Settings base = kGood;
    base.insert(base.end(), gps.begin(), gps.end());  // later entries win
    Settings all = changes;
    all.insert(all.begin(), base.begin(), base.end());
    return support::config_with({}, all);
  };
  Checked good = check(with_gps({}));
  EXPECT_EQ(good.errors, 0);
  // No etiquette warning for a mobile's minute, and no packet before a fix.
  EXPECT_EQ(good.lines, (std::vector<std::string>{
                            "Position: from gpsd at 127.0.0.1:2947; reports only while there is "
                            "a fix, the first with the first fix",
                            "Upload to: 127.0.0.1:14580",
                            "A report every 60 s until stopped",
                            "Log: off",
                            "Language: English (the language setting)",
                            "OK",
                        }));

  struct Case {
    Settings changes;
    std::vector<std::string> findings;
    int errors;
  };
  const std::vector<Case> cases = {
      {{{"gpsd", "true"}, {"latitude_override", "1"}, {"longitude_override", "2"}},
       {"error gpsd: must be an object (with host and port if not the defaults); an empty object "
        "means 127.0.0.1:2947"},
       1},
      {{{"gpsd", R"({"hots": "gps.local", "port": 70000})"}},
       {"error gpsd.hots: unknown setting; did you mean gpsd.host?",
        "error gpsd.port: 70000 is not within 1 to 65535: gpsd's port is 2947"},
       2},
      {{{"gpsd", R"({"host": "gps box"})"}},
       {"error gpsd.host: \"gps box\" is not a host name: write the name or address of the "
        "machine that runs gpsd, \"127.0.0.1\" for this one"},
       1},
      // Far outside common practice for a mobile station: warnings with their sources.
      {{{"interval_seconds", "30"}},
       {"warning interval_seconds: every 30 s is more often than once a minute: the APRS-IS "
        "custom (aprs-is.net) is at most one report a minute from a mobile station"},
       0},
      {{{"smart_beaconing", R"({"fast_rate_seconds": 30, "min_turn_seconds": 5})"},
        {"interval_seconds", ""}},
       {"warning smart_beaconing.fast_rate_seconds: 30 s is more often than once a minute: the "
        "APRS-IS custom (aprs-is.net) is at most one report a minute from a mobile station; "
        "HamHUD's published default is 180 s",
        "warning smart_beaconing.min_turn_seconds: 5 s is below the 15 s common with HamHUD's "
        "SmartBeaconing: heading noise while standing would peg a report every few seconds "
        "(aprs.fi flags positions less than 5 s apart)"},
       0},
      // A parked car beacons at the slow rate: a fixed station's rules.
      {{{"smart_beaconing", R"({"slow_rate_seconds": 20})"}, {"interval_seconds", ""}},
       {"error smart_beaconing.slow_rate_seconds: 20 s: a parked car would send the same "
        "position every 20 s, more often than once a minute: servers drop the same packet within "
        "30 s as a duplicate and map services flag the station; write 600 (10 minutes) or more "
        "(HamHUD's published default is 1800 s)"},
       1},
      {{{"smart_beaconing", R"({"slow_rate_seconds": 300})"}, {"interval_seconds", ""}},
       {"warning smart_beaconing.slow_rate_seconds: 300 s is too often for a parked car: the "
        "APRS-IS custom for a station that stands is every 10 to 30 minutes (600 to 1800 s)"},
       0},
      // A member cut short at one of its words is taken for the one it starts.
      {{{"smart_beaconing", R"({"fast_speed": 90})"}, {"interval_seconds", ""}},
       {"error smart_beaconing.fast_speed: unknown setting; did you mean "
        "smart_beaconing.fast_speed_kmh?"},
       1},
      // null is no rule: the run then needs interval_seconds, and so does the check.
      {{{"smart_beaconing", "null"}, {"interval_seconds", ""}},
       {"error interval_seconds: is required in periodic mode (interval_enabled true): a number "
        "of seconds above 0, such as 1800"},
       1},
      {{{"address", "\"Paris\""}}, {"warning address: not used: the position comes from gpsd"}, 0},
      {{{"phg", R"({"power_w": 25, "height_ft": 40, "gain_db": 6})"}},
       {"warning phg: not sent: a GPS station's reports carry course and speed where PHG would go"},
       0},
      // Every key a run with gpsd never reads, as the catalogue's steps say.
      {{{"geocode_cache", "\"cache.json\""}, {"track_steps", "5"}, {"simulate_track", "true"}},
       {"warning simulate_track: not used: the position comes from gpsd",
        "warning track_steps: not used: the position comes from gpsd",
        "warning geocode_cache: not used: the position comes from gpsd"},
       0},
      // The retry keys of a dry run with gpsd are read by nothing.
      {{{"upload_to_aprs_is", "false"}, {"max_retry", "\"three\""}},
       {"warning max_retry: not used: the position comes from gpsd"},
       0},
      // A fix's course and speed may come between the symbol code and the
      // packet's end: its line end would split the line.
      {{{"symbol", "\">\\n\""}, {"comment", "\"\""}},
       {"error symbol: holds a line break, which APRS-IS would split into two lines: keep it on "
        "one line (\\n in a JSON text is a line break)"},
       1},
      {{{"smart_beaconing", R"({"slow_speed_kmh": 200})"}, {"interval_seconds", ""}},
       {"error smart_beaconing: In setting smart_beaconing, slow_speed_kmh (200.0) must be below "
        "fast_speed_kmh (100.0)"},
       1},
      {{{"smart_beaconing", R"({"fast_rate_seconds": 120})"}, {"interval_seconds", ""}},
       {"Reports as SmartBeaconing decides: every 1800 s below 8 km/h, every 120 s above 100 "
        "km/h, and at corners"},
       0},
      {{{"position_ambiguity", "5"}},
       {"error position_ambiguity: must be a whole number from 0 to "
        "4: 5"},
       1},
      // A moving station goes on after an unconfirmed report, as the run does.
      {{{"confirm_delivery", "\"required\""}},
       {"Confirmation: each report is looked for on APRS-IS for up to 10 s through the "
        "receive-only login W1AW-SM; an unconfirmed report is logged as a failed one (in the log "
        "and the service status) and the station goes on"},
       0},
  };
  for (const Case& c : cases) expect_findings(check(with_gps(c.changes)), c.findings, c.errors);

  // Ambiguity shows in the packet of a fixed station.
  Checked ambiguous = check(with({{"position_ambiguity", "2"}}));
  ASSERT_GE(ambiguous.lines.size(), 2u);
  EXPECT_EQ(ambiguous.lines[1], "Packet: W1AW-10>APRS,TCPIP*:!4851.  N/00217.  E- Stellmark");
}

// Where the check and the run once disagreed, the check now says what the
// run does: keys a run never reads are not faulted, an object setting that is
// not one is an error wherever the run reads it (and the run stops on it).
TEST(Check, FaultsOnlyWhatTheRunReads) {
  struct Case {
    Settings changes;
    std::vector<std::string> findings;
    int errors;
  };
  const std::vector<Case> cases = {
      // SmartBeaconing's rule without gpsd is read by nothing.
      {{{"smart_beaconing", R"({"fast_rate_seconds": "x", "slow_speed_kmh": 500})"}},
       {"warning smart_beaconing: used only with gpsd, so not used here"},
       0},
      {{{"gpsd", "\"localhost\""}},
       {"error gpsd: must be an object (with host and port if not the defaults); an empty object "
        "means 127.0.0.1:2947"},
       1},
      {{{"phg", "\"PHG5360\""}},
       {"error phg: must be an object, with members among power_w, height_ft, gain_db, direction"},
       1},
      // Read with a compressed position too, though not sent after it.
      {{{"phg", R"({"power_w": 25, "height_ft": 40, "gain_db": 6, "direction": "up"})"},
        {"position_format", "\"compressed\""}},
       {},
       1},
      // 20.4 W and 58 ft: the nearest figures are 16 W and 40 ft.
      {{{"phg", R"({"power_w": 20.4, "height_ft": 58, "gain_db": 6})"}},
       {"warning phg.power_w: 20.4 W goes out as 16 W, the nearest PHG code",
        "warning phg.height_ft: 58 ft goes out as 40 ft, the nearest PHG code",
        "PHG4260: 16 W, 40 ft, 6 dB, omni"},
       0},
      // A track with no target stays at its start: the check refuses it
      // ahead of the run, and its summary says where the station stands.
      {{{"simulate_track", "true"}},
       {"error track_target_address: the simulated track has no target and would stay at its "
        "start: write track_target_address",
        "Position: a simulated track with no target, standing at its start (48.8584, 2.2945)"},
       1},
  };
  for (const Case& c : cases) expect_findings(check(with(c.changes)), c.findings, c.errors);

  // A moving station's session reconnects by its own rule: the retry keys
  // are not read.
  Checked session = check(with({{"latitude_override", ""},
                                {"longitude_override", ""},
                                {"gpsd", "{}"},
                                {"interval_seconds", "60"},
                                {"max_retry", "\"three\""},
                                {"retry_on_fail", "\"no\""}}));
  expect_findings(session, {}, 0);

  // One mistake, one finding: a line break is not also told as non-ASCII.
  Checked broken = check(with({{"comment", "\"a\\nb\""}}));
  EXPECT_EQ(std::count_if(broken.lines.begin(), broken.lines.end(),
                          [](const std::string& line) { return line.find(" comment: ") != std::string::npos; }),
            1);
}

// A relative geocode_cache is read where the run reads it: in the run's
// working directory, not the folder the check was started in.
TEST(Check, ReadsTheCacheWhereTheRunReadsIt) {
  support::TempDir settings_folder, run_folder;
  GeocodeCache(run_folder.file("cache.json")).store("Nowhere Street", {std::nullopt, "2026-12-01"});
  settings_folder.write(
      "config.json",
      with({{"latitude_override", ""}, {"longitude_override", ""}, {"address", "\"Nowhere Street\""},
            {"geocode_cache", "\"cache.json\""}}));
  support::LanguageScope reset(Language::kChinese);
  const CheckReport report =
      check_settings(settings_folder.file("config.json"), run_folder.path());
  EXPECT_EQ(report.errors, 1);
  bool told = false;
  for (const std::string& line : report.lines)
    told = told || (line.rfind("error address:", 0) == 0 &&
                    line.find(run_folder.file("cache.json")) != std::string::npos);
  EXPECT_TRUE(told);
}

TEST(Check, SpeaksTheLanguageOfTheSettingsAndBothBeforeThem) {
  Checked chinese = check(with({{"language", ""}, {"interval_seconds", "\"600\""}}));
  EXPECT_EQ(chinese.lines.front(),
            "错误 interval_seconds：\"600\" 不是大于 0 的秒数：请写不带引号的数，例如 1800");
  EXPECT_EQ(chinese.lines.back(), "1 个错误");

  Checked not_json = check("{\n  \"callsign\": \"W1AW\",\n  \"x\": tru\n}");
  EXPECT_EQ(not_json.lines,
            (std::vector<std::string>{
                "错误 config.json：不是有效的 JSON，第 3 行第 11 列（第 34 字节）：Invalid value.",
                "error config.json: not valid JSON at line 3, column 11 (byte 34): Invalid value.",
                "1 个错误", "1 error"}));

  // A comma after the last setting, told as such; the file is named as it is.
  {
    support::TempDir dir;
    dir.write("comma.json", "{\n  \"callsign\": \"W1AW\",\n}\n");
    const CheckReport comma = check_settings(dir.file("comma.json"), dir.path());
    ASSERT_GE(comma.lines.size(), 4u);
    EXPECT_EQ(comma.lines[3],
              "error comma.json: not valid JSON at line 3, column 1 (byte 24): a comma after the "
              "last item (line 2, column 21), which JSON does not allow: remove it");
  }

  // A line break or a tab typed inside a text.
  Checked broken = check("{\"comment\": \"two\nlines\", \"symbol\": \"a\tb\"}");
  EXPECT_EQ(broken.lines[1],
            "error config.json: not valid JSON at line 1, column 17 (byte 16): a line break typed "
            "inside a text, which JSON does not allow: write \\n for one, or keep the text on one "
            "line");
  Checked tab = check("{\"symbol\": \"a\tb\"}");
  EXPECT_EQ(tab.lines[1],
            "error config.json: not valid JSON at line 1, column 14 (byte 13): a tab typed inside a "
            "text, which JSON does not allow: write \\t or spaces");

  Checked bom = check("\xEF\xBB\xBF{}");
  ASSERT_EQ(bom.lines.size(), 4u);
  EXPECT_EQ(bom.lines[1],
            "error config.json: config.json starts with a UTF-8 byte-order mark (BOM): save it as "
            "UTF-8 without a BOM");

  Checked french = check(with({{"language", "\"fr\""}}));
  EXPECT_EQ(french.errors, 1);
  EXPECT_EQ(french.lines[0],
            "错误 language：只能是 \"zh\"（中文）或 \"en\"（英文）：\"fr\"");
  EXPECT_EQ(french.lines[1],
            "error language: must be \"zh\" (Chinese) or \"en\" (English): "
            "\"fr\"");
}

// --check reads what a run reads and then only prints: no connection, no
// log file, whatever the settings say.
TEST(CheckProgram, PrintsItsFindingsAndNeverConnectsOrWrites) {
  support::LoopbackServer server(support::aprs_verified());
  const std::string upload = with({{"server", "\"127.0.0.1\""},
                                   {"tcp_port", std::to_string(server.port())},
                                   {"log_enabled", "true"},
                                   {"debug_mode", "true"}});
  support::ProgramRun good(upload);
  good.start({}, {"--check"});
  auto result = good.wait();
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.err, "");
  auto lines = support::lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Settings file: " + good.app_dir() + "/config.json");
  EXPECT_EQ(lines.back(), "OK");

  support::ProgramRun bad(with({{"server", "\"127.0.0.1\""},
                                {"tcp_port", std::to_string(server.port())},
                                {"passcode", "-1"}}));
  bad.start({}, {"--check"});
  result = bad.wait();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(support::lines_of(result.out).back(), "1 error");

  // Another station's file, named relative to where the check is started:
  // checked as it is and named in the summary; the program's own file is
  // not read.
  support::ProgramRun other("not even JSON");
  support::write_file(other.work_dir() + "/second.json", upload);
  other.start({}, {"--check", "second.json"});
  result = other.wait();
  EXPECT_EQ(result.status, 0) << result.out;
  lines = support::lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Settings file: second.json");
  EXPECT_EQ(lines.back(), "OK");
  EXPECT_EQ(support::read_file(other.work_dir() + "/second.json"), upload);

  support::ProgramRun missing("{}");
  std::remove((missing.app_dir() + "/config.json").c_str());
  missing.start({}, {"--check"});
  EXPECT_EQ(missing.wait().status, 1);

  EXPECT_EQ(server.accepted(), 0u);
  EXPECT_FALSE(support::TempDir().exists("aprs_log.txt"));
  EXPECT_EQ(support::read_file(good.work_dir() + "/aprs_log.txt"), "");
}

}  // namespace
}  // namespace stellmark
