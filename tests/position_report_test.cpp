// The packet line and send_aprs_packet: what a report builds, prints or hands to the upload.
#include "support/config_json.h"
#include "aprs_uploader.h"

#include <chrono>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "error.h"
#include "support/outcome.h"
#include "support/positions.h"
#include "support/fake_aprs_server.h"
#include "support/loopback_ports.h"
#include "support/message_language.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

// One report as a one-shot run sends it, with a status schedule of its own.
void send_report(const Settings& config, const PositionSource& coords_source) {
  StatusReports status(config);
  send_aprs_packet(config, coords_source, status);
}

using support::LoopbackServer;

using support::error_of;

PositionSource fixed(double latitude, double longitude) {
  return [=] { return Position{latitude, longitude}; };
}

TEST(BuildRawPacket, PiecesInOrderAndCommentOnlyWhenGiven) {
  EXPECT_EQ(_build_raw_packet("N0CALL", {31.2304, 121.4737}, "/", ">", "", 0),
            "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>");
  EXPECT_EQ(_build_raw_packet("N0CALL", {31.2304, 121.4737}, "/", ">", "hello", 0),
            "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> hello");
  EXPECT_EQ(_build_raw_packet("N0CALL", {-22.9068, -43.1729}, "/", ">", "", 0),
            "N0CALL>APRS,TCPIP*:!2254.41S/04310.37W>");
  EXPECT_EQ(_build_raw_packet("bg4abc-9", {0, 0}, "/", ">", " 二 ", 0),
            "bg4abc-9>APRS,TCPIP*:!0000.00N/00000.00E>  二 ");
}

using support::moving;

