// pause(), in a file of its own: the rehearsal of --check's promise
// (tests/support/rehearsal.cpp) links a wait of its own in its place, with
// the steady clock.
#include <algorithm>

#include "platform/deadline.h"
#include "platform/interrupt.h"
#include "platform/interrupt_wait.h"

namespace stellmark {

void pause(double seconds) {
  check_interrupt();
  if (!(seconds > 0)) return;
  const Deadline deadline = deadline_after(seconds);
  for (;;) {
    long long left = milliseconds_left(deadline);
    if (left <= 0) return;
    // Round up so we never return before the deadline.
    wait_for_interrupt(static_cast<int>(std::min<long long>(left + 1, 60000)));
    check_interrupt();
  }
}

}  // namespace stellmark
