// Uploads to fake APRS-IS servers on 127.0.0.1.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "aprs_is.h"
#include "aprs_uploader.h"
#include "error.h"
#include "server_reply.h"
#include "support/outcome.h"
#include "support/config_json.h"
#include "support/fake_aprs_is.h"
#include "support/fake_aprs_server.h"
#include "support/program_run.h"
#include "support/loopback_ports.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

using support::lines_of;
using support::LoopbackServer;

// What one call of upload() left behind, as seen from three sides: the exception text, the
// captured standard output and the log file. The log is the whole file, so it also holds the
// messages of earlier uploads in the same test.
struct Upload {
  std::string error;  // "" when the upload succeeded
  std::vector<std::string> out;
  std::vector<std::string> log;  // messages, without timestamps
  double seconds = 0;
};

// Runs the uploader inside the test process. Each test gets its own temporary directory as working
// directory, which is where upload() looks for aprs_log.txt afterwards.
class UploadTest : public ::testing::Test {
 protected:
  // Settings for an upload to 127.0.0.1:|port|, debug output and logging on.
  static std::string settings(int port, const support::Settings& changes = {}) {
    support::Settings all = {{"server", "\"127.0.0.1\""}, {"tcp_port", std::to_string(port)},
                             {"callsign", "\"N0CALL\""},  {"passcode", "\"-1\""},
                             {"debug_mode", "true"},      {"log_enabled", "true"}};
    // The changes follow the defaults, so a key can stand in the list twice. Overriding relies on
    // the later entry winning: passcode "-1" followed by 24680 must reach the wire as 24680.
    all.insert(all.end(), changes.begin(), changes.end());
    return support::dry_run_config(all);
  }

  Upload upload(const std::string& settings_json, const std::string& packet) {
    Upload result;
    // Parsed outside the try and before the clock starts: settings that cannot be read end the
    // test instead of passing for a failed upload, and the parsing is not in the measured time.
    Settings config = support::settings_of(settings_json);
    auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStdout();
    try {
      _send_via_aprsis(config, packet);
    } catch (const Error& e) {
      // An Error becomes part of the result, so tests can check the text together with the output
      // and the log. Other exception types leave upload() and fail the test.
      result.error = e.what();
    }
    // Reached after success and after an Error alike. The capture has to end here, because
    // googletest allows one capture of standard output at a time and several tests upload in a
    // loop.
    result.out = lines_of(::testing::internal::GetCapturedStdout());
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reads the file from its start, not just what this upload added. A test that compares the
    // exact log after several uploads has to delete the file in between.
    result.log = support::log_messages(dir_.read("aprs_log.txt"));
    return result;
  }

  // Must stay declared before cwd_, which is built from its path. Members are destroyed in reverse
  // order, so cwd_ goes first, while the directory object still exists.
  support::TempDir dir_;
  support::ScopedWorkingDirectory cwd_{dir_.path()};
};

TEST_F(UploadTest, SendsTheLoginLineThenThePacketLineExactly) {
  LoopbackServer server(support::aprs_verified());
  const std::string packet = "bg4xyz-9>APRS,TCPIP*:!3113.82N/12128.42E> 你好";
  auto result = upload(
      settings(server.port(), {{"callsign", "\"bg4xyz-9\""}, {"passcode", "24680"}}), packet);
  EXPECT_EQ(result.error, "");
  // upload() can return before the server has finished with the connection. Waiting for its end
  // comes first, so that received()[0] exists and is complete when compared.
  ASSERT_TRUE(server.wait_for_ended(1));
  // Compares the whole byte stream, so an extra line, a changed letter case in the callsign or a
  // missing CRLF fails the test. The filter repeats the callsign as configured.
  EXPECT_EQ(server.received()[0],
            "user bg4xyz-9 pass 24680 vers Quorvel-Stellmark 1.0 filter p/bg4xyz-9\r\n" + packet +
                "\r\n");
  const std::string port = std::to_string(server.port());
  // One reply holds two lines. Splitting the output at "\n" leaves the "\r" on the first, while
  // the end of the reply was trimmed before printing, so the second has none.
  EXPECT_EQ(result.out, (std::vector<std::string>{
                            "[DEBUG] 连接 APRS-IS 127.0.0.1:" + port + " 第 1 次",
                            "[DEBUG] 服务器返回: # aprsc 2.1.19-g730c5c0\r",
                            "# logresp bg4xyz-9 verified, server T2TEST",
                            "[DEBUG] 上传完成: " + packet,
                        }));
  EXPECT_EQ(result.log, (std::vector<std::string>{"已上传 APRS 包: " + packet}));
  // The passcode is a secret: nowhere but on the wire.
  for (const auto& line : result.out) EXPECT_EQ(line.find("24680"), std::string::npos);
}

