#include "scheduler.h"

#include <gtest/gtest.h>

namespace stellmark {
namespace {

TEST(Scheduler, RunsOnTheGridOfDueTimesWithoutDriftOrBursts) {
  double now = 100.0;
  std::vector<double> runs;
  Scheduler scheduler([&] { return now; });
  scheduler.every(10, [&] { runs.push_back(now); });

  // Polled once a second, each poll a little late: the job still falls due
  // at 110, 120, 130, not drifting by the lateness.
  for (int i = 0; i < 35; ++i) {
    now += 1.0;
    scheduler.run_pending();
    now += 0.01;
  }
  ASSERT_EQ(runs.size(), 3u);
  for (size_t i = 0; i < runs.size(); ++i) {
    const double due = 110.0 + 10.0 * static_cast<double>(i);
    EXPECT_GE(runs[i], due);
    EXPECT_LT(runs[i], due + 1.02);
  }

  // A report that ran past three due times runs once, then the grid resumes.
  runs.clear();
  now = 140.0;
  Scheduler slow([&] { return now; });
  slow.every(10, [&] {
    runs.push_back(now);
    now += 35;
  });
  now = 150.0;
  slow.run_pending();  // runs at 150, ends at 185; 160, 170, 180 are missed
  slow.run_pending();  // nothing due until 190
  now = 190.0;
  slow.run_pending();
  EXPECT_EQ(runs, (std::vector<double>{150.0, 190.0}));
}

TEST(Scheduler, JobFailurePassesOutUnchanged) {
  double now = 0;
  Scheduler scheduler([&] { return now; });
  scheduler.every(1, [] { throw std::runtime_error("report failed"); });
  now = 1;
  EXPECT_THROW(scheduler.run_pending(), std::runtime_error);
}

}  // namespace
}  // namespace stellmark
