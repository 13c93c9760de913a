// The moving station's APRS-IS session against a loopback server that acts
// as the real ones do, on a clock the test moves: one login for many
// reports, keepalives keeping it alive, a silent session dropped, pauses
// that grow with jitter, a session kicked by a second login.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aprs_session.h"
#include "delivery_confirmation.h"
#include "messages.h"
#include "run_plan.h"
#include "support/config_json.h"
#include "support/fake_aprs_is.h"
#include "support/loopback_ports.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

using support::FakeAprsIs;

const char kPacket[] = "N0CALL-9>APRS,TCPIP*:!4851.50N/00217.67W>090/036";

class AprsIsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { set_language(Language::kEnglish); }
  void TearDown() override { set_language(Language::kChinese); }

  Settings settings(int port, const std::string& passcode = "13023") const {
    return support::settings_of(support::config_with({{"server", "\"127.0.0.1\""},
                                               {"tcp_port", std::to_string(port)},
                                               {"callsign", "\"N0CALL-9\""},
                                               {"passcode", "\"" + passcode + "\""},
                                               {"log_enabled", "true"},
                                               {"log_path", "\"" + dir_.file("log.txt") + "\""}},
                                              {}));
  }
  // The log's messages, without their time stamps.
  std::vector<std::string> log() const {
    std::vector<std::string> messages;
    for (const std::string& line : support::lines_of(dir_.read("log.txt")))
      messages.push_back(line.substr(22));
    return messages;
  }

  support::TempDir dir_;
  double now_ = 1000;
};

TEST_F(AprsIsSessionTest, OneLoginManyReportsKeptAliveByKeepalivesDroppedWhenSilent) {
  FakeAprsIs server({0.05, 30});
  const Settings config = settings(server.port());
  AprsIsSession session(
      config, [&] { return now_; }, [] { return 0.0; });
  EXPECT_FALSE(session.send(kPacket));  // no session before the first tend()
  session.tend();
  ASSERT_TRUE(session.connected());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(session.send(kPacket + std::string(" ") + std::to_string(i)));
    // The server's keepalives keep a session alive far past the silent time
    // (each step a fraction of it, so that one keepalive still on its way
    // when the session reads cannot end it).
    for (int step = 0; step < 2; ++step) {
      const size_t heard = server.keepalives_sent();
      ASSERT_TRUE(server.wait_for_keepalives(heard + 1));
      now_ += kDeadSessionSeconds / 3;
      session.tend();
      EXPECT_TRUE(session.connected()) << i;
    }
  }
  ASSERT_TRUE(server.wait_for_passed(3));
  EXPECT_EQ(server.logins().size(), 1u);
  EXPECT_EQ(server.logins()[0],
            "user N0CALL-9 pass 13023 vers Quorvel-Stellmark 1.0 filter p/N0CALL-9");

  // A server that says nothing more: dead after the silent time.
  server.set_mode(FakeAprsIs::Mode::kSilent);
  // A keepalive sent before may still come in; after it, nothing does.
  for (int i = 0; i < 5 && session.connected(); ++i) {
    now_ += kDeadSessionSeconds + 1;
    session.tend();
  }
  EXPECT_FALSE(session.connected());
  EXPECT_FALSE(session.send(kPacket));
  // After a good session the pauses start again from the shortest: half of
  // 1 s, with no jitter.
  server.set_mode(FakeAprsIs::Mode::kNormal);
  const double lost_at = now_;
  now_ = lost_at + 0.499;
  session.tend();
  EXPECT_FALSE(session.connected());
  now_ = lost_at + 0.5;
  session.tend();
  EXPECT_TRUE(session.connected());
  ASSERT_TRUE(server.wait_for_logins(2));
  const std::string at = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "Logged in to APRS-IS at " + at + "; the session stays open",
                       std::string("Uploaded APRS packet: ") + kPacket + " 0",
                       std::string("Uploaded APRS packet: ") + kPacket + " 1",
                       std::string("Uploaded APRS packet: ") + kPacket + " 2",
                       "The APRS-IS session with " + at +
                           " ended: nothing received for 120 s; connecting again in 1 s",
                       "The APRS-IS session with " + at + " is back"}));
}

TEST_F(AprsIsSessionTest, PausesGrowWithJitterToAFewMinutesAndAreToldOnce) {
  support::RefusingPort server;
  const Settings config = settings(server.port());
  for (double jitter : {0.0, 1.0}) {
    // The jitter is asked once for each failed attempt: the attempts are
    // counted by it.
    int attempts = 0;
    AprsIsSession session(
        config, [&] { return now_; }, [&] { return ++attempts, jitter; });
    session.tend();  // the first attempt, at once
    ASSERT_EQ(attempts, 1);
    const double scale = jitter == 0 ? 0.5 : 1;
    for (double pause : {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}) {
      const int before = attempts;
      const double failed_at = now_;
      now_ = failed_at + pause * scale - 0.001;
      session.tend();
      EXPECT_EQ(attempts, before) << pause << " " << jitter;
      now_ = failed_at + pause * scale;
      session.tend();
      ASSERT_EQ(attempts, before + 1) << pause << " " << jitter;
      ASSERT_FALSE(session.connected());
    }
  }
  size_t told = 0;
  for (const std::string& line : log()) told += line.rfind("Cannot reach APRS-IS at ", 0) == 0;
  EXPECT_EQ(told, 2u);  // once for each session's outage
}

// Logs in as |callsign| on a connection of its own.
int log_in(int port, const std::string& callsign, const std::string& passcode) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string login = "user " + callsign + " pass " + passcode + " vers Other 1.0\r\n";
  EXPECT_EQ(send(fd, login.data(), login.size(), 0), static_cast<ssize_t>(login.size()));
  return fd;
}

