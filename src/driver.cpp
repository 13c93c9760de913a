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
  log(message(Msg::shutting_down));
  write_output("\nBye.\n");
}

void run_reports(const Config& config, const PositionSource& coords) {
  const bool periodic = truth_value(require_setting(config, keys::interval_enabled));
  StatusReports status(config);
  auto task = [&] { send_aprs_packet(config, coords, status); };
  task();
  if (!periodic) {
    // A Ctrl+C that came during a report no wait noticed still ends with Bye.
    check_interrupt();
    return;
  }
  const Json* interval = require_setting(config, keys::interval_seconds);
  Scheduler scheduler;
  scheduler.every(period_setting(interval), task);
  // A person at a console would otherwise see nothing for the whole period.
  tell_watchers(message(Msg::watch_next_report, {{"seconds", text_form(interval)}}), "");
  for (;;) {
    scheduler.run_pending();
    feed_watchdog();
    pause(1.0);
  }
}

}  // namespace

void run_station(const Config& config, const std::string& app_dir, const std::string& config_path) {
  set_language(language_setting(config));
  debug_print(config, message(Msg::program_folder, {{"folder", app_dir}}));
  debug_print(config, message(Msg::settings_file_used, {{"path", config_path}}));
  const Logger log = create_logger(config);

  // The reports, from gpsd or from a position worked out now. All geocoding
  // happens here, before Ctrl+C has a handler: until then an interrupt simply
  // ends the process. gpsd is reached only once the handler is there, since
  // it may be down for as long as it likes.
  std::function<void()> reports;
  std::unique_ptr<GpsdSource> gps;
  PositionSource coords;
  if (object_setting(config, keys::gpsd)) {
    gps = make_gpsd_source(config);
    reports = [&] {
      run_gps_reports(config, *gps, steady_seconds,
                      truth_value(require_setting(config, keys::interval_enabled)));
      // A Ctrl+C that came during the one report still ends with Bye.
      check_interrupt();
    };
  } else {
    coords = truth_value(require_setting(config, keys::simulate_track))
                 ? simulate_track(config)
                 : PositionSource([fixed = get_coordinates(config)] { return fixed; });
    reports = [&] { run_reports(config, coords); };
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
