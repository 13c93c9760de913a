#include "platform/service_manager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace stellmark {

bool service_manager_listens() {
  const char* path = std::getenv("NOTIFY_SOCKET");
  return path && *path;
}

void notify_service_manager(const std::string& state) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (!path || !*path) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(path);
  if ((path[0] != '/' && path[0] != '@') || length >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path, length);
  if (path[0] == '@') address.sun_path[0] = '\0';  // the abstract namespace
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A manager that has gone away is no reason to stop beaconing.
  sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
  close(fd);
}

double watchdog_interval_seconds() {
  const char* usec = std::getenv("WATCHDOG_USEC");
  const char* pid = std::getenv("WATCHDOG_PID");
  if (!usec || !*usec) return 0;
  // The variable may have been meant for another process (our parent's).
  if (pid && *pid && std::strtoll(pid, nullptr, 10) != static_cast<long long>(getpid())) return 0;
  const long long microseconds = std::strtoll(usec, nullptr, 10);
  return microseconds > 0 ? static_cast<double>(microseconds) / 1e6 : 0;
}

}  // namespace stellmark
