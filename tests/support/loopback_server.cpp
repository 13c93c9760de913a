#include "support/loopback_server.h"

#include "support/loopback_ports.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace stellmark::support {

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits for |fd| to be readable; false on time-out or stop.
bool wait_readable(int fd, int stop_fd, Clock::time_point deadline) {
  for (;;) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = poll(fds, 2, ms_left(deadline));
    if (ready < 0) continue;
    if (fds[1].revents) return false;
    if (fds[0].revents) return true;
    if (ms_left(deadline) == 0) return false;
  }
}

}  // namespace

std::string Connection::receive(double timeout_seconds) {
  if (!wait_readable(fd_, stop_fd_, after(timeout_seconds))) return "";
  char buffer[65536];
  ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
  if (count <= 0) return "";
  received_.append(buffer, static_cast<size_t>(count));
  return std::string(buffer, static_cast<size_t>(count));
}

std::string Connection::read_line(double timeout_seconds) {
  auto deadline = after(timeout_seconds);
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end + 1);
      pending_.erase(0, end + 1);
      return line;
    }
    std::string more = receive(ms_left(deadline) / 1000.0);
    if (more.empty()) return "";
    pending_ += more;
  }
}

bool Connection::read_until_closed(double timeout_seconds) {
  auto deadline = after(timeout_seconds);
  for (;;) {
    if (!wait_readable(fd_, stop_fd_, deadline)) return false;
    char buffer[65536];
    ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
    if (count <= 0) return true;
    received_.append(buffer, static_cast<size_t>(count));
  }
}

void Connection::send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    struct pollfd fds[2] = {{fd_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;  // the server is stopping
    ssize_t count =
        ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (count <= 0) return;
    sent += static_cast<size_t>(count);
  }
}

void Connection::reset() {
  struct linger linger = {1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &linger, sizeof linger);
  shutdown(fd_, SHUT_RDWR);
}

bool Connection::sleep(double seconds) {
  struct pollfd stop = {stop_fd_, POLLIN, 0};
  return poll(&stop, 1, static_cast<int>(seconds * 1000)) == 0;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  if (pipe(stop_pipe_) != 0) throw std::runtime_error("pipe failed");
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  port_ = bind_loopback(listen_fd_);
  if (listen(listen_fd_, 16) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  ssize_t ignored = write(stop_pipe_[1], "x", 1);
  (void)ignored;
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void LoopbackServer::accept_loop() {
  for (;;) {
    struct pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  Connection connection(fd, stop_pipe_[0]);
  handler_(connection);
  close(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  ended_.push_back(connection.received());
  ended_changed_.notify_all();
}

bool LoopbackServer::wait_for_ended(size_t count, double timeout_seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_changed_.wait_for(lock, std::chrono::duration<double>(timeout_seconds),
                                 [&] { return ended_.size() >= count; });
}

std::vector<std::string> LoopbackServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

}  // namespace stellmark::support
