#include "platform/tcp_socket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "error.h"
#include "platform/interrupt_posix.h"

namespace stellmark {

namespace {

[[noreturn]] void fail_errno(int error) { throw Error(std::strerror(error)); }

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

const struct sockaddr* address_of(const SocketAddress& address) {
  return reinterpret_cast<const struct sockaddr*>(address.bytes.data());
}

}  // namespace

// Shared by the lookup and its thread; the last of the two to go closes the
// pipe.
struct NameLookup::State {
  ~State() {
    ::close(ready[0]);
    ::close(ready[1]);
  }
  int ready[2] = {-1, -1};
  std::atomic<bool> done{false};
  std::vector<SocketAddress> addresses;  // written before done, read after
  std::string failure;
};

NameLookup::NameLookup(const std::string& host, int port) : state_(std::make_shared<State>()) {
  if (pipe2(state_->ready, O_CLOEXEC | O_NONBLOCK) != 0) fail_errno(errno);
  std::thread([state = state_, host, port] {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    struct addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
      state->failure = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
    } else {
      for (const struct addrinfo* entry = found; entry; entry = entry->ai_next)
        state->addresses.push_back(
            {entry->ai_family, entry->ai_socktype, entry->ai_protocol,
             std::string(reinterpret_cast<const char*>(entry->ai_addr), entry->ai_addrlen)});
      freeaddrinfo(found);
    }
    state->done = true;
    const char byte = 1;
    // The pipe is new and empty: this one byte always fits.
    if (::write(state->ready[1], &byte, 1) < 0) return;
  }).detach();
}

NameLookup::~NameLookup() = default;

bool NameLookup::done() const { return state_->done; }

bool NameLookup::wait(int milliseconds) const {
  struct pollfd fds[2] = {{state_->ready[0], POLLIN, 0}, {interrupt_wake_fd(), POLLIN, 0}};
  if (poll(fds, interrupt_wake_fd() >= 0 ? 2 : 1, milliseconds) < 0 && errno != EINTR)
    fail_errno(errno);
  return done();
}

std::vector<SocketAddress> NameLookup::result() const {
  if (!state_->failure.empty()) throw Error(state_->failure);
  return state_->addresses;
}

SocketHandle open_socket(const SocketAddress& address) {
  int fd = socket(address.family, address.type | SOCK_CLOEXEC | SOCK_NONBLOCK, address.protocol);
  if (fd < 0) fail_errno(errno);
  return fd;
}

bool start_connect(SocketHandle socket, const SocketAddress& address) {
  if (connect(static_cast<int>(socket), address_of(address),
              static_cast<socklen_t>(address.bytes.size())) == 0)
    return true;
  if (errno != EINPROGRESS) fail_errno(errno);
  return false;
}

void finish_connect(SocketHandle socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    fail_errno(errno);
  if (error != 0) fail_errno(error);
}

bool wait_socket(SocketHandle socket, bool for_write, int milliseconds) {
  // The interrupt's pipe sits beside the socket, so Ctrl+C ends the wait.
  struct pollfd fds[2] = {
      {static_cast<int>(socket), static_cast<short>(for_write ? POLLOUT : POLLIN), 0},
      {interrupt_wake_fd(), POLLIN, 0}};
  int ready = poll(fds, interrupt_wake_fd() >= 0 ? 2 : 1, milliseconds);
  if (ready < 0 && errno != EINTR) fail_errno(errno);
  return ready > 0 && fds[0].revents != 0;
}

int wait_connecting(const std::vector<SocketHandle>& sockets, int milliseconds) {
  std::vector<struct pollfd> fds;
  for (SocketHandle socket : sockets) fds.push_back({static_cast<int>(socket), POLLOUT, 0});
  if (interrupt_wake_fd() >= 0) fds.push_back({interrupt_wake_fd(), POLLIN, 0});
  int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), milliseconds);
  if (ready < 0 && errno != EINTR) fail_errno(errno);
  for (size_t i = 0; ready > 0 && i < sockets.size(); ++i)
    if (fds[i].revents != 0) return static_cast<int>(i);
  return -1;
}

std::string address_text(const SocketAddress& address) {
  char host[NI_MAXHOST];
  if (getnameinfo(address_of(address), static_cast<socklen_t>(address.bytes.size()), host,
                  sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return "?";
  return host;
}

size_t send_some(SocketHandle socket, const char* data, size_t size) {
  // MSG_NOSIGNAL: a peer that went away is a failed send, not a SIGPIPE.
  ssize_t count = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
  if (count >= 0) return static_cast<size_t>(count);
  if (would_block(errno)) return 0;
  fail_errno(errno);
}

std::optional<size_t> receive_some(SocketHandle socket, char* data, size_t size) {
  ssize_t count = ::recv(static_cast<int>(socket), data, size, 0);
  if (count >= 0) return static_cast<size_t>(count);
  if (would_block(errno)) return std::nullopt;
  fail_errno(errno);
}

void close_socket(SocketHandle socket) {
  if (::close(static_cast<int>(socket)) != 0) fail_errno(errno);
}

}  // namespace stellmark
