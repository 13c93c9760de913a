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
  EXPECT_EQ(_build_raw_packet("N0CALL", 31.2304, 121.4737, "/", ">", ""),
            "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>");
  EXPECT_EQ(_build_raw_packet("N0CALL", 31.2304, 121.4737, "/", ">", "hello"),
            "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> hello");
  EXPECT_EQ(_build_raw_packet("N0CALL", -22.9068, -43.1729, "/", ">", ""),
            "N0CALL>APRS,TCPIP*:!2254.41S/04310.37W>");
  EXPECT_EQ(_build_raw_packet("bg4abc-9", 0, 0, "/", ">", " 二 "),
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

TEST(SendAprsPacket, NonFinitePositionFailsBeforeAnyOutput) {
  Config config = Config::parse(
      "{\"upload_to_aprs_is\": false, \"callsign\": \"N0CALL\", \"debug_mode\": true}");
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(send_aprs_packet(config, fixed(NAN, 0)), Error);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace stellmark
