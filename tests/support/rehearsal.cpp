#include "support/rehearsal.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "check.h"
#include "driver.h"
#include "error.h"
#include "geocoding_client.h"
#include "open_connection.h"
#include "platform/deadline.h"
#include "platform/interrupt.h"
#include "settings.h"
#include "support/config_json.h"
#include "support/temp_dir.h"
#include "value_kinds.h"

namespace stellmark {

namespace {

// What the rehearsing child writes on standard output once a position report
// has gone to the fake APRS-IS server; a dry run's packet line does the same.
const char kSent[] = "REHEARSAL-SENT";
// What the child did, on lines of their own that start with this.
const char kDid[] = "REHEARSAL-DID ";
// What the child writes when its run starts a TLS handshake, which the fake
// APRS-IS server cannot answer: the run is rehearsed no further.
const char kTls[] = "REHEARSAL-TLS";
// The rehearsal's clock, on a line of its own each time it moves.
const char kClock[] = "REHEARSAL-CLOCK ";
// How long a run that goes on is watched for its second report, in seconds
// of its own clock.
constexpr double kWatchedSeconds = 2 * 86400;

// The child's clock: the run's waits pass no real time but move it, so that
// a schedule of hours is seen at once, in the run's own seconds.
double g_now = 1000;

// "every N s", N as written without a needless fraction.
std::string every_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "every %.10g s", seconds);
  return text;
}

// Sorts |did| and leaves each entry once.
void sort_once(std::vector<std::string>* did) {
  std::sort(did->begin(), did->end());
  did->erase(std::unique(did->begin(), did->end()), did->end());
}

// Line breaks inside |what| (an address may hold one) go as spaces.
std::string spaced_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// A packet line that is a position report, not a status report (">").
bool position_report(const std::string& line) {
  const size_t colon = line.find(":");
  return line.find(">APRS,TCPIP*:") != std::string::npos && colon + 1 < line.size() &&
         line[colon + 1] != '>';
}

// What a run does before its first TLS handshake: the source it asks, the
// addresses it looks up and the server it connects to.
std::vector<std::string> before_tls(std::vector<std::string> did) {
  did.erase(std::remove_if(did.begin(), did.end(),
                           [](const std::string& step) {
                             return step.rfind("gpsd ", 0) != 0 && step.rfind("lookup ", 0) != 0 &&
                                    step.rfind("login ", 0) != 0;
                           }),
            did.end());
  return did;
}

// One line to the parent, whole (a datagram of the child's standard output).
// The parent's Ctrl+C may cut short a write that waits for room.
void write_line(const std::string& line) {
  while (write(1, line.data(), line.size()) < 0)
    if (errno != EINTR) std::_Exit(4);
}

void tell_parent(const std::string& what) { write_line(kDid + spaced_line(what) + "\n"); }

class FoundEverywhere : public GeocodingClient {
 public:
  std::optional<Position> lookup(const std::string& address) override {
    tell_parent("lookup " + address);
    return Position{31.5, 121.5};
  }
};

// The rehearsal's APRS-IS server: whether it takes receive-only logins, and
// the lines sent to it that a receive-only login has yet to be given.
support::Confirming g_confirming = support::Confirming::kYes;
std::deque<std::string> g_to_pass_on;

