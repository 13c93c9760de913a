// What whoever watches a long run sees: a line per report on standard output
// when it is the journal (or a terminal), nothing new when it is a file; and
// systemd's notifications on a datagram socket the test owns.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/config_json.h"
#include "support/fake_aprs_server.h"
#include "support/loopback_ports.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace stellmark {
namespace {

using support::ProgramRun;

const char kPacket[] = "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>";

TEST(Watch, TheJournalGetsALinePerReportAFileNothingNew) {
  support::LoopbackServer server(support::aprs_verified());
  const std::string settings = support::dry_run_config({{"upload_to_aprs_is", "true"},
                                                        {"server", "\"127.0.0.1\""},
                                                        {"tcp_port", std::to_string(server.port())},
                                                        {"language", "\"en\""}});
  // Standard output is the stream systemd names in JOURNAL_STREAM.
  ProgramRun journal(settings);
  support::write_file(journal.stdout_path(), "");
  struct stat status;
  ASSERT_EQ(stat(journal.stdout_path().c_str(), &status), 0);
  journal.start(
      {"JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)});
  auto result = journal.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string expected =
      " Uploaded to 127.0.0.1:" + std::to_string(server.port()) + ": " + kPacket + "\n";
  ASSERT_EQ(result.out.size(), 8 + expected.size()) << result.out;  // "HH:MM:SS" first
  EXPECT_EQ(result.out.substr(8), expected);

  // A file (or a pipe), even with a JOURNAL_STREAM that names another stream.
  ProgramRun file(settings);
  file.start({"JOURNAL_STREAM=1:2"});
  result = file.wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

// A periodic run says when its next report comes, once, after the first.
TEST(Watch, APeriodicRunSaysWhenItsNextReportComes) {
  ProgramRun journal(support::dry_run_config(
      {{"interval_enabled", "true"}, {"interval_seconds", "1800"}, {"language", "\"en\""}}));
  support::write_file(journal.stdout_path(), "");
  struct stat status;
  ASSERT_EQ(stat(journal.stdout_path().c_str(), &status), 0);
  journal.start(
      {"JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)});
  ASSERT_TRUE(journal.wait_for_output(" Next report in 1800 s; Ctrl+C ends the program\n"))
      << journal.out();
  journal.interrupt();
  auto result = journal.wait();
  EXPECT_EQ(result.status, 0);
  const std::vector<std::string> lines = support::lines_of(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0], kPacket);
  EXPECT_EQ(lines[1].substr(8), " Next report in 1800 s; Ctrl+C ends the program");
}

// A pseudo-terminal standing in for an operator's terminal.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    device_ = ptsname(master_);
    // Held open here too, so the terminal keeps what the program wrote
    // after the program has gone.
    slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
  }
  ~Terminal() {
    close(slave_);
    close(master_);
  }
  const std::string& device() const { return device_; }
  // What the program has written, without the terminal's carriage returns.
  std::string written() {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    ssize_t size;
    while ((size = read(master_, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(size));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

TEST(Watch, ATerminalGetsALinePerReport) {
  support::LoopbackServer server(support::aprs_verified());
  ProgramRun program(support::dry_run_config({{"upload_to_aprs_is", "true"},
                                              {"server", "\"127.0.0.1\""},
                                              {"tcp_port", std::to_string(server.port())},
                                              {"language", "\"en\""}}));
  Terminal terminal;
  program.send_output_to(terminal.device());
  program.start();
  auto result = program.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string written = terminal.written();
  const std::string expected =
      " Uploaded to 127.0.0.1:" + std::to_string(server.port()) + ": " + kPacket + "\n";
  ASSERT_EQ(written.size(), 8 + expected.size()) << written;  // "HH:MM:SS" first
  EXPECT_EQ(written.substr(8), expected);
}

// The time a terminal shows for an upload is when the packet went out, not
// when the server's answer (here: none, after its 5 s wait) came.
TEST(Watch, AnUploadShowsTheTimeItWentOut) {
  std::atomic<long> arrived{-1};  // the second of the day the packet reached the server
  support::LoopbackServer server([&](support::Connection& peer) {
    peer.read_line();
    peer.send(std::string(support::kGreeting) + "# logresp N0CALL verified, server T2TEST\r\n");
    peer.read_line();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    arrived = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    peer.read_until_closed();
  });
  ProgramRun program(support::dry_run_config({{"upload_to_aprs_is", "true"},
                                              {"server", "\"127.0.0.1\""},
                                              {"tcp_port", std::to_string(server.port())},
                                              {"language", "\"en\""}}));
  Terminal terminal;
  program.send_output_to(terminal.device());
  program.start();
  auto result = program.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string written = terminal.written();
  ASSERT_GE(written.size(), 8u) << written;
  const long shown = std::stol(written.substr(0, 2)) * 3600 + std::stol(written.substr(3, 2)) * 60 +
                     std::stol(written.substr(6, 2));
  ASSERT_GE(arrived.load(), 0);
  if (arrived < 10 || arrived > 86390) GTEST_SKIP() << "too near midnight to compare";
  // Sent before it arrived (a whole second apart at most, by the clock's
  // seconds), and not the 5 s later of the answer's wait.
  EXPECT_LE(shown, arrived + 1) << written;
  EXPECT_GE(shown, arrived - 3) << written;
}

// A datagram socket standing in for systemd's.
class NotifySocket {
 public:
  NotifySocket() : path_(dir_.file("notify")) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval wait{60, 0};  // a bound on a wait for the program, not a guess at its speed
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~NotifySocket() { close(fd_); }
  const std::string& path() const { return path_; }
  // The next datagram, or "" after the bound.
  std::string next() {
    char buffer[4096];
    const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
    return size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string();
  }

 private:
  support::TempDir dir_;
  std::string path_;
  int fd_;
};

TEST(Watch, TheServiceManagerHearsReadyTheStatusAndTheWatchdog) {
  NotifySocket manager;
  ProgramRun program(support::dry_run_config(
      {{"interval_enabled", "true"}, {"interval_seconds", "1"}, {"language", "\"en\""}}));
  program.start({"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=2000000"});
  std::vector<std::string> heard;
  bool ready = false, status = false, watchdog = false;
  while (!(ready && status && watchdog)) {
    const std::string datagram = manager.next();
    ASSERT_FALSE(datagram.empty()) << "heard: " << ::testing::PrintToString(heard);
    heard.push_back(datagram);
    ready |= datagram == "READY=1";
    watchdog |= datagram == "WATCHDOG=1";
    if (datagram.rfind("STATUS=", 0) == 0) {
      EXPECT_EQ(datagram.rfind("STATUS=last report ", 0), 0u) << datagram;
      EXPECT_NE(datagram.find(" UTC printed (dry run)"), std::string::npos) << datagram;
      status = true;
    }
  }
  EXPECT_EQ(heard.front(), "READY=1");  // nothing before the station is set up
  program.interrupt();
  EXPECT_EQ(program.wait().status, 0);
  // Without the variable the output is as it always was.
  ProgramRun plain(support::dry_run_config());
  auto result = plain.run();
  EXPECT_EQ(result.out, std::string(kPacket) + "\n");
}

// While gpsd cannot be reached, "systemctl status" says so from the start.
TEST(Watch, TheServiceManagerHearsThatGpsdCannotBeReached) {
  support::RefusingPort refusing;
  NotifySocket manager;
  const std::string where = "127.0.0.1:" + std::to_string(refusing.port());
  ProgramRun program(
      support::config_with({{"gpsd", R"({"port": )" + std::to_string(refusing.port()) + "}"},
                            {"interval_enabled", "true"},
                            {"interval_seconds", "60"},
                            {"upload_to_aprs_is", "false"},
                            {"callsign", "\"N0CALL\""},
                            {"language", "\"en\""}},
                           {}));
  program.start({"NOTIFY_SOCKET=" + manager.path()});
  std::vector<std::string> statuses;
  while (statuses.size() < 2) {
    const std::string datagram = manager.next();
    ASSERT_FALSE(datagram.empty()) << ::testing::PrintToString(statuses);
    if (datagram.rfind("STATUS=", 0) == 0) statuses.push_back(datagram);
  }
  EXPECT_EQ(statuses[0], "STATUS=connecting to gpsd at " + where);
  EXPECT_EQ(statuses[1].rfind("STATUS=cannot reach gpsd at " + where + " since ", 0), 0u)
      << statuses[1];
  EXPECT_NE(statuses[1].find(" UTC; trying again"), std::string::npos) << statuses[1];
  program.interrupt();
  EXPECT_EQ(program.wait().status, 0);
}

}  // namespace
}  // namespace stellmark