TEST_F(UploadTest, PacketLineEndsWithExactlyOneCrLfAndShowsWithoutTrailingSpace) {
  // The rule behind the pairs: a packet that already ends in CRLF goes out unchanged, even as
  // "X\r\r\n"; otherwise its trailing CR and LF characters are all removed and one CRLF is added,
  // so "X\n\r" becomes "X\r\n". A CR inside the text and trailing spaces stay.
  const std::vector<std::pair<std::string, std::string>> endings = {
      {"X", "X\r\n"},         {"X\n", "X\r\n"},       {"X\r", "X\r\n"},   {"X\r\n", "X\r\n"},
      {"X\n\r\n", "X\n\r\n"}, {"X\r\r\n", "X\r\r\n"}, {"X\r\r", "X\r\n"}, {"X\n\r", "X\r\n"},
      {"X\n\n", "X\r\n"},     {"A\rB", "A\rB\r\n"},   {"X  ", "X  \r\n"},
  };
  for (const auto& [packet, wire] : endings) {
    // A new server for each case, so that received()[0] belongs to this packet and not to an
    // earlier one.
    LoopbackServer server(support::aprs_verified_closing_after_packet());
    auto result =
        upload(settings(server.port(), {{"debug_mode", "false"}}), "N0CALL>APRS:" + packet);
    EXPECT_EQ(result.error, "");
    ASSERT_TRUE(server.wait_for_ended(1));
    const std::string received = server.received()[0];
    // Skips the login line: the first CRLF ends it, and what follows those two bytes is the packet
    // line.
    EXPECT_EQ(received.substr(received.find("\r\n") + 2), "N0CALL>APRS:" + wire);
  }
  // Trailing spaces go out but are not shown.
  auto lines = lines_of(dir_.read("aprs_log.txt"));
  // The time stamp and the space after it take 22 characters. The last case was "X" with two
  // spaces, so this line shows that they are missing from the log.
  EXPECT_EQ(lines.back().substr(22), "已上传 APRS 包: N0CALL>APRS:X");
}

TEST_F(UploadTest, UnverifiedLoginInTheFirstReplyFailsBeforeThePacketGoesOut) {
  LoopbackServer server(support::aprs_unverified_at_login());
  auto result = upload(settings(server.port(), {{"retry_on_fail", "false"}}), "N0CALL>APRS:!x");
  const std::string why = "APRS-IS 服务器未验证 N0CALL 的登录，数据包不会被转发：请检查 passcode";
  EXPECT_EQ(result.error, why);
  // The 3 is the configured limit, not the number of attempts made: with retry_on_fail off the log
  // still says 1/3 and no second line follows.
  EXPECT_EQ(result.log, (std::vector<std::string>{"上传失败（尝试 1/3）：" + why}));
  for (const auto& line : result.out) EXPECT_EQ(line.find("上传完成"), std::string::npos);
  ASSERT_TRUE(server.wait_for_ended(1));
  // The server got the login line and nothing of the packet: the verdict in the first reply is
  // checked before the packet is sent.
  EXPECT_EQ(server.received()[0].find("N0CALL>APRS:!x"), std::string::npos);
}

// Another attempt cannot mend a passcode the server refuses: one is made.
TEST_F(UploadTest, UnverifiedLoginInTheSecondReplyFailsAfterThePacketWentOutOnce) {
  LoopbackServer server(support::aprs_unverified_after_packet());
  auto result = upload(settings(server.port(), {{"max_retry", "2"}}), "N0CALL>APRS:!x");
  const std::string why = "APRS-IS 服务器未验证 N0CALL 的登录，数据包不会被转发：请检查 passcode";
  EXPECT_EQ(result.error, why);
  // Retrying is on and a second attempt would be allowed, so the single 1/2 line, together with
  // the one accepted connection below, shows that a refused login ends the loop early.
  EXPECT_EQ(result.log, (std::vector<std::string>{"上传失败（尝试 1/2）：" + why}));
  ASSERT_TRUE(server.wait_for_ended(1));
  EXPECT_EQ(server.accepted(), 1u);
  // Unlike a refusal in the first reply, this one comes too late to hold the packet back. The
  // upload still has to be reported as failed.
  EXPECT_NE(server.received()[0].find("N0CALL>APRS:!x\r\n"), std::string::npos);
  for (const auto& line : result.out) EXPECT_EQ(line.find("上传完成"), std::string::npos);
}

