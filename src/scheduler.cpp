#include "scheduler.h"

#include <cmath>

namespace stellmark {

Scheduler::Scheduler() : Scheduler(steady_seconds) {}

Scheduler::Scheduler(Clock clock) : clock_(std::move(clock)) {}

void Scheduler::every(double period_seconds, std::function<void()> job) {
  entries_.push_back({period_seconds, clock_() + period_seconds, std::move(job)});
}

void Scheduler::run_pending() {
  for (Entry& entry : entries_) {
    if (clock_() < entry.next_due) continue;
    entry.job();
    // Step on to the first due time still ahead, by arithmetic rather than a
    // loop, so a tiny period after a long report cannot spin.
    double now = clock_();
    if (now >= entry.next_due) {
      double missed = std::floor((now - entry.next_due) / entry.period) + 1;
      entry.next_due += missed * entry.period;
      if (entry.next_due <= now) entry.next_due = now + entry.period;
    }
  }
}

}  // namespace stellmark
