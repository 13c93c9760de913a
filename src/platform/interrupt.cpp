#include "platform/interrupt.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "error.h"
#include "platform/interrupt_wait.h"

namespace stellmark {

void check_interrupt() {
  if (interrupt_requested()) throw Interrupted();
}

void pause(double seconds) {
  using Clock = std::chrono::steady_clock;
  check_interrupt();
  if (!(seconds > 0)) return;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(std::fmin(seconds, 1e9)));
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    // Round up so we never return before the deadline.
    wait_for_interrupt(static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
    check_interrupt();
  }
}

}  // namespace stellmark
