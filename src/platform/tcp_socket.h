// For tcp_client.cpp: the few system calls under a TCP connection, one
// implementation per system (tcp_socket_posix.cpp, tcp_socket_win32.cpp).
// Each failure is an Error carrying the system's own text.
#ifndef STELLMARK_PLATFORM_TCP_SOCKET_H_
#define STELLMARK_PLATFORM_TCP_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stellmark {

// A socket descriptor (POSIX) or SOCKET (Windows); both use -1 for none.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// One resolved address, with the raw sockaddr bytes.
struct SocketAddress {
  int family;
  int type;
  int protocol;
  std::string bytes;
};

// A lookup of the stream addresses of |host| at |port|, IPv6 and IPv4, that
// the caller can stop waiting for: the system's resolver takes as long as
// it likes and cannot be cut short, so it runs on a thread of its own. When
// the lookup object goes before the resolver is done, the thread finishes
// alone and cleans up after itself.
class NameLookup {
 public:
  NameLookup(const std::string& host, int port);
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // True once the resolver has answered.
  bool done() const;
  // Waits up to |milliseconds| for the resolver's answer: true once it has
  // come. False when the time passed or Ctrl+C woke the wait (the caller
  // checks which); a wait may also end early and say false, so callers loop.
  bool wait(int milliseconds) const;
  // Once done(): the addresses in the resolver's order, or the resolver's
  // failure as an Error with its text.
  std::vector<SocketAddress> result() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A new non-blocking socket for |address| (not inherited by children).
SocketHandle open_socket(const SocketAddress& address);

// Starts connecting: true when connected at once, false while under way.
bool start_connect(SocketHandle socket, const SocketAddress& address);

// After the socket became writable: throws the connect's failure, if any.
void finish_connect(SocketHandle socket);

// Waits up to |milliseconds| for |socket| to be writable (|for_write|) or
// readable, or to have failed: true when it is. False when the time passed
// or Ctrl+C woke the wait (the caller checks which); a wait may also end
// early and say false, so callers loop.
bool wait_socket(SocketHandle socket, bool for_write, int milliseconds);

// Waits up to |milliseconds| until one of |sockets| is writable or has
// failed (a connect under way has ended): its index, or -1 when the time
// passed or Ctrl+C woke the wait (the caller checks which). A wait may also
// end early and say -1, so callers loop.
int wait_connecting(const std::vector<SocketHandle>& sockets, int milliseconds);

// The numeric text of |address| ("127.0.0.1", "::1"), for messages.
std::string address_text(const SocketAddress& address);

// Sends some of |size| bytes: how many, or 0 when the socket would block.
size_t send_some(SocketHandle socket, const char* data, size_t size);

// Receives up to |size| bytes: how many (0 when the peer closed), or
// nullopt when nothing is there yet.
std::optional<size_t> receive_some(SocketHandle socket, char* data, size_t size);

// Closes |socket|; throws when the system reports a failure.
void close_socket(SocketHandle socket);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_TCP_SOCKET_H_
