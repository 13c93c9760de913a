#include "gps_reports.h"

#include <optional>

#include "aprs_uploader.h"
#include "error.h"
#include "messages.h"
#include "run_plan.h"
#include "smart_beaconing.h"
#include "watch.h"

namespace stellmark {

namespace {

// How long one wait for gpsd may last before the schedule is looked at
// again.
constexpr double kPollSeconds = 1.0;
constexpr double kKmhPerKnot = 1.852;

}  // namespace

void run_gps_reports(const Config& config, GpsdSource& gps, const GpsdSource::Clock& clock,
                     bool periodic) {
  std::optional<SmartBeaconingRule> smart;
  double period = 0;
  if (periodic) {
    if (smart_beaconing_decides(config)) {
      smart = read_smart_beaconing(config.find(keys::smart_beaconing));
    } else {
      const Json* interval = config.find(keys::interval_seconds);
      if (!interval)
        throw Error(message(Msg::setting_missing, {{"key", keys::interval_seconds.name()}}));
      period = period_setting(interval);
    }
  }

  std::optional<double> last_report;
  std::optional<double> last_heading;
  for (;;) {
    feed_watchdog();
    gps.poll(kPollSeconds);
    const std::optional<Position> fix = gps.current_fix();
    if (!fix) continue;
    const double now = clock();
    bool due = !last_report;
    if (!due && smart) {
      std::optional<double> speed_kmh;
      if (fix->speed) speed_kmh = *fix->speed * kKmhPerKnot;
      due = smart_beacon_due(*smart, now - *last_report, speed_kmh, fix->course, last_heading);
    } else if (!due) {
      due = now - *last_report >= period;
    }
    if (!due) continue;
    send_aprs_packet(config, [&] { return *fix; });
    last_report = now;
    last_heading = fix->course;
    if (!periodic) return;
  }
}

}  // namespace stellmark
