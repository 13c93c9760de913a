#include "platform/tcp_client.h"

#include <algorithm>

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

SocketHandle connect_one(const SocketAddress& address, Deadline deadline) {
  SocketHandle socket = open_socket(address);
  try {
    if (!start_connect(socket, address)) {
      wait_until_ready(socket, true, deadline);
      finish_connect(socket);
    }
    return socket;
  } catch (...) {
    try {
      close_socket(socket);
    } catch (const Error&) {
      // The connect's own failure is the one worth reporting.
    }
    throw;
  }
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, int64_t port, double timeout_seconds)
    : socket_(kNoSocket), timeout_seconds_(timeout_seconds) {
  if (port < 0 || port > 65535)
    throw Error(message(Msg::port_out_of_range, {{"port", std::to_string(port)}}));
  // The lookup counts toward the attempt's time, and Ctrl+C ends the wait
  // for it at once.
  const Deadline deadline = deadline_after(timeout_seconds);
  check_interrupt();
  const NameLookup lookup(host, static_cast<int>(port));
  while (!lookup.done()) wait_until_ready(lookup.ready_handle(), false, deadline);
  const std::vector<SocketAddress> addresses = lookup.result();

  // Try each address in turn; the last failure is the one reported. Once the
  // time is up no further address gets a try.
  std::string last_failure = "no address";
  for (const SocketAddress& address : addresses) {
    try {
      socket_ = connect_one(address, deadline);
      return;
    } catch (const TimedOut&) {
      throw;
    } catch (const Error& e) {
      last_failure = e.what();
    }
  }
  throw Error(message(Msg::connect_failed,
                      {{"error", last_failure}, {"host", host}, {"port", std::to_string(port)}}));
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
