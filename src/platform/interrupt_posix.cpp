#include "platform/interrupt.h"
#include "platform/interrupt_posix.h"
#include "platform/interrupt_wait.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "error.h"
#include "messages.h"

namespace stellmark {

namespace {

// The interrupt flag and its wake-up pipe: with the time of the last
// geocoding request (nominatim.cpp), the program's only mutable globals.
// Written by the handler, read by the main flow. The pipe is never drained, so once Ctrl+C has come
// every later wait returns at once as well.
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
  // Non-blocking, so that the handler's write never waits; not inherited by
  // anything the program might start.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw Error(message(Msg::kInterruptHandlerFailed, {{"error", std::strerror(errno)}}));
  g_wake_read = fds[0];
  g_wake_write = fds[1];

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, nullptr) != 0)
    throw Error(message(Msg::kInterruptHandlerFailed, {{"error", std::strerror(errno)}}));
}

bool interrupt_requested() { return g_interrupted != 0; }

int interrupt_wake_fd() { return g_wake_read; }

void wait_for_interrupt(int milliseconds) {
  struct pollfd wake = {g_wake_read, POLLIN, 0};
  poll(&wake, g_wake_read >= 0 ? 1 : 0, milliseconds);
}

}  // namespace stellmark