// gpsd (once asked to WATCH): a fix each second of the rehearsal's clock.
// APRS-IS (once a login arrives): a verified login, then every line taken
// and passed on to a receive-only login (or that login refused: the
// connection closed at once), and otherwise silence.
class AnsweringPeer : public Connection {
 public:
  explicit AnsweringPeer(std::string peer) : peer_(std::move(peer)) {}
  void set_timeout(double) override {}
  void send_all(const std::string& bytes) override {
    if (!gpsd_ && !aprs_is_ && !bytes.empty() && bytes[0] == '\x16') {
      // A TLS ClientHello: the settings took the run as far as its server.
      tell_parent("login " + peer_);
      write_line(std::string(kTls) + "\n");
      std::_Exit(0);
    }
    if (bytes.rfind("?WATCH", 0) == 0) {
      gpsd_ = true;
      tell_parent("gpsd " + peer_);
    } else if (bytes.rfind("user ", 0) == 0) {
      aprs_is_ = true;
      receive_only_ = bytes.find(" pass -1 ") != std::string::npos;
      tell_parent((receive_only_ ? "receive-only " : "login ") + peer_);
    } else if (aprs_is_) {
      for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
           start = end + 2) {
        const std::string line = bytes.substr(start, end - start);
        g_to_pass_on.push_back(line);
        if (!position_report(line)) continue;
        write_line(std::string(kSent) + "\n");
      }
    }
  }
  std::string receive(size_t) override {
    if (gpsd_) {
      // A standing receiver's fix each second (the first at once), so that
      // SmartBeaconing keeps its slow rate.
      if (fixes_given_++ > 0) pause(1);
      check_interrupt();
      return R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"lat":31.5,"lon":121.5,)"
             R"("track":90.0,"speed":0.0,"altMSL":10.0,"eph":5.0})"
             "\n";
    }
    if (!aprs_is_) throw TimedOut();
    if (receive_only_ && g_confirming == support::Confirming::kNever) return std::string();
    if (!login_answered_) {
      login_answered_ = true;
      keepalive_ = g_now;
      return "# aprsc 2.1.19\r\n# logresp REHEARSAL verified, server T2TEST\r\n";
    }
    if (g_now - keepalive_ >= 20) {
      // A server's keepalive, as every 20 s.
      keepalive_ = g_now;
      return "# aprsc 2.1.19 keepalive\r\n";
    }
    if (receive_only_ && !g_to_pass_on.empty()) {
      // As the server passes it on: its q construct added to the path.
      std::string line = g_to_pass_on.front();
      g_to_pass_on.pop_front();
      const size_t colon = line.find(':');
      if (colon != std::string::npos) line.insert(colon, ",qAC,T2TEST");
      return line + "\r\n";
    }
    throw TimedOut();
  }
  void close() override {}

 private:
  std::string peer_;
  bool gpsd_ = false, aprs_is_ = false, receive_only_ = false;
  bool login_answered_ = false;
  int fixes_given_ = 0;
  double keepalive_ = 0;
};

// The errors the check gives ahead of a run that would not stop on them:
// the run would go on doing what the operator cannot have meant, or fail
// only at a peer's answer. Each rule once, and why.
struct CheckAloneRule {
  Msg what;
  const char* why;
};
const CheckAloneRule kCheckAloneRules[] = {
    {Msg::kCheckUnknownNear, "a misspelt key: the run takes the default of the key that was meant"},
    {Msg::kCheckTextAsTruth, "a text such as \"false\" counts as true: the run does the opposite"},
    {Msg::kLogPathNotText, "a log that cannot be written: the run says so on the console only"},
    {Msg::kCheckLogFolder, "a log that cannot be written: the run says so on the console only"},
    {Msg::kCheckHalfOverride, "half of the pair is ignored: the run looks the address up instead"},
    {Msg::kCheckNoTrackTarget, "a track without a target stands at its start, which no one means"},
    {Msg::kCheckCachedTargetNotFound,
     "a track whose target is kept as not found stands at its start, which no one means"},
    {Msg::kCheckIntervalTooOften,
     "etiquette: no fixed station uploads more often than once a minute"},
    {Msg::kCheckSmartSlowRateTooOften,
     "etiquette: a parked station beacons at its slow rate, no more often than once a minute"},
    {Msg::kCheckSymbolTable, "decoders drop the packet or show no symbol"},
    {Msg::kCheckSymbolBad, "decoders drop the packet or show no symbol"},
    {Msg::kCheckSymbolReserved, "decoders drop the packet or show no symbol"},
    {Msg::kCheckPortInHost, "no connection is made to a name with a port in it: each attempt fails"},
    {Msg::kCheckServerBad, "no connection is made to such a server: each attempt fails"},
    {Msg::kCheckPortRange, "no connection is made to such a port: each attempt fails"},
    {Msg::kCheckGpsdHostBad, "gpsd is never reached at such a host: the run waits for it"},
    {Msg::kCheckGpsdPortRange, "gpsd is never reached at such a port: the run waits for it"},
    {Msg::kCheckCallsignPlaceholder, "APRS-IS refuses or ignores such a login: the server tells"},
    {Msg::kCheckCallsignForm, "APRS-IS refuses or ignores such a login: the server tells"},
    {Msg::kCheckPasscodeMissing, "the login would be unverified: the server tells"},
    {Msg::kCheckPasscodeReceiveOnly, "the login would be unverified: the server tells"},
    {Msg::kCheckPasscodeNotNumber, "the login would be unverified: the server tells"},
    {Msg::kCheckPasscodeWrong, "the login would be unverified: the server tells"},
    {Msg::kTlsFileUnreadable,
     "a TLS file that cannot serve: every attempt fails and says why, while a session goes on "
     "trying"},
    {Msg::kCheckCertificateNoCallsign, "the server refuses the login and says why"},
    {Msg::kCheckCertificateSsid, "the server refuses the login and says why"},
    {Msg::kCheckCertificateCallsign, "the server refuses the login and says why"},
    {Msg::kCheckCertificateExpired, "the server refuses the login and says why"},
};

