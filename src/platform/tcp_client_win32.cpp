#include "platform/tcp_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

#include "error.h"
#include "platform/interrupt.h"
#include "platform/windows_text.h"

namespace stellmark {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into short slices so Ctrl+C is noticed at once; select()
// rather than WSAPoll, which misses failed connects on older Windows.
constexpr long kSliceMicroseconds = 50000;

Clock::time_point deadline_after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

[[noreturn]] void fail_code(int code) { throw Error(system_error_text(static_cast<unsigned long>(code))); }

void start_winsock() {
  static const int status = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (status != 0) fail_code(status);
}

// Waits until |s| can be written (|write|) or read, or has failed; throws
// "timed out" at the deadline and Interrupted on Ctrl+C.
void wait_for(SOCKET s, bool write, Clock::time_point deadline) {
  for (;;) {
    check_interrupt();
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval slice = {0, static_cast<long>(std::max<long long>(0, std::min<long long>(left, kSliceMicroseconds)))};
    int count = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &slice);
    if (count == SOCKET_ERROR) fail_code(WSAGetLastError());
    if (count > 0) return;
    if (left <= 0) throw Error("timed out");
  }
}

SOCKET connect_one(const addrinfoW* address, Clock::time_point deadline) {
  SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
  if (s == INVALID_SOCKET) fail_code(WSAGetLastError());
  try {
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    if (connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == SOCKET_ERROR) {
      int code = WSAGetLastError();
      if (code != WSAEWOULDBLOCK) fail_code(code);
      wait_for(s, true, deadline);
      int error = 0;
      int length = sizeof error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      if (error != 0) fail_code(error);
    }
    return s;
  } catch (...) {
    closesocket(s);
    throw;
  }
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, int64_t port, double timeout_seconds)
    : socket_(static_cast<std::intptr_t>(INVALID_SOCKET)), timeout_seconds_(timeout_seconds) {
  if (port < 0 || port > 65535)
    throw Error("端口 " + std::to_string(port) + " 超出 0 到 65535 的范围");
  start_winsock();
  const auto deadline = deadline_after(timeout_seconds);

  addrinfoW hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfoW* addresses = nullptr;
  int status = GetAddrInfoW(to_wide(host).c_str(), std::to_wstring(port).c_str(), &hints, &addresses);
  if (status != 0) fail_code(status);
  check_interrupt();

  std::string last_failure = "no address";
  for (const addrinfoW* address = addresses; address; address = address->ai_next) {
    try {
      socket_ = static_cast<std::intptr_t>(connect_one(address, deadline));
      break;
    } catch (const Error& e) {
      last_failure = e.what();
      if (last_failure == "timed out") break;
    } catch (...) {
      FreeAddrInfoW(addresses);
      throw;
    }
  }
  FreeAddrInfoW(addresses);
  if (static_cast<SOCKET>(socket_) == INVALID_SOCKET) throw Error(last_failure);
}

TcpConnection::~TcpConnection() {
  if (static_cast<SOCKET>(socket_) != INVALID_SOCKET) closesocket(static_cast<SOCKET>(socket_));
}

void TcpConnection::set_timeout(double seconds) { timeout_seconds_ = seconds; }

void TcpConnection::send_all(const std::string& bytes) {
  const SOCKET s = static_cast<SOCKET>(socket_);
  const auto deadline = deadline_after(timeout_seconds_);
  size_t sent = 0;
  while (sent < bytes.size()) {
    wait_for(s, true, deadline);
    int count = ::send(s, bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 1 << 20)), 0);
    if (count == SOCKET_ERROR) {
      int code = WSAGetLastError();
      if (code == WSAEWOULDBLOCK) continue;
      fail_code(code);
    }
    sent += static_cast<size_t>(count);
  }
}

std::string TcpConnection::receive(size_t max_bytes) {
  const SOCKET s = static_cast<SOCKET>(socket_);
  const auto deadline = deadline_after(timeout_seconds_);
  std::string buffer(max_bytes, '\0');
  for (;;) {
    wait_for(s, false, deadline);
    int count = ::recv(s, &buffer[0], static_cast<int>(max_bytes), 0);
    if (count >= 0) {
      buffer.resize(static_cast<size_t>(count));
      return buffer;
    }
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) fail_code(code);
  }
}

void TcpConnection::close() {
  SOCKET s = static_cast<SOCKET>(socket_);
  socket_ = static_cast<std::intptr_t>(INVALID_SOCKET);
  if (s != INVALID_SOCKET && closesocket(s) == SOCKET_ERROR) fail_code(WSAGetLastError());
}

}  // namespace stellmark