TEST_F(UploadTest, SilentServerStillCountsAsDoneAfterBothReadsTimeOut) {
  LoopbackServer server(support::aprs_silent());
  auto result = upload(settings(server.port()), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "");
  // The two reads and the pause add up to 10.2 s. Leaving out either read would end near 5.2 s,
  // and a retry would go past the upper bound.
  EXPECT_GT(result.seconds, 10.0);  // 5 s + 0.2 s + 5 s
  EXPECT_LT(result.seconds, 12.0);
  // The connection, the missing login reply and the completion. The second read also times out but
  // adds no line of its own.
  ASSERT_EQ(result.out.size(), 3u);
  EXPECT_EQ(result.out[1], "[DEBUG] 未收到服务器登录响应（可忽略）");
  EXPECT_EQ(result.out[2], "[DEBUG] 上传完成: N0CALL>APRS:!x");
  EXPECT_EQ(result.log, (std::vector<std::string>{"已上传 APRS 包: N0CALL>APRS:!x"}));
}

TEST_F(UploadTest, ServerThatClosesWithoutAWordGivesNoReplyLine) {
  LoopbackServer server(support::aprs_close_after_login());
  auto result = upload(settings(server.port(), {{"retry_on_fail", "false"}}), "N0CALL>APRS:!x");
  // Less than one 5 s read, so the close itself must have ended the wait.
  EXPECT_LT(result.seconds, 3.0);
  ASSERT_GE(result.out.size(), 1u);
  for (const auto& line : result.out) {
    EXPECT_EQ(line.find("服务器返回"), std::string::npos);
    // This note belongs to a read that timed out. A closed connection must not be reported as mere
    // silence, which counts as a success.
    EXPECT_EQ(line.find("未收到服务器登录响应"), std::string::npos);
  }
  // A server that hangs up at the login took no packet: the attempt failed
  // (as a TLS port does with a plain login), whether the close or a reset
  // reached the read.
  EXPECT_FALSE(result.error.empty());
  // The error text depends on whether a close or a reset arrived, so the log is compared with the
  // error that was actually thrown.
  EXPECT_EQ(result.log, std::vector<std::string>{"上传失败（尝试 1/3）：" + result.error});
}

TEST_F(UploadTest, ServerThatClosesRightAfterAcceptingEndsTheAttemptAtOnce) {
  LoopbackServer server(support::aprs_close_at_once());
  auto result = upload(settings(server.port(), {{"retry_on_fail", "false"}}), "N0CALL>APRS:!x");
  // Below the 5 s of a single read: the attempt may not sit out a timeout on a connection that is
  // already gone.
  EXPECT_LT(result.seconds, 3.0);
  ASSERT_GE(result.out.size(), 1u);
  // The reset can arrive before the login line is sent (the send fails) or
  // reach the read as a reset or a close: each a failed attempt, logged as
  // one.
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(result.log, std::vector<std::string>{"上传失败（尝试 1/3）：" + result.error});
  for (const auto& line : result.out) EXPECT_EQ(line.find("上传完成"), std::string::npos);
}

TEST_F(UploadTest, RefusedConnectionIsTriedThreeTimesWithGrowingWaits) {
  support::RefusingPort refusing;
  auto result = upload(settings(refusing.port()), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "Connection refused");
  // Refusals come back at once on loopback, so the time is nearly all waiting: 1 s + 2 s = 3 s. A
  // third wait of 3 s or more would break the upper bound.
  EXPECT_GT(result.seconds, 2.9);  // waits of 1 s and 2 s, none after the third
  EXPECT_LT(result.seconds, 6.0);  // room for a slow or emulated machine
  const std::string port = std::to_string(refusing.port());
  EXPECT_EQ(result.out,
            (std::vector<std::string>{"[DEBUG] 连接 APRS-IS 127.0.0.1:" + port + " 第 1 次",
                                      "[DEBUG] 连接 APRS-IS 127.0.0.1:" + port + " 第 2 次",
                                      "[DEBUG] 连接 APRS-IS 127.0.0.1:" + port + " 第 3 次"}));
  EXPECT_EQ(result.log, (std::vector<std::string>{"上传失败（尝试 1/3）：Connection refused",
                                                  "上传失败（尝试 2/3）：Connection refused",
                                                  "上传失败（尝试 3/3）：Connection refused"}));
}

