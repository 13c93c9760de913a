#include "platform/interrupt.h"

#include <algorithm>

#include "error.h"
#include "platform/deadline.h"
#include "platform/interrupt_wait.h"

namespace stellmark {

void check_interrupt() {
  if (interrupt_requested()) throw Interrupted();
}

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
