// The steady clock of the run's schedules (scheduler.h), in a file of its
// own: the rehearsal of --check's promise (tests/support/rehearsal.cpp)
// links a clock of its own in its place, with pause().
#include <chrono>

#include "scheduler.h"

namespace stellmark {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace stellmark
