// A loopback listener that never accepts and whose queue is already full,
// so a further connect hangs until its own time-out: the connect time-out
// provoked without sending anything off this machine.
#ifndef STELLMARK_TESTS_SUPPORT_FULL_BACKLOG_H_
#define STELLMARK_TESTS_SUPPORT_FULL_BACKLOG_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace stellmark::testing {

class FullBacklog {
 public:
  FullBacklog() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 0);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Fill the accept queue; the later connects stay half-open.
    for (int i = 0; i < 3; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    usleep(100000);
  }
  ~FullBacklog() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_;
  int port_;
  std::vector<int> fillers_;
};

}  // namespace stellmark::testing

#endif  // STELLMARK_TESTS_SUPPORT_FULL_BACKLOG_H_
