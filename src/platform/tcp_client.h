// A plain TCP client connection with time-outs that Ctrl+C cuts short.
#ifndef STELLMARK_PLATFORM_TCP_CLIENT_H_
#define STELLMARK_PLATFORM_TCP_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace stellmark {

// Every operation throws Error with the platform's text ("Connection
// refused", the resolver's message, "timed out") and Interrupted when Ctrl+C
// arrives while it waits. The connection is closed when the object goes.
class TcpConnection {
 public:
  // Resolves |host| (IPv6 and IPv4) and tries its addresses in turn until
  // one connects, all within |timeout_seconds|; that time-out then bounds
  // each send and receive until set_timeout() changes it. A port outside
  // 0 to 65535 fails like an unreachable address.
  TcpConnection(const std::string& host, int64_t port, double timeout_seconds);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  void set_timeout(double seconds);

  // Sends every byte of |bytes| within the time-out.
  void send_all(const std::string& bytes);

  // One receive: waits until some bytes arrive, the peer closes (giving the
  // empty string) or the time-out passes (Error "timed out").
  std::string receive(size_t max_bytes);

  // Closes the connection; a failure to close is an Error.
  void close();

 private:
  std::intptr_t socket_;
  double timeout_seconds_;
};

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_TCP_CLIENT_H_
