// Ctrl+C, carried from the signal to the main flow, and waits it cuts short.
//
// The handler only records the interrupt and wakes whatever is waiting; the
// shutdown itself runs on the main flow when a wait notices.
#ifndef STELLMARK_PLATFORM_INTERRUPT_H_
#define STELLMARK_PLATFORM_INTERRUPT_H_

namespace stellmark {

// Installs the SIGINT (Ctrl+C) handler. Before this call an interrupt has the
// platform's default effect and ends the process.
void install_interrupt_handler();

// True once an interrupt has arrived after install_interrupt_handler().
bool interrupt_requested();

// Throws Interrupted when interrupt_requested().
void check_interrupt();

// Waits |seconds| (fractions included). Throws Interrupted as soon as an
// interrupt arrives, or at once if one already has.
void pause(double seconds);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_INTERRUPT_H_