// The reference's own examples of compressed positions, DAO's carry into
// the whole minute, PHG in place of course/speed.
TEST(PacketForms, CompressedDaoAndPhgAsTheReferenceWritesThem) {
  PacketForm compressed;
  compressed.compressed = true;
  PacketForm dao;
  dao.dao = true;
  PacketForm phg;
  phg.phg = phg_codes(25, 40, 6, 0);
  const struct {
    Position position;
    std::string table;
    PacketForm form;
    std::string comment, packet;
  } cases[] = {
      // APRS 1.0.1 chapter 9: 49 30' N, 72 45' W, course 88, 36.2 knots
      // (the reference cuts 190463 x 107.25 to 20427156, "<*e7"; rounded to
      // the nearest, it is 20427157, "<*e8", half the error)...
      {moving(49.5, -72.75, 88, 36.2, std::nullopt), "/", compressed, "",
       "N0CALL>APRS,TCPIP*:!/5L!!<*e8>7P["},
      // ... and altitude 10004 ft in place of course/speed.
      {moving(49.5, -72.75, std::nullopt, std::nullopt, 10004 * 0.3048), "/", compressed, "",
       "N0CALL>APRS,TCPIP*:!/5L!!<*e8>S]S"},
      // Course/speed win; the altitude then goes in the comment.
      {moving(49.5, -72.75, 88, 36.2, 100), "/", compressed, "hi",
       "N0CALL>APRS,TCPIP*:!/5L!!<*e8>7P[/A=000328 hi"},
      // Nothing to carry, and an overlay digit as a letter.
      {{49.5, -72.75}, "3", compressed, "", "N0CALL>APRS,TCPIP*:!d5L!!<*e8>   "},
      // DAO: the third decimal apart; two decimals of the rounded
      // thousandths, carried into the degree; padded for Dire Wolf.
      {{48.85837, 2.294481}, "/", dao, "Stellmark",
       "N0CALL>APRS,TCPIP*:!4851.50N/00217.66E>!W29! Stellmark"},
      {{1.99999333, 0.00001667}, "/", dao, "", "N0CALL>APRS,TCPIP*:!0200.00N/00000.00E>!W01!  "},
      // Within a hundredth of a minute south of the equator or west of the
      // prime meridian, decoders would add the digits northward or
      // eastward: the field goes alone.
      {{1.99999333, -0.00001667}, "/", dao, "", "N0CALL>APRS,TCPIP*:!0200.00N/00000.00W>"},
      {{-0.00003, 10.5}, "/", dao, "", "N0CALL>APRS,TCPIP*:!0000.00S/01030.00E>"},
      {{-0.0002, -0.0002}, "/", dao, "", "N0CALL>APRS,TCPIP*:!0000.01S/00000.01W>!W22!  "},
      {moving(48.85837, 2.294481, 90, 36, 100), "/", dao, "",
       "N0CALL>APRS,TCPIP*:!4851.50N/00217.66E>090/036/A=000328!W29!"},
      // PHG where course/speed would go, and not beside them.
      {{48.85837, 2.294481}, "/", phg, "x", "N0CALL>APRS,TCPIP*:!4851.50N/00217.67E>PHG5260 x"},
      {moving(48.85837, 2.294481, 90, 36, std::nullopt), "/", phg, "",
       "N0CALL>APRS,TCPIP*:!4851.50N/00217.67E>090/036"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_build_raw_packet("N0CALL", c.position, c.table, ">", c.comment, c.form), c.packet);
}

// PHG's codes: the nearest figure of each (watts and feet, not their
// roots or logarithms), within its digit, halfway going up.
TEST(PacketForms, PhgTakesTheNearestCodes) {
  const struct {
    double watts, feet, gain;
    int direction;
    std::string phg;
  } cases[] = {
      {25, 40, 6, 0, "PHG5260"},      {20, 80, 6, 1, "PHG4361"},    {0.2, 5, 0, 8, "PHG0008"},
      {100, 10000, 12, 0, "PHG9990"}, {2.3, 14.2, 2.5, 4, "PHG1034"}, {2.5, 15, 2.4, 0, "PHG2120"},
      {20.4, 58, 6, 0, "PHG4260"},    {0.3, 10, 0, 0, "PHG0000"},   {20.6, 61, 6, 0, "PHG5360"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(phg_extension(phg_codes(c.watts, c.feet, c.gain, c.direction)), c.phg)
        << c.watts << " W, " << c.feet << " ft, " << c.gain << " dB";
}

// What the settings make of a report's form, and what they refuse.
TEST(PacketForms, TheSettingsThatDoNotGoTogetherAreRefused) {
  const std::string base = R"({"callsign": "N0CALL", "language": "en", )";
  auto form_of = [&](const std::string& more) { return packet_form(support::settings_of(base + more + "}")); };
  EXPECT_TRUE(form_of(R"("position_format": "compressed")").compressed);
  EXPECT_FALSE(form_of(R"("position_format": "compressed", "position_dao": true)").dao);
  EXPECT_EQ(phg_extension(*form_of(R"("phg": {"power_w": 25, "height_ft": 40, "gain_db": 6}, "simulate_track": false)").phg),
            "PHG5260");
  // Not after a compressed position, and not with gpsd.
  EXPECT_FALSE(form_of(R"("phg": {"power_w": 25, "height_ft": 40, "gain_db": 6}, "position_format": "compressed")").phg);
  EXPECT_FALSE(form_of(R"("phg": {"power_w": 25, "height_ft": 40, "gain_db": 6}, "gpsd": {})").phg);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"("position_format": "base91")",
       "Setting position_format must be \"uncompressed\" or \"compressed\": \"base91\""},
      {R"("position_format": "compressed", "position_ambiguity": 2)",
       "Setting position_ambiguity cannot be used with a compressed position (position_format "
       "\"compressed\"), which has no ambiguity: write 0, or use \"uncompressed\""},
      {R"("position_dao": true, "position_ambiguity": 1)",
       "Setting position_ambiguity cannot be used with position_dao: the DAO digits would give "
       "back what the ambiguity hides"},
      {R"("phg": {"height_ft": 40, "gain_db": 6})", "Setting phg.power_w is missing from config.json (stellmark --check lists what a run needs)"},
      {R"("phg": {"power_w": -1, "height_ft": 40, "gain_db": 6})",
       "Setting phg.power_w must be a power in watts, 0 or more: -1"},
      {R"("phg": {"power_w": 5, "height_ft": 0, "gain_db": 6})",
       "Setting phg.height_ft must be a height in feet above 0 (above the average terrain): 0"},
      {R"("phg": {"power_w": 5, "height_ft": 40, "gain_db": 6, "direction": "up"})",
       "Setting phg.direction must be omni or one of N, NE, E, SE, S, SW, W, NW: \"up\""},
  };
  for (const auto& [more, error] : refused) {
    support::LanguageScope english(Language::kEnglish);
    EXPECT_EQ(error_of([&] { form_of(more); }), error) << more;
  }
}

// A status report goes with the first report, then with the first one
// 30 minutes or more after it last went.
TEST(StatusReports, WithTheFirstReportThenEveryHalfHourAtMost) {
  StatusReports none(support::settings_of(R"({"callsign": "N0CALL"})"));
  EXPECT_EQ(none.due(0), "");
  StatusReports status(support::settings_of(R"({"callsign": "N0CALL", "status": "QRV 145.500"})"));
  EXPECT_EQ(status.due(100), "N0CALL>APRS,TCPIP*:>QRV 145.500");
  EXPECT_EQ(status.due(200), "N0CALL>APRS,TCPIP*:>QRV 145.500");  // not sent yet
  status.sent(200);
  EXPECT_EQ(status.due(200 + kStatusSeconds - 1), "");
  EXPECT_EQ(status.due(200 + kStatusSeconds), "N0CALL>APRS,TCPIP*:>QRV 145.500");
}

// The status goes on the report's own connection, after it; a dry run
// prints it after the packet line.
TEST(SendAprsPacket, TheStatusGoesAfterTheReportOnItsConnection) {
  LoopbackServer server(support::aprs_verified());
  const std::string settings = R"({"callsign": "N0CALL", "passcode": "13023", "server": "127.0.0.1",
      "status": "QRV 145.500", "tcp_port": )" + std::to_string(server.port());
  send_report(support::settings_of(settings + "}"), fixed(1, 2));
  ASSERT_TRUE(server.wait_for_ended(1));
  EXPECT_EQ(server.received()[0],
            "user N0CALL pass 13023 vers Quorvel-Stellmark 1.0 filter p/N0CALL\r\n"
            "N0CALL>APRS,TCPIP*:!0100.00N/00200.00E>\r\nN0CALL>APRS,TCPIP*:>QRV 145.500\r\n");
  ::testing::internal::CaptureStdout();
  send_report(support::settings_of(settings + R"(, "upload_to_aprs_is": false})"), fixed(1, 2));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "N0CALL>APRS,TCPIP*:!0100.00N/00200.00E>\nN0CALL>APRS,TCPIP*:>QRV 145.500\n");
}

