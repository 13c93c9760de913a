// A periodic job scheduler that runs due jobs on the caller's thread.
#ifndef STELLMARK_SCHEDULER_H_
#define STELLMARK_SCHEDULER_H_

#include <functional>
#include <vector>

namespace stellmark {

// Seconds on the steady (monotonic) clock: the clock of the schedules of
// reports, which a jump of the wall clock does not move.
double steady_seconds();

class Scheduler {
 public:
  // Seconds on a monotonic clock.
  using Clock = std::function<double()>;

  Scheduler();  // the steady clock
  explicit Scheduler(Clock clock);

  // Registers |job| to fall due every |period_seconds| (finite, > 0) from now.
  void every(double period_seconds, std::function<void()> job);

  // Runs, within this call, each job that is due. Each period is measured
  // from the previous due time, so reports keep their rhythm; due times that
  // passed while a job ran are run once, not in a burst. A job's failure
  // passes out unchanged.
  void run_pending();

 private:
  struct Entry {
    double period;
    double next_due;
    std::function<void()> job;
  };
  Clock clock_;
  std::vector<Entry> entries_;
};

}  // namespace stellmark

#endif  // STELLMARK_SCHEDULER_H_
