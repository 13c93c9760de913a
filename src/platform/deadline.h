// Deadlines for the waits that a time-out bounds.
#ifndef STELLMARK_PLATFORM_DEADLINE_H_
#define STELLMARK_PLATFORM_DEADLINE_H_

#include <algorithm>
#include <chrono>

#include "error.h"
#include "messages.h"

namespace stellmark {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// |seconds| from now. Anything beyond about thirty years is cut to that, so
// the clock arithmetic cannot overflow.
inline Deadline deadline_after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(std::min(seconds, 1e9)));
}

// Whole milliseconds until |deadline|; zero or less once it has passed.
inline long long milliseconds_left(Deadline deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// A wait ran past its deadline.
struct TimedOut : Error {
  TimedOut() : Error(message(Msg::kTimedOutPlain)) {}
  explicit TimedOut(const std::string& text) : Error(text) {}
};

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_DEADLINE_H_