// Dry runs through send_aprs_packet: what the settings make of the line.
TEST(SendAprsPacket, DryRunPrintsThePacketLineBuiltFromTheSettings) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"callsign\": \"N0CALL\"", "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>"},
      {"\"callsign\": \"N0CALL\", \"comment\": \"0\"", "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> 0"},
      {"\"callsign\": \"N0CALL\", \"comment\": 0", "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>"},
      {"\"callsign\": \"N0CALL\", \"comment\": null", "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>"},
      {"\"callsign\": \"N0CALL\", \"comment\": 42", "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> 42"},
      {"\"callsign\": \"N0CALL\", \"symbol_table\": \"\"",
       "N0CALL>APRS,TCPIP*:!3113.82N12128.42E>"},
      {"\"callsign\": \"N0CALL\", \"symbol_table\": \"\\\\\", \"symbol\": \"k\"",
       "N0CALL>APRS,TCPIP*:!3113.82N\\12128.42Ek"},
  };
  for (const auto& [settings, line] : cases) {
    for (const char* dry : {"false", "0", "\"\"", "null"}) {
      Settings config =
          support::settings_of(std::string("{\"upload_to_aprs_is\": ") + dry + ", " + settings + "}");
      ::testing::internal::CaptureStdout();
      send_report(config, fixed(31.2304, 121.4737));
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + "\n") << settings << " " << dry;
    }
  }
}

