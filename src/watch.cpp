#include "watch.h"

#include "platform/console.h"
#include "platform/local_time.h"
#include "platform/service_manager.h"
#include "scheduler.h"

namespace stellmark {

namespace {

// When the watchdog was last fed, on the steady clock; below 0 before the
// first time. Beside the interrupt flag, the one other state of the process
// that everyone shares: the waits that feed it sit deep in the run.
double g_last_fed = -1;

}  // namespace

void tell_ready() {
  notify_service_manager("READY=1");
  feed_watchdog();
}

std::string time_of_day() {
  try {
    return local_timestamp().substr(11);
  } catch (const std::exception&) {
    // A clock that cannot be read costs the line its time, nothing else.
    return std::string();
  }
}

void tell_watchers(const std::string& line, const std::string& service_status,
                   const std::string& time) {
  if (!line.empty() && output_is_watched()) {
    const std::string shown = time.empty() ? time_of_day() : time;
    write_output((shown.empty() ? "" : shown + " ") + line + "\n");
  }
  if (!service_status.empty()) notify_service_manager("STATUS=" + service_status);
}

bool service_status_wanted() { return service_manager_listens(); }

void feed_watchdog() {
  const double interval = watchdog_interval_seconds();
  if (interval <= 0) return;
  const double now = steady_seconds();
  if (g_last_fed >= 0 && now - g_last_fed < interval / 2) return;
  g_last_fed = now;
  notify_service_manager("WATCHDOG=1");
}

}  // namespace stellmark