// A log or a geocoding cache that the settings put in another folder.
bool writes_outside_its_folder(const std::string& settings_json) {
  auto elsewhere = [](const std::string& path) {
    return path.find('/') != std::string::npos || path.find('\\') != std::string::npos;
  };
  try {
    const Settings settings = support::settings_of(settings_json);
    if (settings.geocode_cache.given() && elsewhere(settings.geocode_cache.text())) return true;
    if (!settings.log_enabled.truth()) return false;
    return elsewhere(settings.log_path.text());
  } catch (const Error&) {
    return true;
  }
}

// The log a run of |settings_json| writes in |dir|; empty when it writes none.
std::string log_written(const std::string& settings_json, const support::TempDir& dir) {
  try {
    const Settings settings = support::settings_of(settings_json);
    if (!settings.log_enabled.truth()) return std::string();
    std::FILE* file = std::fopen(dir.file(settings.log_path.text()).c_str(), "rb");
    if (!file) return std::string();
    std::string text;
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, count);
    std::fclose(file);
    return text;
  } catch (const Error&) {
    return std::string();
  }
}

}  // namespace

// The rehearsal's clock and its waits, in place of the real ones at link
// time: a wait moves the clock at once (Ctrl+C still ends it) and tells the
// parent the time.
double steady_seconds() { return g_now; }

void pause(double seconds) {
  check_interrupt();
  if (!(seconds > 0)) return;
  g_now += seconds;
  write_line(kClock + format_double(g_now) + "\n");
}

// The fake peers, in place of the real ones at link time.
std::unique_ptr<GeocodingClient> make_geocoding_client(const std::string&, double) {
  return std::make_unique<FoundEverywhere>();
}

std::unique_ptr<Connection> open_connection(const std::string& host, int64_t port, double) {
  return std::make_unique<AnsweringPeer>(host + ":" + std::to_string(port));
}

