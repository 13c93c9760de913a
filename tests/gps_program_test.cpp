// The built program with a real gpsd on loopback: the receiver's fixes as
// packet lines, corners, a lost fix, gpsd going away, an upload.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support/config_json.h"
#include "support/fake_aprs_is.h"
#include "support/fake_aprs_server.h"
#include "support/loopback_ports.h"
#include "support/program_run.h"
#include "support/real_gpsd.h"

namespace stellmark {
namespace {

using support::ProgramRun;
using support::Receiver;

const char kStraight[] = "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>090/036/A=000328 Stellmark";

class GpsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::RealGpsd::installed()) GTEST_SKIP() << "gpsd is not installed";
    gpsd_ = std::make_unique<support::RealGpsd>();
  }

  std::string settings(const support::Settings& changes) const {
    support::Settings all = {
        {"gpsd", R"({"host": "127.0.0.1", "port": )" + std::to_string(gpsd_->port()) + "}"},
        {"interval_enabled", "true"},
        {"interval_seconds", "1"},
        {"upload_to_aprs_is", "false"},
        {"callsign", "\"N0CALL\""},
        {"comment", "\"Stellmark\""},
        {"log_enabled", "true"}};
    return support::config_with(all, changes);
  }

  std::vector<std::string> log_of(const ProgramRun& program) const {
    std::vector<std::string> messages;
    for (const std::string& line : support::lines_of(program.work_file("aprs_log.txt")))
      messages.push_back(line.substr(22));
    return messages;
  }

  // Waits until the log has a line starting with |start|; false after the
  // bound (|rounds| looks, 20 ms apart).
  bool wait_for_logged(const ProgramRun& program, const std::string& start,
                       int rounds = 3000) const {
    for (int i = 0; i < rounds; ++i) {
      for (const std::string& line : log_of(program))
        if (line.rfind(start, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Starts |program| with its standard output as the stream systemd names in
  // JOURNAL_STREAM.
  static void start_with_journal(ProgramRun& program) {
    support::write_file(program.stdout_path(), "");
    struct stat status;
    ASSERT_EQ(stat(program.stdout_path().c_str(), &status), 0);
    program.start(
        {"JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)});
  }

  std::unique_ptr<support::RealGpsd> gpsd_;
};

TEST_F(GpsProgram, OneShotDryRunReportsTheFirstFixWithCourseSpeedAndAltitude) {
  // A first fix may come from one sentence alone; a one-shot run reports the
  // first fix it has, so only the position part is certain.
  ProgramRun program(settings({{"interval_enabled", "false"}}));
  auto result = program.run(60);
  EXPECT_EQ(result.status, 0) << result.err;
  auto lines = support::lines_of(result.out);
  ASSERT_EQ(lines.size(), 1u) << result.out;
  EXPECT_EQ(lines[0].rfind("N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>", 0), 0u) << lines[0];

  // Periodic: every second, each with the whole fix.
  ProgramRun periodic(settings({{"position_ambiguity", "1"}}));
  periodic.start();
  const std::string ambiguous =
      "N0CALL>APRS,TCPIP*:!4851.5 N/00217.6 W>090/036/A=000328 Stellmark\n";
  ASSERT_TRUE(periodic.wait_for_output(ambiguous + ambiguous, 60)) << periodic.out();
  periodic.interrupt();
  result = periodic.wait(60);
  EXPECT_EQ(result.status, 0);
  ASSERT_GE(result.out.size(), 6u);
  EXPECT_EQ(result.out.substr(result.out.size() - 6), "\nBye.\n") << result.out;
}

TEST_F(GpsProgram, ACornerIsReportedAtOnce) {
  // A first fix without speed is reported again after the slow rate, 2 s;
  // at 66.7 km/h the rate is 900 s.
  ProgramRun program(settings({{"smart_beaconing",
                                R"({"min_turn_seconds": 1, "fast_rate_seconds": 600,
                                    "slow_rate_seconds": 2})"}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output(std::string(kStraight) + "\n", 60)) << program.out();
  Receiver turned;
  turned.course = 180;  // 90 degrees at 66.7 km/h: more than 30 + 410 ÷ 66.7
  gpsd_->set(turned);
  ASSERT_TRUE(program.wait_for_output(
      "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>180/036/A=000328 Stellmark\n", 60))
      << program.out();
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0);
  // Straight and fast the next report is 900 s away: at most a report
  // without speed, the straight one and the corner, then "" and "Bye.".
  EXPECT_LE(support::lines_of(result.out).size(), 5u) << result.out;
}

// Standing still the heading wanders; it must not look like corners.
TEST_F(GpsProgram, AStationStandingStillStaysQuiet) {
  Receiver stopped;
  stopped.knots = 0;
  gpsd_->set(stopped);
  ProgramRun program(
      settings({{"smart_beaconing", R"({"min_turn_seconds": 1, "slow_rate_seconds": 1200})"}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output("Stellmark\n", 60)) << program.out();
  for (int i = 0; i < 10; ++i) {  // a heading that jumps 190 degrees, for three seconds
    stopped.course = i % 2 ? 10 : 200;
    gpsd_->set(stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(support::lines_of(result.out).size(), 3u)
      << result.out;  // the first report, "", "Bye."
}

TEST_F(GpsProgram, ALostFixStopsReportsUntilItIsBackAndIsToldOnceEachWay) {
  ProgramRun program(settings({}));
  program.start();
  ASSERT_TRUE(program.wait_for_output(std::string(kStraight) + "\n", 60));
  Receiver tunnel;
  tunnel.fix = false;
  gpsd_->set(tunnel);
  // Wait for the log line that says so; no report goes out meanwhile.
  ASSERT_TRUE(wait_for_logged(program, "GPS 失去定位"));
  const size_t reports_in_tunnel = support::lines_of(program.out()).size();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // three periods without a fix
  EXPECT_EQ(support::lines_of(program.out()).size(), reports_in_tunnel) << program.out();
  gpsd_->set(Receiver());
  const std::string before = program.out();
  ASSERT_TRUE(program.wait_for_output(before + kStraight + "\n", 60)) << program.out();
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0);
  EXPECT_GT(support::lines_of(result.out).size(), reports_in_tunnel);
  auto log = log_of(program);
  std::vector<std::string> told;
  for (const std::string& line : log)
    if (line.rfind("GPS ", 0) == 0) told.push_back(line);
  EXPECT_EQ(told, (std::vector<std::string>{"GPS 已定位：(48.8584, -2.2945)",
                                            "GPS 失去定位：恢复之前不发送报告",
                                            "GPS 已定位：(48.8584, -2.2945)"}));
}

// A receiver that knows its fix is poor (HDOP 99.9: gpsd estimates
// ±1898 m): nothing goes on the air until it is good again, and each turn is
// told once.
TEST_F(GpsProgram, APoorFixIsLeftOutAndToldOnceEachWay) {
  Receiver poor;
  poor.hdop = 99.9;
  gpsd_->set(poor);
  // A gpsd that has heard nothing else: one that heard the good receiver
  // judges the first poor second's RMC by the last good estimate (its GGA
  // with the new one comes after), a lag no reader of gpsd can see past.
  gpsd_->stop();
  gpsd_->start();
  ProgramRun program(settings({{"language", "\"en\""}}));
  program.start();
  ASSERT_TRUE(wait_for_logged(program, "Waiting for a better GPS fix: ±1898 m, more than "
                                       "gpsd.max_error_m (100 m); such fixes are not sent"));
  EXPECT_EQ(program.out(), "");
  gpsd_->set(Receiver());
  ASSERT_TRUE(program.wait_for_output(std::string(kStraight) + "\n", 60)) << program.out();
  program.interrupt();
  EXPECT_EQ(program.wait(60).status, 0);
  std::vector<std::string> told;
  for (const std::string& line : log_of(program))
    if (line.find("GPS fix") != std::string::npos) told.push_back(line);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "Waiting for a better GPS fix: ±1898 m, more than gpsd.max_error_m (100 m); "
                      "such fixes are not sent",
                      "GPS fix: (48.8584, -2.2945)"}));
}

TEST_F(GpsProgram, TheJournalHearsGpsdsStates) {
  // Standard output is the stream systemd names in JOURNAL_STREAM.
  ProgramRun program(settings({{"language", "\"en\""}}));
  start_with_journal(program);
  ASSERT_TRUE(program.wait_for_output(std::string(kStraight) + "\n", 60)) << program.out();
  Receiver tunnel;
  tunnel.fix = false;
  gpsd_->set(tunnel);
  ASSERT_TRUE(program.wait_for_output(" GPS fix lost: no report until it is back\n", 60));
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> told;  // the lines after a time of day
  for (const std::string& line : support::lines_of(result.out))
    if (line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ' &&
        // As the fix goes, gpsd may report one more cycle with the no-fix
        // sentences' HDOP of 99.9: a poor fix, told as such.
        line.compare(9, 28, "Waiting for a better GPS fix") != 0)
      told.push_back(line.substr(9));
  const std::string at = "gpsd at 127.0.0.1:" + std::to_string(gpsd_->port());
  EXPECT_EQ(told, (std::vector<std::string>{
                      "Connecting to " + at, "Connected to " + at + "; waiting for a GPS fix",
                      "GPS fix: (48.8584, -2.2945)", "GPS fix lost: no report until it is back"}))
      << result.out;
}

// SmartBeaconing at 66.7 km/h with a slow rate of ten minutes: a report
// when the fix comes back after a tunnel, and one when the car stops, each
// as soon as the turn time (1 s) allows.
TEST_F(GpsProgram, SmartBeaconingReportsTheFixBackAfterATunnelAndTheStop) {
  ProgramRun program(settings({{"smart_beaconing",
                                R"({"min_turn_seconds": 1, "fast_rate_seconds": 600,
                                    "slow_rate_seconds": 600})"}}));
  program.start();
  const std::string moving = std::string(kStraight) + "\n";
  ASSERT_TRUE(program.wait_for_output(moving, 60));
  Receiver tunnel;
  tunnel.fix = false;
  gpsd_->set(tunnel);
  ASSERT_TRUE(wait_for_logged(program, "GPS 失去定位"));
  gpsd_->set(Receiver());
  // The fix that comes back may at first lack the speed: any second report.
  auto reports = [&] { return support::lines_of(program.out()).size(); };
  for (int i = 0; i < 3000 && reports() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(reports(), 2u) << program.out();
  Receiver stopped;
  stopped.knots = 0;
  gpsd_->set(stopped);
  ASSERT_TRUE(program.wait_for_output(
      "\nN0CALL>APRS,TCPIP*:!4851.50N/00217.67W>090/000/A=000328 Stellmark\n", 60))
      << program.out();
  program.interrupt();
  EXPECT_EQ(program.wait(60).status, 0);
}

// A GPS and a second receiver without a fix on one gpsd: the second's
// no-fix reports do not erase the GPS's fix, so every report goes out and
// the fix is told once.
TEST(GpsProgramTwoReceivers, ASecondReceiverWithoutAFixLeavesTheFixAlone) {
  if (!support::RealGpsd::installed()) GTEST_SKIP() << "gpsd is not installed";
  support::RealGpsd gpsd(true);
  Receiver without_fix;
  without_fix.fix = false;
  gpsd.set_second(without_fix);
  ProgramRun program(support::config_with(
      {{"gpsd", R"({"host": "127.0.0.1", "port": )" + std::to_string(gpsd.port()) + "}"},
       {"interval_enabled", "true"},
       {"interval_seconds", "1"},
       {"upload_to_aprs_is", "false"},
       {"callsign", "\"N0CALL\""},
       {"comment", "\"Stellmark\""},
       {"log_enabled", "true"}},
      {}));
  program.start();
  const std::string line = std::string(kStraight) + "\n";
  ASSERT_TRUE(program.wait_for_output(line + line + line + line + line, 120)) << program.out();
  program.interrupt();
  EXPECT_EQ(program.wait(60).status, 0);
  std::vector<std::string> told;
  for (const std::string& entry : support::lines_of(program.work_file("aprs_log.txt")))
    if (entry.substr(22).rfind("GPS ", 0) == 0) told.push_back(entry.substr(22));
  EXPECT_EQ(told, (std::vector<std::string>{"GPS 已定位：(48.8584, -2.2945)"}));
}

TEST_F(GpsProgram, GpsdGoingAwayIsToldOnceAndReportsResumeWhenItIsBack) {
  ProgramRun program(settings({{"language", "\"en\""}}));
  program.start();
  ASSERT_TRUE(program.wait_for_output(std::string(kStraight) + "\n", 60));
  gpsd_->stop();
  wait_for_logged(program, "gpsd at 127.0.0.1:");
  gpsd_->start();
  wait_for_logged(program, "Connected to gpsd", 6000);
  const std::string before = program.out();
  ASSERT_TRUE(program.wait_for_output(before + kStraight + "\n", 60)) << program.out();
  program.interrupt();
  EXPECT_EQ(program.wait(60).status, 0);
  auto log = log_of(program);
  size_t away = 0, back = 0;
  for (const std::string& line : log) {
    if (line.rfind("gpsd at 127.0.0.1:" + std::to_string(gpsd_->port()) + " went away", 0) == 0)
      ++away;
    if (line.rfind("Connected to gpsd at 127.0.0.1:", 0) == 0) ++back;
  }
  EXPECT_EQ(away, 1u) << support::read_file(program.work_file("aprs_log.txt"));
  EXPECT_EQ(back, 1u);
}

// gpsd not up at first, then up: a watching person is told it is there
// once ("connected …; waiting for a GPS fix"), while the log also says
// "Connected to gpsd".
TEST_F(GpsProgram, AWatcherIsToldOnceThatGpsdIsBack) {
  gpsd_->stop();
  ProgramRun program(settings({{"language", "\"en\""}}));
  start_with_journal(program);
  ASSERT_TRUE(wait_for_logged(program, "Cannot reach gpsd at 127.0.0.1:"));
  gpsd_->start();
  ASSERT_TRUE(program.wait_for_output(std::string(kStraight) + "\n", 60)) << program.out();
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0);
  const std::string at = "gpsd at 127.0.0.1:" + std::to_string(gpsd_->port());
  EXPECT_NE(result.out.find(" Connected to " + at + "; waiting for a GPS fix\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Connected to " + at + "\n"), std::string::npos) << result.out;
  size_t back = 0;
  for (const std::string& line : log_of(program))
    if (line.rfind("Connected to " + at, 0) == 0) ++back;
  EXPECT_EQ(back, 1u);
}

// A moving station keeps one session for its reports, rides out a server
// outage, and sends the fix of the moment it is back, nothing kept from the
// outage.
TEST_F(GpsProgram, AMovingStationKeepsOneSessionThroughAnOutage) {
  support::FakeAprsIs server({1, 30});
  ProgramRun program(settings({{"upload_to_aprs_is", "true"},
                               {"server", "\"127.0.0.1\""},
                               {"tcp_port", std::to_string(server.port())},
                               {"passcode", "\"13023\""},
                               {"language", "\"en\""}}));
  program.start();
  ASSERT_TRUE(server.wait_for_received(3)) << program.out();
  EXPECT_EQ(server.logins().size(), 1u);  // one login, three reports

  server.set_mode(support::FakeAprsIs::Mode::kRefuse);
  server.reset_all();
  const size_t before = server.accepted();
  ASSERT_TRUE(server.wait_for_accepted(before + 2));  // two attempts refused
  const size_t during = server.received().size();
  Receiver moved;
  moved.latitude = 48.9;
  gpsd_->set(moved);
  // One more refused attempt (two seconds or more later), so that the
  // program has the new fix well before the server is back.
  ASSERT_TRUE(server.wait_for_accepted(before + 3));
  server.set_mode(support::FakeAprsIs::Mode::kNormal);
  ASSERT_TRUE(server.wait_for_logins(2));
  ASSERT_TRUE(server.wait_for_received(during + 1));
  const std::vector<std::string> received = server.received();
  for (size_t i = during; i < received.size(); ++i)
    EXPECT_EQ(received[i].rfind("N0CALL>APRS,TCPIP*:!4854.00N/00217.67W>", 0), 0u) << received[i];
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0) << result.err;  // the outage never ended the program
  const std::string log = program.work_file("aprs_log.txt");
  const std::string at = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_NE(log.find("The APRS-IS session with " + at + " ended: "), std::string::npos) << log;
  EXPECT_NE(log.find("The APRS-IS session with " + at + " is back"), std::string::npos) << log;
}

// A moving station's status goes on its own session right after its first
// report, and not again within the half hour.
TEST_F(GpsProgram, AMovingStationSendsItsStatusOnItsSessionWithTheFirstReport) {
  support::FakeAprsIs server;
  ProgramRun program(settings({{"upload_to_aprs_is", "true"},
                               {"server", "\"127.0.0.1\""},
                               {"tcp_port", std::to_string(server.port())},
                               {"passcode", "\"13023\""},
                               {"status", "\"QRV 145.500\""}}));
  program.start();
  ASSERT_TRUE(server.wait_for_received(4)) << program.out();
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> received = server.received();
  EXPECT_EQ(server.logins().size(), 1u);
  EXPECT_EQ(received[0].rfind("N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>", 0), 0u) << received[0];
  EXPECT_EQ(received[1], "N0CALL>APRS,TCPIP*:>QRV 145.500");
  EXPECT_EQ(std::count(received.begin(), received.end(), received[1]), 1);
}

// With confirmation, a moving station keeps a watch session open beside its
// own: two logins for all its reports, each report confirmed.
TEST_F(GpsProgram, AMovingStationConfirmsItsReportsThroughASecondSession) {
  support::FakeAprsIs server;
  ProgramRun program(settings({{"upload_to_aprs_is", "true"},
                               {"server", "\"127.0.0.1\""},
                               {"tcp_port", std::to_string(server.port())},
                               {"passcode", "\"13023\""},
                               {"confirm_delivery", "true"},
                               {"language", "\"en\""}}));
  program.start();
  ASSERT_TRUE(server.wait_for_passed(1)) << program.out();
  auto confirmed = [&] {
    return program.work_file("aprs_log.txt").find("] Confirmed by T2TEST: read back ") != std::string::npos;
  };
  for (int i = 0; i < 3000 && !confirmed(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(confirmed()) << program.work_file("aprs_log.txt");
  ASSERT_TRUE(server.wait_for_received(3));
  program.interrupt();
  EXPECT_EQ(program.wait(60).status, 0);
  const std::vector<std::string> logins = server.logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].rfind("user N0CALL pass 13023 ", 0), 0u) << logins[0];
  EXPECT_EQ(logins[1], "user N0CALL-SM pass -1 vers Quorvel-Stellmark 1.0 filter b/N0CALL");
}

TEST_F(GpsProgram, UploadsTheFixToAnAprsIsServer) {
  support::LoopbackServer server(support::aprs_verified());
  ProgramRun program(settings({{"interval_enabled", "false"},
                               {"upload_to_aprs_is", "true"},
                               {"server", "\"127.0.0.1\""},
                               {"tcp_port", std::to_string(server.port())},
                               {"passcode", "\"13023\""}}));
  auto result = program.run(60);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_TRUE(server.wait_for_ended(1));
  const std::string received = server.received()[0];
  EXPECT_EQ(received.rfind("user N0CALL pass 13023 vers Quorvel-Stellmark 1.0 filter p/N0CALL\r\n"
                           "N0CALL>APRS,TCPIP*:!4851.50N/00217.67W>",
                           0),
            0u)
      << received;
}

}  // namespace
}  // namespace stellmark

namespace stellmark {
namespace {

// gpsd not up yet at boot: the program waits, tells it once, and Ctrl+C
// still ends it with Bye.
TEST(GpsProgramWithoutGpsd, WaitsForGpsdAndEndsOnCtrlC) {
  support::RefusingPort refusing;
  ProgramRun program(
      support::config_with({{"gpsd", R"({"port": )" + std::to_string(refusing.port()) + "}"},
                            {"interval_enabled", "true"},
                            {"interval_seconds", "1"},
                            {"upload_to_aprs_is", "false"},
                            {"callsign", "\"N0CALL\""},
                            {"debug_mode", "true"},
                            {"language", "\"en\""}},
                           {}));
  program.start();
  const std::string told =
      "[DEBUG] Cannot reach gpsd at 127.0.0.1:" + std::to_string(refusing.port()) +
      ": Connection refused to 127.0.0.1:" + std::to_string(refusing.port()) +
      "; trying again until it answers\n";
  ASSERT_TRUE(program.wait_for_output(told, 60)) << program.out();
  program.interrupt();
  auto result = program.wait(60);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(result.out.find(told) + told.size()), "\nBye.\n");
}

}  // namespace
}  // namespace stellmark
