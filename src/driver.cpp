#include "driver.h"

#include <functional>
#include <memory>

#include "aprs_uploader.h"
#include "error.h"
#include "geocode.h"
#include "gps_reports.h"
#include "gpsd.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "run_plan.h"
#include "scheduler.h"
#include "track_simulator.h"
#include "utils.h"
#include "watch.h"

namespace stellmark {

namespace {

void shutdown(const Logger& log) {
  log(Msg::kShuttingDown);
  write_output("\nBye.\n");
}

void run_reports(const Settings& settings, const PositionSource& coords) {
  const bool periodic = *settings.interval_enabled;
  StatusReports status(settings);
  auto task = [&] { send_aprs_packet(settings, coords, status); };
  task();
  if (!periodic) {
    // A Ctrl+C that came during a report no wait noticed still ends with Bye.
    check_interrupt();
    return;
  }
  Scheduler scheduler;
  scheduler.every(*settings.interval_seconds, task);
  // A person at a console would otherwise see nothing for the whole period.
  tell_watchers(message(Msg::kWatchNextReport, {{"seconds", settings.interval_seconds.text()}}), "");
  for (;;) {
    scheduler.run_pending();
    feed_watchdog();
    pause(1.0);
  }
}

}  // namespace

void run_station(const Settings& settings, const std::string& app_dir, const std::string& config_path) {
  set_language(settings.language->language);
  debug_print(settings, Msg::kProgramFolder, {{"folder", app_dir}});
  debug_print(settings, Msg::kSettingsFileUsed, {{"path", config_path}});
  const Logger log = create_logger(settings);

  // The reports, from gpsd or from a position worked out now. All geocoding
  // happens here, before Ctrl+C has a handler: until then an interrupt simply
  // ends the process. gpsd is reached only once the handler is there, since
  // it may be down for as long as it likes.
  std::function<void()> reports;
  std::unique_ptr<GpsdSource> gps;
  PositionSource coords;
  if (*settings.gpsd) {
    gps = make_gpsd_source(settings);
    reports = [&] {
      run_gps_reports(settings, *gps, steady_seconds, *settings.interval_enabled);
      // A Ctrl+C that came during the one report still ends with Bye.
      check_interrupt();
    };
  } else {
    coords = *settings.simulate_track
                 ? simulate_track(settings)
                 : PositionSource([fixed = get_coordinates(settings)] { return fixed; });
    reports = [&] { run_reports(settings, coords); };
  }
  install_interrupt_handler();
  tell_ready();

  try {
    reports();
  } catch (const Interrupted&) {
    shutdown(log);
  }
}

}  // namespace stellmark