namespace support {

Rehearsal rehearse(const std::string& settings_json, Confirming confirming,
                   const std::vector<std::pair<std::string, std::string>>& files) {
  Rehearsal result;
  TempDir dir;
  dir.write("config.json", settings_json);
  for (const auto& [name, contents] : files) dir.write(name, contents);
  const CheckReport checked = check_settings(dir.file("config.json"), dir.path());
  result.check_ok = checked.errors == 0;
  result.check_errors = checked.errors;
  for (Msg rule : checked.error_rules)
    for (const CheckAloneRule& alone : kCheckAloneRules)
      if (rule == alone.what) result.check_alone.push_back(rule);
  for (const std::string& line : checked.lines)
    if (line.find(dir.file("config.json")) == std::string::npos) result.check_lines.push_back(line);
  // A file the settings put anywhere else is not written by a rehearsal.
  if (writes_outside_its_folder(settings_json)) return result;
  result.rehearsed = true;

  // The service manager's socket, which the run's STATUS= and WATCHDOG=1 reach.
  const std::string notify_path = dir.file("notify");
  const int manager = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (manager < 0 || notify_path.size() >= sizeof address.sun_path)
    throw std::runtime_error("notify socket");
  std::memcpy(address.sun_path, notify_path.c_str(), notify_path.size() + 1);
  if (bind(manager, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind notify socket");

  int stop[2];
  if (pipe(stop) != 0) throw std::runtime_error("pipe");
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(stop[0]);
    // Standard output goes to the service manager's socket too, so that what
    // the run prints and what it tells the manager arrive in the order sent.
    const int output = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (output < 0 || connect(output, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      std::_Exit(4);
    dup2(output, 1);
    if (chdir(dir.path().c_str()) != 0) std::_Exit(4);
    // As a service runs: a manager that listens, and a watchdog to feed.
    setenv("NOTIFY_SOCKET", notify_path.c_str(), 1);
    setenv("WATCHDOG_USEC", "20000000", 1);
    setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
    g_confirming = confirming;
    alarm(60);  // a run that neither reports nor fails
    try {
      run_station(support::settings_of(settings_json), dir.path(), dir.file("config.json"));
    } catch (const std::exception& e) {
      if (write(stop[1], e.what(), std::strlen(e.what())) < 0) std::_Exit(4);
      std::_Exit(3);
    }
    std::_Exit(0);
  }
  close(stop[1]);

  std::string pending, said;
  bool interrupted = false, running = true;
  double now = g_now;
  std::vector<double> reports;  // when each position report went out or was printed
  char buffer[65536];
  auto stop_child = [&] {
    if (interrupted) return;
    kill(child, SIGINT);
    interrupted = true;
  };
  auto take_line = [&](const std::string& line) {
    if (line.rfind(kClock, 0) == 0) {
      now = std::strtod(line.c_str() + std::strlen(kClock), nullptr);
      // A run that goes on is watched until its second report, or for two
      // days of its clock.
      if (!reports.empty() && now - reports.front() > kWatchedSeconds) {
        result.then = "went on";
        stop_child();
      }
      return;
    }
    if (line == kTls) {
      result.reached_tls = true;
      return;
    }
    if (line.rfind(kDid, 0) == 0) {
      result.did.push_back(line.substr(std::strlen(kDid)));
      return;
    }
    // The dry run's packet line (never a debug line) or the fake server's word.
    const bool printed = line.find(">APRS,TCPIP*:") != std::string::npos && line.rfind("[", 0) != 0;
    if (printed) result.did.push_back("printed");
    if (!((printed && position_report(line)) || line == kSent) || interrupted) return;
    reports.push_back(now);
    if (reports.size() == 2) {
      result.then = "went on";
      result.every = reports[1] - reports[0];
      stop_child();
    }
  };
  auto take_datagrams = [&] {
    for (ssize_t count; (count = recv(manager, buffer, sizeof buffer, 0)) > 0;) {
      const std::string got(buffer, static_cast<size_t>(count));
      if (got == "READY=1" || got == "WATCHDOG=1") continue;
      if (got.rfind("STATUS=", 0) == 0) {
        result.service_status.push_back(got.substr(7));
      } else {
        pending += got;
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
          take_line(pending.substr(0, end));
      }
    }
  };
  // Until the child has gone (the end of its error pipe), then what it sent last.
  while (running) {
    pollfd waiting[2] = {{manager, POLLIN, 0}, {stop[0], POLLIN, 0}};
    if (poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    take_datagrams();
    if (waiting[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t count = read(stop[0], buffer, sizeof buffer);
      if (count > 0) said.append(buffer, static_cast<size_t>(count));
      if (count == 0) running = false;
    }
  }
  close(stop[0]);
  int status = 0;
  waitpid(child, &status, 0);
  take_datagrams();
  close(manager);
  result.log = log_written(settings_json, dir);
  const bool ended_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!reports.empty() && !interrupted) result.then = ended_well ? "ended" : "stopped";
  if (ended_well) return result;
  result.run_stopped = true;
  result.stop = WIFEXITED(status) ? said : "ended by signal " + std::to_string(WTERMSIG(status));
  return result;
}

// What a run does, as the check's summary says it: the source it asks, the
// addresses it looks up, the server it logs in to, the receive-only login
// that confirms, or the packet line it prints; then whether it ends after
// its first report or goes on, and what an unconfirmed report does.
std::vector<std::string> what_the_check_said(const Rehearsal& tried, Confirming confirming) {
  const std::vector<std::string>& lines = tried.check_lines;
  if (std::find(lines.begin(), lines.end(), "OK") == lines.end()) return {};
  const bool english = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Language: ", 0) == 0;
  });
  if (!english) return {};
  std::vector<std::string> did;
  std::string server, then, unconfirmed;
  double every = 0;
  auto after = [](const std::string& line, const std::string& start, const std::string& end) {
    if (line.rfind(start, 0) != 0) return std::string();
    const size_t stop = end.empty() ? line.size() : line.find(end, start.size());
    return line.substr(start.size(), stop - start.size());
  };
  auto says = [](const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
  };
  for (const std::string& written : lines) {
    const std::string line = spaced_line(written);
    if (std::string gpsd = after(line, "Position: from gpsd at ", ";"); !gpsd.empty())
      did.push_back("gpsd " + gpsd);
    if (std::string address = after(line, "Position: looked up at start: ", ""); !address.empty())
      did.push_back("lookup " + address);
    if (std::string track = after(line, "Position: a simulated track from ", ""); !track.empty()) {
      track.erase(track.rfind(", "));  // the steps
      const size_t to = track.find(" to ");
      if (track[0] != '(') did.push_back("lookup " + track.substr(0, to));
      did.push_back("lookup " + track.substr(to + 4));
    }
    if (std::string to = after(line, "Upload to: ", " over TLS"); !to.empty()) {
      server = to;
      did.push_back("login " + to);
    }
    if (line.rfind("Confirmation: ", 0) == 0) {
      did.push_back("receive-only " + server);
      if (says(line, "an unconfirmed report counts as a failed one")) unconfirmed = "stops";
      if (says(line,
               "is logged as a failed one (in the log and the service status) and the "
               "station goes on"))
        unconfirmed = "logged";
    }
    if (line.rfind("Dry run: ", 0) == 0) did.push_back("printed");
    if (line == "One report, then the program ends") then = "ended";
    std::string period = after(line, "A report every ", " s");
    if (period.empty()) period = after(line, "Reports as SmartBeaconing decides: every ", " s");
    if (!period.empty()) {
      then = "went on";
      every = std::ceil(std::strtod(period.c_str(), nullptr));
    }
  }
  sort_once(&did);
  if (tried.reached_tls) return before_tls(did);
  if (confirming == Confirming::kNever && unconfirmed == "stops") then = "stopped";
  if (confirming == Confirming::kNever && unconfirmed == "logged")
    did.push_back("status: failed, not confirmed");
  did.push_back("then " + then);
  if (then == "went on" && every <= kWatchedSeconds) did.push_back(every_text(every));
  return did;
}

std::vector<std::string> what_the_run_did(const Rehearsal& tried) {
  // What was done again (a login after a refused or silent one, a second
  // report's print, a status line printed after its packet) counts once.
  std::vector<std::string> did = tried.did;
  sort_once(&did);
  if (tried.reached_tls) return before_tls(did);
  for (const std::string& status : tried.service_status) {
    if (status.find("failed: not confirmed") != std::string::npos) {
      did.push_back("status: failed, not confirmed");
      break;
    }
  }
  did.push_back("then " + tried.then);
  if (tried.every > 0) did.push_back(every_text(tried.every));
  return did;
}

bool errors_stop_the_run(const Rehearsal& tried) {
  // A run rehearsed only up to its TLS handshake may stop on an error later.
  if (!tried.rehearsed || tried.reached_tls || tried.check_ok || tried.run_stopped) return true;
  return tried.check_errors == static_cast<int>(tried.check_alone.size());
}

}  // namespace support
}  // namespace stellmark
