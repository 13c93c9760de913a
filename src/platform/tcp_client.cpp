#include "platform/tcp_client.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "error.h"
#include "messages.h"
#include "platform/deadline.h"
#include "platform/interrupt.h"

namespace stellmark {

namespace {

// Waits until |socket| is ready, the deadline passes (TimedOut) or Ctrl+C
// arrives (Interrupted).
void wait_until_ready(SocketHandle socket, bool for_write, Deadline deadline) {
  for (;;) {
    check_interrupt();
    long long left = milliseconds_left(deadline);
    if (left <= 0) {
      // One last look that does not wait, so a zero time-out still sees
      // data that is already there.
      if (wait_socket(socket, for_write, 0)) return;
      throw TimedOut();
    }
    bool ready =
        wait_socket(socket, for_write, static_cast<int>(std::min<long long>(left + 1, 60000)));
    check_interrupt();
    if (ready) return;
  }
}

// How long a connect has alone before the next address starts beside it
// (RFC 8305's connection attempt delay): an address that swallows attempts
// costs the others a quarter of a second, not the attempt's whole time.
constexpr long long kStaggerMilliseconds = 250;

void close_quietly(SocketHandle socket) {
  try {
    close_socket(socket);
  } catch (const Error&) {
    // The connect's own outcome is the one worth reporting.
  }
}

// Where the next connection to a host and port starts in its addresses:
// after the last one an earlier attempt reached, so that retries do not
// meet the same stalled address first each time.
size_t& first_address(const std::string& host, int64_t port) {
  static std::map<std::string, size_t> first;
  return first[host + " " + std::to_string(port)];
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, int64_t port, double timeout_seconds)
    : socket_(kNoSocket), timeout_seconds_(timeout_seconds) {
  if (port < 0 || port > 65535)
    throw Error(message(Msg::kPortOutOfRange, {{"port", std::to_string(port)}}));
  // The lookup counts toward the attempt's time, and Ctrl+C ends the wait
  // for it at once.
  const Deadline deadline = deadline_after(timeout_seconds);
  check_interrupt();
  // An IPv6 address may be written in brackets, as in a URL: [::1].
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  const NameLookup lookup(bracketed ? host.substr(1, host.size() - 2) : host,
                          static_cast<int>(port));
  while (!lookup.done()) {
    const long long left = milliseconds_left(deadline);
    if (left <= 0) throw TimedOut();
    lookup.wait(static_cast<int>(std::min<long long>(left + 1, 60000)));
    check_interrupt();
  }
  std::vector<SocketAddress> addresses;
  try {
    addresses = lookup.result();
  } catch (const Error& e) {
    throw Error(message(Msg::kLookupFailed, {{"error", e.what()}, {"host", host}}));
  }

  // Each address in turn, a new one starting whenever the others have had
  // their head start or have failed, all within the attempt's time; the
  // first to connect wins. The last failure is the one reported, with the
  // addresses tried when there were several.
  std::string last_failure = message(Msg::kNoAddressTried);
  std::vector<SocketHandle> pending;
  std::vector<size_t> pending_index;
  std::string tried;
  size_t& first = first_address(host, port);
  size_t started = 0;
  auto give_up = [&] {
    for (SocketHandle socket : pending) close_quietly(socket);
    pending.clear();
  };
  auto failure = [&](const std::string& error) {
    if (started > 1)
      return Error(message(Msg::kConnectFailedSeveral, {{"error", error},
                                                         {"host", host},
                                                         {"port", std::to_string(port)},
                                                         {"addresses", tried}}));
    return Error(message(Msg::kConnectFailed,
                         {{"error", error}, {"host", host}, {"port", std::to_string(port)}}));
  };
  Deadline next_start = Clock::now();
  for (;;) {
    if (started < addresses.size() && (pending.empty() || Clock::now() >= next_start)) {
      const size_t index = (first + started) % addresses.size();
      const SocketAddress& address = addresses[index];
      tried += (started ? ", " : "") + address_text(address);
      ++started;
      next_start = Clock::now() + std::chrono::milliseconds(kStaggerMilliseconds);
      SocketHandle socket = kNoSocket;
      try {
        socket = open_socket(address);
        if (start_connect(socket, address)) {
          give_up();
          first = index;
          socket_ = socket;
          return;
        }
        pending.push_back(socket);
        pending_index.push_back(index);
      } catch (const Error& e) {
        if (socket != kNoSocket) close_quietly(socket);
        last_failure = e.what();
        next_start = Clock::now();  // a refusal frees the turn at once
      }
      continue;
    }
    if (pending.empty()) {
      first = (first + started) % addresses.size();
      throw failure(last_failure);
    }
    check_interrupt();
    long long left = milliseconds_left(deadline);
    if (left <= 0) {
      give_up();
      first = (first + started) % addresses.size();  // start where this one did not reach
      if (started > 1) throw TimedOut(failure(TimedOut().what()).what());
      throw TimedOut();
    }
    // Up to the next address's start, while one is left to start.
    if (started < addresses.size())
      left = std::min(left, std::max(0LL, milliseconds_left(next_start)));
    const int ready =
        wait_connecting(pending, static_cast<int>(std::min<long long>(left + 1, 60000)));
    check_interrupt();
    if (ready < 0) continue;
    SocketHandle socket = pending[static_cast<size_t>(ready)];
    const size_t index = pending_index[static_cast<size_t>(ready)];
    pending.erase(pending.begin() + ready);
    pending_index.erase(pending_index.begin() + ready);
    try {
      finish_connect(socket);
      give_up();
      first = index;
      socket_ = socket;
      return;
    } catch (const Error& e) {
      close_quietly(socket);
      last_failure = e.what();
      next_start = Clock::now();
    }
  }
}

TcpConnection::~TcpConnection() {
  if (socket_ == kNoSocket) return;
  try {
    close_socket(socket_);
  } catch (const Error&) {
    // Nothing to tell anyone about a connection that is being dropped.
  }
}

void TcpConnection::set_timeout(double seconds) { timeout_seconds_ = seconds; }

void TcpConnection::send_all(const std::string& bytes) {
  const Deadline deadline = deadline_after(timeout_seconds_);
  size_t sent = 0;
  while (sent < bytes.size()) {
    wait_until_ready(socket_, true, deadline);
    sent += send_some(socket_, bytes.data() + sent, bytes.size() - sent);
  }
}

std::string TcpConnection::receive(size_t max_bytes) {
  const Deadline deadline = deadline_after(timeout_seconds_);
  std::string buffer(max_bytes, '\0');
  for (;;) {
    wait_until_ready(socket_, false, deadline);
    std::optional<size_t> count = receive_some(socket_, &buffer[0], max_bytes);
    if (count) {
      buffer.resize(*count);
      return buffer;
    }
  }
}

void TcpConnection::close() {
  SocketHandle socket = socket_;
  socket_ = kNoSocket;
  if (socket != kNoSocket) close_socket(socket);
}

}  // namespace stellmark
