// A TCP server on 127.0.0.1 with an ephemeral port, for fakes of the peers the
// program talks to. Each accepted connection runs |handler| on its own thread.
#ifndef STELLMARK_TESTS_SUPPORT_LOOPBACK_SERVER_H_
#define STELLMARK_TESTS_SUPPORT_LOOPBACK_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stellmark::support {

class Connection {
 public:
  Connection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

  // One receive: "" when the peer closed, the time-out passed or the server
  // is stopping. Everything received is kept in received().
  std::string receive(double timeout_seconds);
  // Bytes up to and including the next LF ("" as for receive()).
  std::string read_line(double timeout_seconds = 10);
  // Keeps reading until the peer closes (true) or the time-out passes.
  bool read_until_closed(double timeout_seconds = 30);
  void send(const std::string& bytes);
  // Closes with a TCP reset instead of an orderly close.
  void reset();
  // Waits, cut short when the server stops; false then.
  bool sleep(double seconds);

  const std::string& received() const { return received_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  int stop_fd_;
  std::string received_;
  std::string pending_;  // received but not yet returned by read_line()
};

class LoopbackServer {
 public:
  using Handler = std::function<void(Connection&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }

  // Waits until |count| connections have ended; false on time-out.
  bool wait_for_ended(size_t count, double timeout_seconds = 30);
  // What each ended connection received, in the order the connections ended.
  std::vector<std::string> received() const;
  size_t accepted() const { return accepted_; }

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<size_t> accepted_{0};
  mutable std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::vector<std::string> ended_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_LOOPBACK_SERVER_H_
