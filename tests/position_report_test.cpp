// The packet line and send_aprs_packet: what a report builds, prints or hands to the upload.
#include "aprs_uploader.h"

#include <chrono>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "error.h"
#include "support/outcome.h"
#include "support/fake_aprs_server.h"
#include "support/loopback_ports.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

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
      Config config =
          Config::parse(std::string("{\"upload_to_aprs_is\": ") + dry + ", " + settings + "}");
      ::testing::internal::CaptureStdout();
      send_aprs_packet(config, fixed(31.2304, 121.4737));
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + "\n") << settings << " " << dry;
    }
  }
}

TEST(SendAprsPacket, UploadsWhenUploadIsAbsentOrAnyNonEmptyText) {
  support::RefusingPort refusing;
  for (const char* upload :
       {"", ", \"upload_to_aprs_is\": \"false\"", ", \"upload_to_aprs_is\": true"}) {
    Config config = Config::parse(
        "{\"callsign\": \"N0CALL\", \"server\": \"127.0.0.1\", \"retry_on_fail\": false, "
        "\"tcp_port\": " +
        std::to_string(refusing.port()) + upload + "}");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(error_of([&] { send_aprs_packet(config, fixed(1, 2)); }), "Connection refused")
        << upload;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

TEST(SendAprsPacket, DebugAndLogLinesOfADryRun) {
  support::TempDir dir;
  support::ScopedWorkingDirectory cwd(dir.path());
  Config config = Config::parse(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"debug_mode\": true, "
      "\"log_enabled\": true}");
  ::testing::internal::CaptureStdout();
  send_aprs_packet(config, fixed(0, 0));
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
    EXPECT_EQ(error_of([&] { send_aprs_packet(Config::parse(settings), counting); }),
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
      Config config =
          Config::parse("{\"callsign\": \"N0CALL\", \"server\": \"127.0.0.1\", \"tcp_port\": " +
                        std::to_string(server.port()) + ", \"upload_to_aprs_is\": " + upload +
                        ", " + setting + "}");
      ::testing::internal::CaptureStdout();
      std::string error = error_of([&] { send_aprs_packet(config, fixed(1, 2)); });
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(error, "配置项 " + key + " 含有换行符，会在 APRS-IS 上拆成两行") << setting;
    }
  }
  Config nul = Config::parse("{\"upload_to_aprs_is\": false, \"callsign\": \"N0\\u0000CALL\"}");
  EXPECT_EQ(error_of([&] { send_aprs_packet(nul, fixed(1, 2)); }),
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
    Config config =
        Config::parse("{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", " + setting + "}");
    ::testing::internal::CaptureStdout();
    send_aprs_packet(config, fixed(1, 2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), packet + "\n") << setting;
  }
  // A fix's course and speed follow the symbol code, which no longer ends
  // the line.
  Config config = Config::parse(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"symbol\": \">\\n\"}");
  Position moving{1, 2};
  moving.course = 90;
  moving.speed = 10;
  EXPECT_EQ(error_of([&] { build_report(config, moving); }),
            "配置项 symbol 含有换行符，会在 APRS-IS 上拆成两行");
}

TEST(SendAprsPacket, NonFinitePositionFailsBeforeAnyOutput) {
  Config config = Config::parse(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"debug_mode\": true}");
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(send_aprs_packet(config, fixed(NAN, 0)), Error);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace stellmark