TEST(SendAprsPacket, UploadsWhenUploadIsAbsentOrAnyNonEmptyText) {
  support::RefusingPort refusing;
  for (const char* upload :
       {"", ", \"upload_to_aprs_is\": \"false\"", ", \"upload_to_aprs_is\": true"}) {
    Settings config = support::settings_of(
        "{\"callsign\": \"N0CALL\", \"server\": \"127.0.0.1\", \"retry_on_fail\": false, "
        "\"tcp_port\": " +
        std::to_string(refusing.port()) + upload + "}");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(error_of([&] { send_report(config, fixed(1, 2)); }), "Connection refused")
        << upload;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

TEST(SendAprsPacket, DebugAndLogLinesOfADryRun) {
  support::TempDir dir;
  support::ScopedWorkingDirectory cwd(dir.path());
  Settings config = support::settings_of(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"debug_mode\": true, "
      "\"log_enabled\": true}");
  ::testing::internal::CaptureStdout();
  send_report(config, fixed(0, 0));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[DEBUG] 构建报文: N0CALL>APRS,TCPIP*:!0000.00N/00000.00E>\n"
            "N0CALL>APRS,TCPIP*:!0000.00N/00000.00E>\n");
  std::string log = dir.read("aprs_log.txt");
  EXPECT_EQ(log.substr(21),
            " 模拟模式：不上传，仅打印 -> N0CALL>APRS,TCPIP*:!0000.00N/00000.00E>\n");
}

TEST(SendAprsPacket, MissingCallsignFailsAfterThePositionWasTaken) {
  for (const char* settings :
       {"{}", "{\"callsign\": null}", "{\"callsign\": \"\"}", "{\"callsign\": false}"}) {
    int pulls = 0;
    PositionSource counting = [&] {
      ++pulls;
      return Position{1, 2};
    };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(error_of([&] { send_report(support::settings_of(settings), counting); }),
              "配置缺少 callsign");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(pulls, 1) << settings;
  }
}

// A line break inside a setting would split the login or the packet line on
// the server and forge a line of its own; such a report ends before anything
// is printed or sent, naming the setting but never the passcode's value.
TEST(SendAprsPacket, SettingsThatWouldSplitALineAreRefusedBeforeAnythingIsSent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"comment\": \"a\\r\\nN0TEST>APRS:>injected\"", "comment"},
      {"\"comment\": \"a\\nb\\r\\n\"", "comment"},
      {"\"callsign\": \"N0CALL\\r\\n\"", "callsign"},
      {"\"callsign\": \"N0\\rCALL\"", "callsign"},
      {"\"passcode\": \"13579\\nuser X pass 1\"", "passcode"},
      {"\"symbol_table\": \"/\\n\"", "symbol_table"},
      {"\"symbol\": \">\\r\\n\", \"comment\": \"x\"", "symbol"},
  };
  support::LoopbackServer server(support::aprs_verified());
  for (const auto& [setting, key] : cases) {
    for (const char* upload : {"false", "true"}) {
      Settings config =
          support::settings_of("{\"callsign\": \"N0CALL\", \"server\": \"127.0.0.1\", \"tcp_port\": " +
                        std::to_string(server.port()) + ", \"upload_to_aprs_is\": " + upload +
                        ", " + setting + "}");
      ::testing::internal::CaptureStdout();
      std::string error = error_of([&] { send_report(config, fixed(1, 2)); });
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(error, "配置项 " + key + " 含有换行符，会在 APRS-IS 上拆成两行") << setting;
    }
  }
  Settings nul = support::settings_of("{\"upload_to_aprs_is\": false, \"callsign\": \"N0\\u0000CALL\"}");
  EXPECT_EQ(error_of([&] { send_report(nul, fixed(1, 2)); }),
            "配置项 callsign 含有 NUL 字符，不能放进 APRS-IS 的一行");
  EXPECT_EQ(server.accepted(), 0u);
}

// Line ends at the very end of the packet line are taken up by its own
// CR LF, as they always were.
TEST(SendAprsPacket, LineEndsAtTheVeryEndOfThePacketStay) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"comment\": \"hello\\r\\n\"", "N0CALL>APRS,TCPIP*:!0100.00N/00200.00E> hello\r\n"},
      {"\"symbol\": \">\\n\"", "N0CALL>APRS,TCPIP*:!0100.00N/00200.00E>\n"},
      {"\"symbol\": \">\\n\", \"comment\": \"\"", "N0CALL>APRS,TCPIP*:!0100.00N/00200.00E>\n"},
  };
  for (const auto& [setting, packet] : cases) {
    Settings config =
        support::settings_of("{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", " + setting + "}");
    ::testing::internal::CaptureStdout();
    send_report(config, fixed(1, 2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), packet + "\n") << setting;
  }
  // A fix's course and speed follow the symbol code, which no longer ends
  // the line.
  Settings config = support::settings_of(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"symbol\": \">\\n\"}");
  Position moving{1, 2};
  moving.course = 90;
  moving.speed = 10;
  EXPECT_EQ(error_of([&] { build_report(config, moving); }),
            "配置项 symbol 含有换行符，会在 APRS-IS 上拆成两行");
}

TEST(SendAprsPacket, NonFinitePositionFailsBeforeAnyOutput) {
  Settings config = support::settings_of(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"debug_mode\": true}");
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(send_report(config, fixed(NAN, 0)), Error);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace stellmark
