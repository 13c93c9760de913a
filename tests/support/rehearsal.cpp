#include "support/rehearsal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "support/temp_dir.h"

namespace stellmark {

namespace {

// What the rehearsing child writes on standard output once the packet has
// gone to the fake APRS-IS server; a dry run's packet line does the same.
const char kSent[] = "REHEARSAL-SENT";
// What the child did, on lines of their own that start with this.
const char kDid[] = "REHEARSAL-DID ";

// Line breaks inside |what| (an address may hold one) go as spaces.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

void tell_parent(const std::string& what) {
  const std::string line = kDid + one_line(what) + "\n";
  if (write(1, line.data(), line.size()) < 0) std::_Exit(4);
}

class FoundEverywhere : public GeocodingClient {
 public:
  std::optional<Position> lookup(const std::string& address) override {
    tell_parent("lookup " + address);
    return Position{31.5, 121.5};
  }
};

// gpsd (once asked to WATCH): one fix, then silence that Ctrl+C cuts short,
// as a real connection's waits are. APRS-IS (once a login arrives): a
// verified login, then the packet taken and answered by nothing.
class AnsweringPeer : public Connection {
 public:
  explicit AnsweringPeer(std::string peer) : peer_(std::move(peer)) {}
  void set_timeout(double) override {}
  void send_all(const std::string& bytes) override {
    if (bytes.rfind("?WATCH", 0) == 0) {
      gpsd_ = true;
      tell_parent("gpsd " + peer_);
    } else if (bytes.rfind("user ", 0) == 0) {
      aprs_is_ = true;
      tell_parent((bytes.find(" pass -1 ") != std::string::npos ? "receive-only " : "login ") +
                  peer_);
    } else if (aprs_is_) {
      const std::string line = std::string(kSent) + "\n";
      if (write(1, line.data(), line.size()) < 0) std::_Exit(4);
    }
  }
  std::string receive(size_t) override {
    if (gpsd_) {
      check_interrupt();
      if (!fix_given_) {
        fix_given_ = true;
        return R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"lat":31.5,"lon":121.5,)"
               R"("track":90.0,"speed":10.0,"altMSL":10.0,"eph":5.0})"
               "\n";
      }
      throw TimedOut();
    }
    if (aprs_is_ && !login_answered_) {
      login_answered_ = true;
      return "# aprsc 2.1.19\r\n# logresp REHEARSAL verified, server T2TEST\r\n";
    }
    return std::string();
  }
  void close() override {}

 private:
  std::string peer_;
  bool gpsd_ = false, aprs_is_ = false, fix_given_ = false, login_answered_ = false;
};

// A log or a geocoding cache that the settings put in another folder.
bool writes_outside_its_folder(const std::string& settings_json) {
  auto elsewhere = [](const std::string& path) {
    return path.find('/') != std::string::npos || path.find('\\') != std::string::npos;
  };
  try {
    const Config config = Config::parse(settings_json);
    const Json* cache = config.find(keys::geocode_cache);
    if (cache && !cache->IsNull() && elsewhere(text_form(cache))) return true;
    if (!truth_setting(config, keys::log_enabled)) return false;
    return elsewhere(text_form(config.find(keys::log_path)));
  } catch (const Error&) {
    return true;
  }
}

}  // namespace

// The fake peers, in place of the real ones at link time.
std::unique_ptr<GeocodingClient> make_geocoding_client(const std::string&, double) {
  return std::make_unique<FoundEverywhere>();
}

std::unique_ptr<Connection> open_connection(const std::string& host, int64_t port, double) {
  return std::make_unique<AnsweringPeer>(host + ":" + std::to_string(port));
}

namespace support {

Rehearsal rehearse(const std::string& settings_json) {
  Rehearsal result;
  TempDir dir;
  dir.write("config.json", settings_json);
  const CheckReport checked = check_settings(dir.file("config.json"), dir.path());
  result.check_ok = checked.errors == 0;
  for (const std::string& line : checked.lines)
    if (line.find(dir.file("config.json")) == std::string::npos) result.check_lines.push_back(line);
  // A file the settings put anywhere else is not written by a rehearsal.
  if (writes_outside_its_folder(settings_json)) return result;
  result.rehearsed = true;

  int output[2], stop[2];
  if (pipe(output) != 0 || pipe(stop) != 0) throw std::runtime_error("pipe");
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    close(stop[0]);
    dup2(output[1], 1);
    if (chdir(dir.path().c_str()) != 0) std::_Exit(4);
    alarm(60);  // a run that neither reports nor fails
    try {
      run_station(Config::parse(settings_json), dir.path(), dir.file("config.json"));
    } catch (const std::exception& e) {
      if (write(stop[1], e.what(), std::strlen(e.what())) < 0) std::_Exit(4);
      std::_Exit(3);
    }
    std::_Exit(0);
  }
  close(output[1]);
  close(stop[1]);
  // Ctrl+C once the first report is out: the dry run's packet line (never a
  // debug line) or the fake server's word.
  std::string pending;
  bool interrupted = false;
  char buffer[4096];
  for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, static_cast<size_t>(count));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line.rfind(kDid, 0) == 0) {
        // A receive-only login that confirms may come more than once.
        const std::string did = line.substr(std::strlen(kDid));
        if (result.did.empty() || result.did.back() != did) result.did.push_back(did);
        continue;
      }
      const bool printed =
          line.find(">APRS,TCPIP*:") != std::string::npos && line.rfind("[", 0) != 0;
      // A status line a dry run prints after the packet is the same print.
      if (printed && (result.did.empty() || result.did.back() != "printed"))
        result.did.push_back("printed");
      const bool report = line == kSent || (line.find(">APRS,TCPIP*:") != std::string::npos &&
                                            line.rfind("[", 0) != 0);
      if (report && !interrupted) {
        kill(child, SIGINT);
        interrupted = true;
      }
    }
  }
  close(output[0]);
  std::string said;
  for (ssize_t count; (count = read(stop[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(count));
  close(stop[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return result;
  result.run_stopped = true;
  result.stop = WIFEXITED(status) ? said : "ended by signal " + std::to_string(WTERMSIG(status));
  return result;
}

// What a run does, as the check's summary says it: the source it asks, the
// addresses it looks up, the server it logs in to, the receive-only login
// that confirms, or the packet line it prints.
std::vector<std::string> what_the_check_said(const Rehearsal& tried) {
  const std::vector<std::string>& lines = tried.check_lines;
  if (std::find(lines.begin(), lines.end(), "OK") == lines.end()) return {};
  std::vector<std::string> did;
  std::string server;
  auto after = [](const std::string& line, const std::string& start, const std::string& end) {
    if (line.rfind(start, 0) != 0) return std::string();
    const size_t stop = end.empty() ? line.size() : line.find(end, start.size());
    return line.substr(start.size(), stop - start.size());
  };
  for (const std::string& written : lines) {
    const std::string line = one_line(written);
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
    if (std::string to = after(line, "Upload to: ", ""); !to.empty()) {
      server = to;
      did.push_back("login " + to);
    }
    if (line.rfind("Confirmation: ", 0) == 0) did.push_back("receive-only " + server);
    if (line.rfind("Dry run: ", 0) == 0) did.push_back("printed");
  }
  std::sort(did.begin(), did.end());
  return did;
}

std::vector<std::string> what_the_run_did(const Rehearsal& tried) {
  std::vector<std::string> did = tried.did;
  std::sort(did.begin(), did.end());
  return did;
}

}  // namespace support
}  // namespace stellmark
