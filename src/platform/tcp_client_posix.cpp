#include "platform/tcp_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "error.h"
#include "platform/interrupt.h"
#include "platform/interrupt_posix.h"

namespace stellmark {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(seconds));
}

[[noreturn]] void fail_errno(int error) { throw Error(std::strerror(error)); }

// Waits until |fd| is ready for |events|, the deadline passes ("timed out")
// or Ctrl+C arrives (Interrupted).
void wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    check_interrupt();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      // One last non-blocking look, so a zero time-out still sees ready data.
      struct pollfd last = {fd, events, 0};
      if (poll(&last, 1, 0) > 0) return;
      throw Error("timed out");
    }
    struct pollfd fds[2] = {{fd, events, 0}, {interrupt_wake_fd(), POLLIN, 0}};
    int timeout = static_cast<int>(std::min<long long>(left.count() + 1, 60000));
    int ready = poll(fds, interrupt_wake_fd() >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) fail_errno(errno);
    check_interrupt();
    if (ready > 0 && fds[0].revents != 0) return;
  }
}

int connect_one(const struct addrinfo* address, Clock::time_point deadline) {
  int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
  if (fd < 0) fail_errno(errno);
  try {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) fail_errno(errno);
      wait_for(fd, POLLOUT, deadline);
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) fail_errno(errno);
      if (error != 0) fail_errno(error);
    }
    return fd;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, int64_t port, double timeout_seconds)
    : socket_(-1), timeout_seconds_(timeout_seconds) {
  if (port < 0 || port > 65535)
    throw Error("端口 " + std::to_string(port) + " 超出 0 到 65535 的范围");
  const auto deadline = deadline_after(timeout_seconds);

  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  struct addrinfo* addresses = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses);
  if (status != 0) {
    std::string text = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
    throw Error(text);
  }
  check_interrupt();

  // Try each address in turn; the last failure is the one reported.
  std::string last_failure = "no address";
  for (const struct addrinfo* address = addresses; address; address = address->ai_next) {
    try {
      socket_ = connect_one(address, deadline);
      break;
    } catch (const Error& e) {
      last_failure = e.what();
      if (last_failure == "timed out") break;
    } catch (...) {
      freeaddrinfo(addresses);
      throw;
    }
  }
  freeaddrinfo(addresses);
  if (socket_ < 0) throw Error(last_failure);
}

TcpConnection::~TcpConnection() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
}

void TcpConnection::set_timeout(double seconds) { timeout_seconds_ = seconds; }

void TcpConnection::send_all(const std::string& bytes) {
  const int fd = static_cast<int>(socket_);
  const auto deadline = deadline_after(timeout_seconds_);
  size_t sent = 0;
  while (sent < bytes.size()) {
    wait_for(fd, POLLOUT, deadline);
    ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      fail_errno(errno);
    }
    sent += static_cast<size_t>(count);
  }
}

std::string TcpConnection::receive(size_t max_bytes) {
  const int fd = static_cast<int>(socket_);
  const auto deadline = deadline_after(timeout_seconds_);
  std::string buffer(max_bytes, '\0');
  for (;;) {
    wait_for(fd, POLLIN, deadline);
    ssize_t count = ::recv(fd, &buffer[0], max_bytes, 0);
    if (count >= 0) {
      buffer.resize(static_cast<size_t>(count));
      return buffer;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail_errno(errno);
  }
}

void TcpConnection::close() {
  int fd = static_cast<int>(socket_);
  socket_ = -1;
  if (fd >= 0 && ::close(fd) != 0) fail_errno(errno);
}

}  // namespace stellmark