TEST_F(AprsIsSessionTest, ASecondLoginWithTheSameCallsignKicksTheSessionWhichComesBack) {
  FakeAprsIs server;
  const Settings config = settings(server.port());
  AprsIsSession session(
      config, [&] { return now_; }, [] { return 0.0; });
  session.tend();
  ASSERT_TRUE(session.connected());
  const int phone = log_in(server.port(), "N0CALL-9", "13023");
  ASSERT_TRUE(server.wait_for_logins(2));
  for (int i = 0; i < 3000 && session.connected(); ++i) {
    session.tend();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(session.connected());
  close(phone);
  now_ += 0.5;  // half of the first pause, with no jitter
  session.tend();
  EXPECT_TRUE(session.connected());
  const std::vector<std::string> told = log();
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told[1], "The APRS-IS session with 127.0.0.1:" + std::to_string(server.port()) +
                         " ended: the connection was closed; connecting again in 1 s");
}

TEST_F(AprsIsSessionTest, AnUnverifiedLoginIsNoSession) {
  FakeAprsIs server;
  const Settings config = settings(server.port(), "12345");
  AprsIsSession session(
      config, [&] { return now_; }, [] { return 0.0; });
  session.tend();
  EXPECT_FALSE(session.connected());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].find("did not verify the login of N0CALL-9"), std::string::npos) << log()[0];
  EXPECT_EQ(log()[0].find("12345"), std::string::npos);  // the passcode stays a secret
}

// Confirmation through a receive-only watch session beside the report
// session: a report the server passes on comes back; a duplicate within 30 s
// and a report sent after another login took the callsign do not.
TEST_F(AprsIsSessionTest, AReportIsConfirmedOrNotSeenAsADuplicateOrWhenKicked) {
  FakeAprsIs server;
  const Settings config = settings(server.port());
  AprsIsSession session(config, [&] { return now_; }, [] { return 0.0; });
  DeliveryConfirmation check(config, [&] { return now_; }, [] { return 0.0; });
  session.tend();
  check.tend();
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(server.wait_for_logins(2));
  EXPECT_EQ(server.logins()[1],
            "user N0CALL-SM pass -1 vers Quorvel-Stellmark 1.0 filter b/N0CALL-9");
  auto wait_until_told = [&] {
    for (int i = 0; i < 3000 && check.waiting(); ++i) {
      check.tend();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };

  ASSERT_TRUE(session.send(kPacket));
  // Told as it went out 5 s ago (an upload that waited for the server's
  // answer before the look began): the figure counts from then.
  check.sent(kPacket, now_ - 5);
  wait_until_told();
  EXPECT_TRUE(check.last_confirmed());
  EXPECT_EQ(check.last_told(), "Confirmed by T2TEST: read back 5.0 s after it was sent");

  const std::string not_seen =
      "Not seen on APRS-IS within 10 s: a packet the same as one sent in the last 30 s is "
      "dropped as a duplicate, and so is one from a callsign-SSID logged in elsewhere";
  ASSERT_TRUE(session.send(kPacket));  // the same packet again
  check.sent(kPacket);
  for (int i = 0; i < 3000 && server.dropped().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.dropped(), std::vector<std::string>{std::string("duplicate: ") + kPacket});
  now_ += kConfirmSeconds;
  check.tend();
  EXPECT_FALSE(check.waiting());
  EXPECT_FALSE(check.last_confirmed());
  EXPECT_EQ(check.last_told(), not_seen);

  // The operator's phone app logs in with the beacon's callsign-SSID: the
  // server closes the beacon's session, and its next report goes nowhere.
  const int phone = log_in(server.port(), "N0CALL-9", "13023");
  ASSERT_TRUE(server.wait_for_logins(3));
  const std::string moved = std::string(kPacket) + " moved";
  session.send(moved);
  check.sent(moved);
  now_ += kConfirmSeconds;
  check.tend();
  EXPECT_FALSE(check.last_confirmed());
  EXPECT_EQ(check.last_told(), not_seen);
  EXPECT_EQ(server.passed(), std::vector<std::string>{kPacket});
  close(phone);
}

// "required" on a moving station: an unconfirmed report is logged as a
// failed one, and the station goes on (nothing is thrown).
TEST_F(AprsIsSessionTest, RequiredMakesAnUnconfirmedMovingReportAFailedOne) {
  FakeAprsIs server;
  const Settings config = support::settings_of(support::config_with(
      {{"server", "\"127.0.0.1\""},
       {"tcp_port", std::to_string(server.port())},
       {"callsign", "\"N0CALL-9\""},
       {"passcode", "\"13023\""},
       {"gpsd", "{}"},
       {"interval_enabled", "true"},
       {"upload_to_aprs_is", "true"},
       {"confirm_delivery", "\"required\""},
       {"log_enabled", "true"},
       {"log_path", "\"" + dir_.file("log.txt") + "\""}},
      {}));
  ASSERT_EQ(unconfirmed_report(config), UnconfirmedReport::kLoggedAsFailed);
  DeliveryConfirmation check(config, [&] { return now_; }, [] { return 0.0; });
  check.tend();
  check.sent(kPacket);  // never sent: the server has nothing to pass on
  now_ += kConfirmSeconds;
  check.tend();
  const std::string failed =
      "Report failed (not confirmed): Not seen on APRS-IS within 10 s: a packet the same as one "
      "sent in the last 30 s is dropped as a duplicate, and so is one from a callsign-SSID logged "
      "in elsewhere";
  EXPECT_EQ(check.last_told(), failed);
  EXPECT_EQ(log().back(), failed);
}

}  // namespace
}  // namespace stellmark