TEST_F(UploadTest, RetrySettingsDecideTheNumberOfAttempts) {
  struct Case {
    support::Settings changes;
    std::vector<std::string> log;
  };
  // Each entry gives the changed settings and the attempt counts expected in the log. A null
  // retry_on_fail counts as off. A max_retry of 0 or -2 still makes one attempt and is logged as
  // it stands. The string "2" is converted to a number, but the string "false" counts as on, so
  // both attempts are made.
  const std::vector<Case> cases = {
      {{{"retry_on_fail", "false"}}, {"1/3"}},
      {{{"retry_on_fail", "null"}}, {"1/3"}},
      {{{"max_retry", "0"}}, {"1/0"}},
      {{{"max_retry", "-2"}}, {"1/-2"}},
      {{{"max_retry", "\"2\""}}, {"1/2", "2/2"}},
      {{{"retry_on_fail", "\"false\""}, {"max_retry", "2"}}, {"1/2", "2/2"}},
  };
  for (const auto& c : cases) {
    support::RefusingPort refusing;
    // The log grows from upload to upload. Without this, the second case would also find the 1/3
    // line of the first.
    std::remove(dir_.file("aprs_log.txt").c_str());
    auto result = upload(settings(refusing.port(), c.changes), "N0CALL>APRS:!x");
    std::vector<std::string> expected;
    for (const auto& count : c.log)
      expected.push_back("上传失败（尝试 " + count + "）：Connection refused");
    // Names the first changed setting of the case, since a failure inside the loop would not
    // otherwise say which entry it came from.
    EXPECT_EQ(result.log, expected) << c.changes[0].first << "=" << c.changes[0].second;
  }
}

TEST_F(UploadTest, PortOutsideTheRangeIsAFailedAttemptThatNamesIt) {
  // 70000 converts to an integer, so it passes the settings check and fails inside the attempt,
  // where it is logged as 1/3. A port that is no number at all fails earlier and leaves no log
  // line.
  auto result = upload(settings(70000, {{"retry_on_fail", "false"}}), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "端口 70000 超出 0 到 65535 的范围");
  EXPECT_EQ(result.log,
            (std::vector<std::string>{"上传失败（尝试 1/3）：端口 70000 超出 0 到 65535 的范围"}));
}

TEST_F(UploadTest, UnconvertiblePortOrMaxRetryFailsBeforeAnyConnection) {
  LoopbackServer server(support::aprs_verified());
  const std::vector<std::pair<support::Settings, std::string>> cases = {
      {{{"tcp_port", "\"port\""}}, "配置项 tcp_port 无法转换为整数：\"port\""},
      {{{"tcp_port", "null"}}, "配置项 tcp_port 无法转换为整数：null"},
      {{{"max_retry", "\"many\""}}, "配置项 max_retry 无法转换为整数：\"many\""},
  };
  for (const auto& [changes, message] : cases) {
    // Adds the bad value to the finished JSON text: the closing brace is cut off and the key is
    // written again before a new one. A key such as tcp_port then appears twice, and the case
    // depends on the parser taking the later value.
    std::string json = settings(server.port());
    json.pop_back();
    json += ", \"" + changes[0].first + "\": " + changes[0].second + "}";
    auto result = upload(json, "N0CALL>APRS:!x");
    EXPECT_EQ(result.error, message);
    // Not even the line announcing a connection is there, so both settings are converted before
    // the first attempt starts, and the failure is not logged as an attempt.
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(result.log.empty());
  }
  // Checked after the loop because the cases share one server: none of them may have connected.
  EXPECT_EQ(server.accepted(), 0u);
}

