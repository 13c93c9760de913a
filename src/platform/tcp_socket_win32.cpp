#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>

#include "error.h"
#include "platform/windows_text.h"

namespace stellmark {

namespace {

// Waits are cut into short slices so Ctrl+C is noticed at once; select()
// rather than WSAPoll, which misses failed connects on older Windows.
constexpr int kSliceMilliseconds = 50;

[[noreturn]] void fail_code(int code) {
  throw Error(system_error_text(static_cast<unsigned long>(code)));
}

void start_winsock() {
  static const int status = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (status != 0) fail_code(status);
}

SOCKET handle_of(SocketHandle socket) { return static_cast<SOCKET>(socket); }

const sockaddr* address_of(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes.data());
}

}  // namespace

// Shared by the lookup and its thread, each holding a reference; the last
// of the two to let go frees it. The program has no thread library
// for Windows, so the thread and the count are the system's own.
struct NameLookup::State {
  ~State() {
    if (answered) CloseHandle(answered);
  }
  volatile LONG references = 1;
  HANDLE answered = nullptr;  // a manual-reset event, set when done
  std::atomic<bool> done{false};
  std::wstring host;
  std::wstring port;
  std::vector<SocketAddress> addresses;  // written before done, read after
  std::optional<int> failure;
};

namespace {

void release(NameLookup::State* state) {
  if (InterlockedDecrement(&state->references) == 0) delete state;
}

DWORD WINAPI look_up(void* argument) {
  NameLookup::State* state = static_cast<NameLookup::State*>(argument);
  addrinfoW hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfoW* found = nullptr;
  const int status = GetAddrInfoW(state->host.c_str(), state->port.c_str(), &hints, &found);
  if (status != 0) {
    state->failure = status;
  } else {
    for (const addrinfoW* entry = found; entry; entry = entry->ai_next)
      state->addresses.push_back(
          {entry->ai_family, entry->ai_socktype, entry->ai_protocol,
           std::string(reinterpret_cast<const char*>(entry->ai_addr), entry->ai_addrlen)});
    FreeAddrInfoW(found);
  }
  state->done = true;
  SetEvent(state->answered);
  release(state);
  return 0;
}

}  // namespace

NameLookup::NameLookup(const std::string& host, int port) : state_(new State, release) {
  start_winsock();
  state_->host = to_wide(host);
  state_->port = std::to_wstring(port);
  state_->answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!state_->answered) fail_code(static_cast<int>(GetLastError()));
  InterlockedIncrement(&state_->references);  // the thread's
  HANDLE thread = CreateThread(nullptr, 0, look_up, state_.get(), 0, nullptr);
  if (!thread) {
    const DWORD code = GetLastError();
    InterlockedDecrement(&state_->references);
    fail_code(static_cast<int>(code));
  }
  CloseHandle(thread);
}

NameLookup::~NameLookup() = default;

bool NameLookup::done() const { return state_->done; }

bool NameLookup::wait(int milliseconds) const {
  // A short slice, as for sockets, so that Ctrl+C is noticed at once.
  WaitForSingleObject(state_->answered,
                      static_cast<DWORD>(std::max(0, std::min(milliseconds, kSliceMilliseconds))));
  return done();
}

std::vector<SocketAddress> NameLookup::result() const {
  if (state_->failure) fail_code(*state_->failure);
  return state_->addresses;
}

SocketHandle open_socket(const SocketAddress& address) {
  start_winsock();
  SOCKET s = socket(address.family, address.type, address.protocol);
  if (s == INVALID_SOCKET) fail_code(WSAGetLastError());
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  return static_cast<SocketHandle>(s);
}

bool start_connect(SocketHandle socket, const SocketAddress& address) {
  if (connect(handle_of(socket), address_of(address), static_cast<int>(address.bytes.size())) == 0)
    return true;
  int code = WSAGetLastError();
  if (code != WSAEWOULDBLOCK) fail_code(code);
  return false;
}

void finish_connect(SocketHandle socket) {
  int error = 0;
  int length = sizeof error;
  getsockopt(handle_of(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
  if (error != 0) fail_code(error);
}

bool wait_socket(SocketHandle socket, bool for_write, int milliseconds) {
  const SOCKET s = handle_of(socket);
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  const int slice = std::max(0, std::min(milliseconds, kSliceMilliseconds));
  timeval wait = {0, static_cast<long>(slice) * 1000};
  int count = select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed, &wait);
  if (count == SOCKET_ERROR) fail_code(WSAGetLastError());
  return count > 0;
}

int wait_connecting(const std::vector<SocketHandle>& sockets, int milliseconds) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  for (SocketHandle socket : sockets) {
    FD_SET(handle_of(socket), &ready);
    FD_SET(handle_of(socket), &failed);
  }
  const int slice = std::max(0, std::min(milliseconds, kSliceMilliseconds));
  timeval wait = {0, static_cast<long>(slice) * 1000};
  int count = select(0, nullptr, &ready, &failed, &wait);
  if (count == SOCKET_ERROR) fail_code(WSAGetLastError());
  for (size_t i = 0; count > 0 && i < sockets.size(); ++i)
    if (FD_ISSET(handle_of(sockets[i]), &ready) || FD_ISSET(handle_of(sockets[i]), &failed))
      return static_cast<int>(i);
  return -1;
}

std::string address_text(const SocketAddress& address) {
  char host[NI_MAXHOST];
  if (getnameinfo(address_of(address), static_cast<int>(address.bytes.size()), host, sizeof host,
                  nullptr, 0, NI_NUMERICHOST) != 0)
    return "?";
  return host;
}

size_t send_some(SocketHandle socket, const char* data, size_t size) {
  int count = ::send(handle_of(socket), data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
  if (count != SOCKET_ERROR) return static_cast<size_t>(count);
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  fail_code(code);
}

std::optional<size_t> receive_some(SocketHandle socket, char* data, size_t size) {
  int count = ::recv(handle_of(socket), data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
  if (count != SOCKET_ERROR) return static_cast<size_t>(count);
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return std::nullopt;
  fail_code(code);
}

void close_socket(SocketHandle socket) {
  if (closesocket(handle_of(socket)) == SOCKET_ERROR) fail_code(WSAGetLastError());
}

}  // namespace stellmark
