// A loopback APRS-IS server that behaves as the real ones do, for sessions
// that stay open: a "# " greeting at once; a "# logresp" answer to the
// login, verified when the passcode belongs to the callsign; keepalive
// comments; a packet from a verified login passed on unless the same one
// passed within the duplicate time; passed packets sent on, with their q
// construct, to every other client whose budlist filter (b/CALL) names the
// source; a verified login closing an older connection with the same
// callsign. It can be made to refuse, stall, go silent or reset.
#ifndef STELLMARK_TESTS_SUPPORT_FAKE_APRS_IS_H_
#define STELLMARK_TESTS_SUPPORT_FAKE_APRS_IS_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stellmark::support {

class FakeAprsIs {
 public:
  struct Options {
    double keepalive_seconds = 20;
    double duplicate_seconds = 30;
  };
  enum class Mode {
    kNormal,
    kRefuse,  // accepts and resets each new connection at once
    kStall,   // accepts new connections and neither reads nor says anything
    kSilent,  // open sessions stay, but the server sends nothing more
  };

  FakeAprsIs();
  explicit FakeAprsIs(Options options);
  ~FakeAprsIs();
  FakeAprsIs(const FakeAprsIs&) = delete;
  FakeAprsIs& operator=(const FakeAprsIs&) = delete;

  int port() const { return port_; }

  void set_mode(Mode mode);
  // Resets every open connection.
  void reset_all();

  // The packet lines passed on, in order, without their line ends.
  std::vector<std::string> passed() const;
  // The packet lines dropped, each behind its reason ("duplicate: ...").
  std::vector<std::string> dropped() const;
  // Every packet line that came in, passed or dropped, in order.
  std::vector<std::string> received() const;
  // Every login line, in order, and how many connections were accepted.
  std::vector<std::string> logins() const;
  size_t accepted() const;
  size_t keepalives_sent() const;
  // Each waits until the count is reached; false after |timeout_seconds|
  // (a bound on a wait for the program, not a guess at its speed).
  bool wait_for_passed(size_t count, double timeout_seconds = 60) const;
  bool wait_for_received(size_t count, double timeout_seconds = 60) const;
  bool wait_for_logins(size_t count, double timeout_seconds = 60) const;
  bool wait_for_accepted(size_t count, double timeout_seconds = 60) const;
  bool wait_for_keepalives(size_t count, double timeout_seconds = 60) const;

 private:
  struct Client;
  void loop();
  void take_line(Client& client, const std::string& line, double now);
  void close_client(Client& client, bool reset);
  template <class Done>
  bool wait_until(Done done, double timeout_seconds) const;

  Options options_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  bool stopping_ = false;
  bool reset_requested_ = false;
  Mode mode_ = Mode::kNormal;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<std::string> passed_, dropped_, received_, logins_;
  std::vector<std::pair<std::string, double>> recent_;  // duplicate keys and when they passed
  size_t accepted_ = 0;
  size_t keepalives_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::thread thread_;
};

// "SOURCE>DEST,PATH:payload" with ",qAC,T2TEST" after the path, as a server
// sends a packet on.
std::string with_q_construct(const std::string& packet);

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_FAKE_APRS_IS_H_