// Misbehaving servers: every attempt ends within its bounds.
TEST_F(UploadTest, FloodingServerIsReadOnce1024BytesAtATime) {
  LoopbackServer server(support::aprs_flood(8));
  auto result = upload(settings(server.port()), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "");
  EXPECT_LT(result.seconds, 3.0);
  // The connection, one line for each of the two reads, and the completion. However much the
  // server sends, a read takes at most 1024 bytes and is not repeated to drain the rest.
  ASSERT_EQ(result.out.size(), 4u);
  EXPECT_EQ(result.out[1], "[DEBUG] 服务器返回: " + std::string(1024, 'A'));
  EXPECT_EQ(result.out[2], "[DEBUG] 服务器响应: " + std::string(1024, 'A'));
}

TEST_F(UploadTest, TricklingServerGivesEachReadWhatHasArrived) {
  LoopbackServer server(support::aprs_trickle(30));
  auto result = upload(settings(server.port()), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "");
  // A read returns with what is there, here a lone "#". Waiting to fill the buffer or to see a
  // full line would run into the 5 s timeouts.
  EXPECT_LT(result.seconds, 3.0);
  ASSERT_EQ(result.out.size(), 4u);
  EXPECT_EQ(result.out[1], "[DEBUG] 服务器返回: #");
  EXPECT_EQ(result.out[2], "[DEBUG] 服务器响应: #");
}

TEST_F(UploadTest, ResetBeforeThePacketIsAFailedAttempt) {
  LoopbackServer server(support::aprs_reset_after_login());
  auto result = upload(settings(server.port(), {{"retry_on_fail", "false"}}), "N0CALL>APRS:!x");
  // Which text appears depends on timing: the operation that meets the reset reports "Connection
  // reset by peer", while a write after that gives "Broken pipe".
  EXPECT_TRUE(result.error == "Connection reset by peer" || result.error == "Broken pipe")
      << result.error;
  EXPECT_EQ(result.log, std::vector<std::string>{"上传失败（尝试 1/3）：" + result.error});
  for (const auto& line : result.out) EXPECT_EQ(line.find("上传完成"), std::string::npos);
}

TEST_F(UploadTest, ConnectThatNeverCompletesTimesOutAfterTenSeconds) {
  support::FullBacklog backlog;
  // Without retries the test waits for one timeout. Three attempts would take 3 × 10 s plus waits
  // of 1 s and 2 s, about 33 s.
  auto result = upload(settings(backlog.port(), {{"retry_on_fail", "false"}}), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "超时");
  EXPECT_GT(result.seconds, 9.9);
  EXPECT_LT(result.seconds, 12.5);
  EXPECT_EQ(result.log, std::vector<std::string>{"上传失败（尝试 1/3）：超时"});
}

TEST_F(UploadTest, InvalidUtf8IsDroppedAndNulBytesKept) {
  // Built by length, because a NUL inside a plain string literal would end the text there when it
  // is turned into a std::string.
  const std::string nul(1, '\0');
  // Three kinds of bad bytes: \xFF, which UTF-8 does not use, \xC3 without its second byte, and
  // \xE4\xBD, a three-byte character cut off at the end of the reply.
  LoopbackServer server(
      support::aprs_answer("\xFF# logresp N0CALL verified" + nul + ", server\xC3\r\n\xE4\xBD"));
  auto result = upload(settings(server.port()), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "");
  ASSERT_GE(result.out.size(), 2u);
  // No "\r" is left after "server". The cut-off character stood behind the CRLF, so the invalid
  // bytes have to be dropped before the end is trimmed.
  EXPECT_EQ(result.out[1], "[DEBUG] 服务器返回: # logresp N0CALL verified" + nul + ", server");

  // Nothing here survives decoding: \xC0\x80 is an overlong form of NUL and \xED\xA0\x80 encodes a
  // surrogate. A reply that decodes to nothing prints no reply line, and the upload still
  // succeeds.
  LoopbackServer garbage(support::aprs_answer("\xFF\xFE\xC0\x80\xED\xA0\x80"));
  result = upload(settings(garbage.port()), "N0CALL>APRS:!x");
  EXPECT_EQ(result.error, "");
  for (const auto& line : result.out) EXPECT_EQ(line.find("服务器返回"), std::string::npos);
}

