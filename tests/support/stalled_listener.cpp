// An address that swallows connection attempts: listens on ADDRESS:PORT with
// a backlog it fills itself and never accepts, so the kernel drops every
// further SYN and a connect there waits until its caller gives up. Prints
// "stalled" once ready and runs until it is ended.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stalled_listener ADDRESS PORT\n");
    return 2;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) return 2;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 0) != 0) {
    std::perror("stalled_listener");
    return 1;
  }
  // The one queued connection a backlog of 0 allows, never accepted.
  const int filler = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("stalled_listener");
    return 1;
  }
  std::printf("stalled\n");
  std::fflush(stdout);
  for (;;) pause();
}
