#include "platform/interrupt.h"
#include "platform/interrupt_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "error.h"

namespace stellmark {

namespace {

// The only mutable globals of the program: written by the handler, read by
// the main flow. The pipe is never drained, so once Ctrl+C has come every
// later wait returns at once as well.
volatile sig_atomic_t g_interrupted = 0;
int g_wake_read = -1;
int g_wake_write = -1;

void on_sigint(int) {
  int saved_errno = errno;
  g_interrupted = 1;
  if (g_wake_write >= 0) {
    ssize_t ignored = write(g_wake_write, "!", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

void install_interrupt_handler() {
  int fds[2];
  if (pipe(fds) != 0)
    throw Error(std::string("无法安装中断处理：") + std::strerror(errno));
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_wake_read = fds[0];
  g_wake_write = fds[1];

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, nullptr) != 0)
    throw Error(std::string("无法安装中断处理：") + std::strerror(errno));
}

bool interrupt_requested() { return g_interrupted != 0; }

void check_interrupt() {
  if (interrupt_requested()) throw Interrupted();
}

int interrupt_wake_fd() { return g_wake_read; }

void pause(double seconds) {
  using Clock = std::chrono::steady_clock;
  check_interrupt();
  if (!(seconds > 0)) return;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(std::fmin(seconds, 1e9)));
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    struct pollfd wake = {g_wake_read, POLLIN, 0};
    // Round up so we never return before the deadline.
    int timeout = static_cast<int>(std::min<long long>(left.count() + 1, 60000));
    poll(&wake, g_wake_read >= 0 ? 1 : 0, timeout);
    check_interrupt();
  }
}

}  // namespace stellmark