// A certificate says who the station is: no passcode goes out, and only a
// "verified" answer (never a refusal of the certificate) is a login.
TEST(CertificateLogin, SendsNoPasscodeAndTakesOnlyAVerifiedAnswer) {
  // Left without its closing brace so that each case below can add its own TLS settings.
  const std::string station = R"({"callsign": "N0CALL-9", "passcode": "13023")";
  EXPECT_EQ(login_line(support::settings_of(station + "}")).substr(0, 25),
            "user N0CALL-9 pass 13023 ");
  // The configured passcode 13023 must give way to -1 once a certificate is set. The compared 22
  // characters include the space after it, so a longer value would not pass.
  EXPECT_EQ(login_line(support::settings_of(
                           station + R"(, "aprs_is_tls": {"certificate": "N0CALL.p12"}})"))
                .substr(0, 22),
            "user N0CALL-9 pass -1 ");
  // An empty aprs_is_tls names no certificate, so the passcode remains the login.
  EXPECT_EQ(login_line(support::settings_of(station + R"(, "aprs_is_tls": {}})")).substr(0, 25),
            "user N0CALL-9 pass 13023 ");
  set_language(Language::kEnglish);
  const std::string greeting = "# aprsc 2.1.21\r\n";
  EXPECT_NO_THROW(
      refuse_certificate_login(greeting + "# logresp N0CALL-9 verified, server T0TEST\r\n", "N0CALL-9"));
  // "unverified" contains "verified", so a plain search for the shorter word would take this
  // refusal for a login.
  EXPECT_THROW(
      refuse_certificate_login(greeting + "# logresp N0CALL-9 unverified, server T0TEST\r\n", "N0CALL-9"),
      Refused);
  // A greeting without a login answer is not accepted either: silence about the login must not
  // pass for success.
  EXPECT_THROW(refuse_certificate_login(greeting, "N0CALL-9"), Error);
  try {
    refuse_certificate_login(
        greeting + "# Client certificate not accepted: certificate has expired\r\n", "N0CALL-9");
    // Reached when nothing was thrown. Without it, a certificate refusal that was let through
    // would pass the test unnoticed.
    ADD_FAILURE() << "a refused certificate passed";
  } catch (const Refused& e) {
    EXPECT_EQ(std::string(e.what()),
              "The APRS-IS server refused the certificate login: Client certificate not accepted: "
              "certificate has expired");
  }
}

