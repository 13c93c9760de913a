#include "support/loopback_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace stellmark::support {

namespace {
sockaddr_in loopback(int port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}
}  // namespace

int bind_loopback(int fd) {
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind to 127.0.0.1");
  return ntohs(address.sin_port);
}

RefusingPort::RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)), port_(bind_loopback(fd_)) {}

RefusingPort::~RefusingPort() { close(fd_); }

FullBacklog::FullBacklog()
    : listener_(socket(AF_INET, SOCK_STREAM, 0)), port_(bind_loopback(listener_)) {
  listen(listener_, 0);
  // Fill the accept queue; the later connects stay half-open.
  sockaddr_in address = loopback(port_);
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
  usleep(100000);
}

FullBacklog::~FullBacklog() {
  for (int fd : fillers_) close(fd);
  close(listener_);
}

}  // namespace stellmark::support
