// For the other POSIX platform files: the descriptor that the interrupt
// handler makes readable, so a poll() can wait on it beside a socket.
#ifndef STELLMARK_PLATFORM_INTERRUPT_POSIX_H_
#define STELLMARK_PLATFORM_INTERRUPT_POSIX_H_

namespace stellmark {

// -1 until install_interrupt_handler() has run.
int interrupt_wake_fd();

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_INTERRUPT_POSIX_H_
