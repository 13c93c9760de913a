// For interrupt.cpp: the platform's wait that Ctrl+C ends early.
#ifndef STELLMARK_PLATFORM_INTERRUPT_WAIT_H_
#define STELLMARK_PLATFORM_INTERRUPT_WAIT_H_

namespace stellmark {

// Sleeps up to |milliseconds|, returning early once Ctrl+C has come (after
// the handler is installed; before that it simply sleeps).
void wait_for_interrupt(int milliseconds);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_INTERRUPT_WAIT_H_
