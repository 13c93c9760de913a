// A name server that takes every query and answers none: a resolver address
// with nothing useful behind it, for a lookup that never ends. Listens on
// UDP 127.0.0.1:53 (inside the test's own network namespace), prints
// "listening" once ready and "query" for each query it swallows, and runs
// until it is ended.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

int main() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("silent_resolver");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  char query[1500];
  for (;;) {
    if (recv(fd, query, sizeof query, 0) < 0) continue;
    std::printf("query\n");
    std::fflush(stdout);
  }
}
