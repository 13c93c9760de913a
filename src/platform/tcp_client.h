// A plain TCP client connection with time-outs that Ctrl+C cuts short. The
// logic (addresses, deadlines, send and receive loops) is tcp_client.cpp,
// the same on every system; the system calls under it are tcp_socket.h.
#ifndef STELLMARK_PLATFORM_TCP_CLIENT_H_
#define STELLMARK_PLATFORM_TCP_CLIENT_H_

#include <cstdint>
#include <string>

#include "connection.h"
#include "platform/tcp_socket.h"

namespace stellmark {

class TcpConnection : public Connection {
 public:
  // Resolves |host| (IPv6 and IPv4) and tries its addresses in turn until
  // one connects, all within |timeout_seconds|; that time-out then bounds
  // each send and receive until set_timeout() changes it. A port outside
  // 0 to 65535 fails like an unreachable address. Throws the last address's
  // failure, TimedOut when the time ran out, or Interrupted.
  TcpConnection(const std::string& host, int64_t port, double timeout_seconds);
  ~TcpConnection() override;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  void set_timeout(double seconds) override;
  void send_all(const std::string& bytes) override;
  std::string receive(size_t max_bytes) override;
  void close() override;

 private:
  SocketHandle socket_;
  double timeout_seconds_;
};

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_TCP_CLIENT_H_
