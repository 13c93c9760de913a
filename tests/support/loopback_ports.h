// Loopback ports that misbehave at the TCP level, for connect failures that
// never leave this machine.
#ifndef STELLMARK_TESTS_SUPPORT_LOOPBACK_PORTS_H_
#define STELLMARK_TESTS_SUPPORT_LOOPBACK_PORTS_H_

#include <vector>

namespace stellmark::support {

// Binds |fd| to 127.0.0.1 on an ephemeral port and returns the port.
// Throws std::runtime_error when it cannot.
int bind_loopback(int fd);

// A port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  int fd_;
  int port_;
};

// A listener that never accepts and whose queue is already full, so a
// further connect hangs until its own time-out.
class FullBacklog {
 public:
  FullBacklog();
  ~FullBacklog();
  int port() const { return port_; }

 private:
  int listener_;
  int port_;
  std::vector<int> fillers_;
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_LOOPBACK_PORTS_H_