TEST(UploadProgram, CtrlCDuringAReadEndsAtOnceWithByeAndNoFailureLine) {
  LoopbackServer server(support::aprs_silent());
  support::ProgramRun program(support::dry_run_config({{"upload_to_aprs_is", "true"},
                                                       {"interval_enabled", "true"},
                                                       {"interval_seconds", "60"},
                                                       {"server", "\"127.0.0.1\""},
                                                       {"tcp_port", std::to_string(server.port())},
                                                       {"debug_mode", "true"},
                                                       {"log_enabled", "true"}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output("连接 APRS-IS", 60));
  ASSERT_TRUE(server.wait_for_ended(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // inside the first 5 s read
  auto interrupted = std::chrono::steady_clock::now();
  program.interrupt();
  auto result = program.wait(20);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
  // About 4.5 s of the first read were still to come, so ending within 2 s shows that the signal
  // broke into the read.
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(result.status, 0);
  // The seven characters are two line feeds, "Bye." and a final line feed. Nothing may be printed
  // after the farewell.
  EXPECT_EQ(result.out.substr(result.out.size() - 7), "\n\nBye.\n");
  // An interrupted read returns without data, much like a timeout, but must not be reported as
  // one.
  EXPECT_EQ(result.out.find("未收到服务器登录响应"), std::string::npos);
  auto log = lines_of(program.work_file("aprs_log.txt"));
  ASSERT_EQ(log.size(), 1u);
  // Cuts after the 21 characters of the time stamp and keeps the space that separates it from the
  // message.
  EXPECT_EQ(log[0].substr(21), " 收到退出信号，正在优雅退出...");
  ASSERT_TRUE(server.wait_for_ended(1, 5));  // the connection was closed
}

// A TLS server that never answers the handshake holds the program no
// longer than the wait for any other silent server.
TEST(UploadProgram, CtrlCDuringATlsHandshakeEndsAtOnceWithBye) {
  // Takes the client's hello, says so, and answers nothing.
  std::atomic<bool> hello{false};
  // The handler writes to hello through a reference while the test polls it, hence the atomic.
  // hello is declared before the server and so outlives it.
  LoopbackServer server([&hello](support::Connection& peer) {
    if (!peer.receive(60).empty()) hello = true;
    peer.read_until_closed();
  });
  support::ProgramRun program(support::dry_run_config({{"upload_to_aprs_is", "true"},
                                                       {"interval_enabled", "false"},
                                                       {"server", "\"127.0.0.1\""},
                                                       {"tcp_port", std::to_string(server.port())},
                                                       {"aprs_is_tls", "{}"},
                                                       {"debug_mode", "true"}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output("连接 APRS-IS", 60));
  // The client's hello is there: the handshake waits for the server's.
  for (int i = 0; i < 1200 && !hello; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop allows 1200 × 50 ms = 60 s for the hello. Going on without it would interrupt the
  // program before the handshake had begun and test something else.
  ASSERT_TRUE(hello);
  auto interrupted = std::chrono::steady_clock::now();
  program.interrupt();
  auto result = program.wait(20);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(result.out.size() - 7), "\n\nBye.\n");
  // Breaking off the handshake on request is not a failed upload and must not be shown as one.
  EXPECT_EQ(result.out.find("上传失败"), std::string::npos) << result.out;
}

TEST(UploadProgram, PeriodicModeStopsAtTheFirstReportThatFails) {
  // Held by pointer so that the test can destroy the server while the program is still running.
  auto server = std::make_unique<LoopbackServer>(support::aprs_verified_closing_after_packet());
  const int port = server->port();
  support::ProgramRun program(support::dry_run_config({{"upload_to_aprs_is", "true"},
                                                       {"interval_enabled", "true"},
                                                       {"interval_seconds", "1"},
                                                       {"server", "\"127.0.0.1\""},
                                                       {"tcp_port", std::to_string(port)},
                                                       {"retry_on_fail", "false"},
                                                       {"log_enabled", "true"}}));
  program.start();
  // Two finished connections prove that periodic uploads work before the server is taken away.
  ASSERT_TRUE(server->wait_for_ended(2, 60));
  server.reset();  // from now on the port refuses
  auto result = program.wait(20);
  // The failure ends the program with status 1 and without the farewell of a requested stop. It
  // does not wait for the next interval.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Connection refused\n");
  EXPECT_EQ(result.out.find("Bye."), std::string::npos);
  auto log = support::log_messages(program.work_file("aprs_log.txt"));
  // Two uploads and the failure make three lines, but another report may get through before the
  // server is gone. The count is therefore a lower bound, and the failure is looked for at the
  // end.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "已上传 APRS 包: N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>");
  EXPECT_EQ(log.back(), "上传失败（尝试 1/3）：Connection refused");
}

// A fixed station that asks for confirmation: its report comes back through
// the watch session and the run ends well; the same report again within
// 30 s is a duplicate the server drops, which a required confirmation makes
// a failed run.
TEST(UploadProgram, ARequiredConfirmationSeesTheReportOrFailsTheRun) {
  support::FakeAprsIs server;
  const std::string settings =
      support::dry_run_config({{"upload_to_aprs_is", "true"},
                               {"server", "\"127.0.0.1\""},
                               {"tcp_port", std::to_string(server.port())},
                               {"passcode", "\"13023\""},
                               {"confirm_delivery", "\"required\""},
                               {"log_enabled", "true"},
                               {"language", "\"en\""}});
  // Both runs use the same settings and the same server, so the second sends an identical packet
  // while the server still remembers the first.
  support::ProgramRun first(settings);
  auto result = first.run();
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string log = first.work_file("aprs_log.txt");
  // Stops before the number of seconds, which differs from run to run.
  EXPECT_NE(log.find("] Confirmed by T2TEST: read back "), std::string::npos) << log;

  support::ProgramRun again(settings);
  result = again.run();
  EXPECT_EQ(result.status, 1);
  // Finding the text at position 0 makes this a prefix check, so whatever follows the reason is
  // left open.
  EXPECT_EQ(result.err.rfind("Not seen on APRS-IS within 10 s: a packet the same as one sent in "
                             "the last 30 s is dropped as a duplicate",
                             0),
            0u)
      << result.err;
  // One packet passed and one dropped: the second report did reach the server, so its run failed
  // for want of confirmation and not because the upload broke.
  EXPECT_EQ(server.passed().size(), 1u);
  EXPECT_EQ(server.dropped().size(), 1u);
}

}  // namespace
}  // namespace stellmark
