#include "gps_reports.h"

#include <optional>
#include <vector>

#include "aprs_session.h"
#include "aprs_uploader.h"
#include "delivery_confirmation.h"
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

// The [DEBUG] line of a report SmartBeaconing sent.
Msg report_reason(BeaconRule rule) {
  switch (rule) {
    case BeaconRule::kFixBack:
      return Msg::kGpsReportFixBack;
    case BeaconRule::kStop:
      return Msg::kGpsReportStop;
    case BeaconRule::kCorner:
      return Msg::kGpsReportCorner;
    case BeaconRule::kTrack:
      return Msg::kGpsReportTrack;
    case BeaconRule::kNone:
    case BeaconRule::kRate:
      break;
  }
  return Msg::kGpsReportRate;
}

}  // namespace

void run_gps_reports(const Settings& settings, GpsdSource& gps, const GpsdSource::Clock& clock,
                     bool periodic) {
  std::optional<SmartBeaconingRule> smart;
  double period = 0;
  if (periodic) {
    smart = *settings.smart_beaconing;
    if (!smart) period = *settings.interval_seconds;
  }

  // A periodic upload keeps one APRS-IS session; a one-shot run and a dry
  // run need none.
  std::unique_ptr<AprsIsSession> session;
  std::unique_ptr<DeliveryConfirmation> confirmation;
  if (periodic && keeps_session(settings)) {
    session = std::make_unique<AprsIsSession>(settings, clock, system_jitter());
    if (confirm_mode(settings) != ConfirmMode::kOff)
      confirmation = std::make_unique<DeliveryConfirmation>(settings, clock, system_jitter());
  }
  const Logger log = create_logger(settings);
  bool not_sent_told = false;
  StatusReports status(settings);

  std::optional<double> last_report;
  Bearings bearings;
  DrawnTrack drawn;
  uint64_t fixes_seen = 0;
  bool fix_gap = false;  // the fix was lost since the last report
  std::optional<double> latest_speed_kmh;  // the newest fix's
  bool moved = false;  // a fix since the start had a heading while moving
  // Whether a due report waits for a settling cycle, and since when.
  bool due_waits = false;
  double due_since = 0;
  for (;;) {
    feed_watchdog();
    // A report that falls due by time goes out at that moment, from the
    // fix at hand, not with the next fix.
    double wait = kPollSeconds;
    if (last_report) {
      const double now = clock();
      std::vector<double> moments = {*last_report + period};
      if (smart)
        moments = {*last_report + beacon_rate(*smart, latest_speed_kmh),
                   *last_report + smart->min_turn_seconds};
      for (double moment : moments)
        if (moment > now) wait = std::min(wait, moment - now);
    }
    if (due_waits) {
      const double left = due_since + gps.cycle_wait() - clock();
      if (left > 0) wait = std::min(wait, left);
    }
    gps.poll(wait);
    if (session) session->tend();
    if (confirmation) confirmation->tend();
    std::optional<Position> fix = gps.current_fix();
    if (!fix) {
      if (last_report) fix_gap = true;
      due_waits = false;
      continue;
    }
    const double now = clock();
    // Whether the station has moved comes from every cycle that counts,
    // whole or not: a cycle that a newer one superseded while it settled
    // may be the only one that showed it moving.
    moved = moved || (fix->course && fix->speed &&
                      *fix->speed * kKmhPerKnot >= kLeastTurningSpeedKmh);
    // Half a receiver cycle is no report: the rest comes within moments. A
    // report that is due (the first, or one by time) waits for it no longer
    // than the receiver's cycle takes, however many new cycles begin
    // meanwhile; then it goes out from the newest whole cycle.
    bool from_whole = false;
    if (gps.settling()) {
      const bool due = !last_report ||
                       now - *last_report >= (smart ? beacon_rate(*smart, latest_speed_kmh) : period);
      if (!due) {
        due_waits = false;
        continue;
      }
      if (!due_waits) due_since = now;
      due_waits = true;
      if (now - due_since < gps.cycle_wait()) continue;
      fix = gps.whole_fix();
      if (!fix) continue;
      from_whole = true;
    }
    due_waits = false;
    std::optional<double> speed_kmh;
    if (fix->speed) speed_kmh = *fix->speed * kKmhPerKnot;
    latest_speed_kmh = speed_kmh;
    // A whole cycle taken while a newer one settles was seen when it came.
    if (!from_whole && gps.fixes_taken() != fixes_seen) {
      fixes_seen = gps.fixes_taken();
      bearings.saw(now, speed_kmh, fix->course);
      if (smart && smart->track_error_m) drawn.saw(*fix);
    }
    // Why a report goes out now, if it does.
    Msg why = Msg::kGpsReportStart;
    if (last_report && smart) {
      const BeaconRule rule = smart_beacon_due(*smart, now - *last_report, speed_kmh, fix->course,
                                               bearings.heading(), bearings.speed_kmh(), fix_gap,
                                               bearings.turning(now, smart->min_turn_seconds),
                                               smart->track_error_m ? drawn.off_metres(*fix) : 0);
      if (rule == BeaconRule::kNone) continue;
      why = report_reason(rule);
    } else if (last_report) {
      if (now - *last_report < period) continue;
      why = Msg::kGpsReportRate;
    }
    if (!session || session->connected()) debug_print(settings, why);
    // A receiver standing since the start has no heading, whatever course it
    // gives (often 0, which APRS reads as north): APRS writes it as 000. A
    // stop after driving keeps the course the receiver gives.
    Position report = *fix;
    report.course_unknown = !moved && speed_kmh && *speed_kmh < kLeastTurningSpeedKmh;
    if (session) {
      // While there is no session the report stays due and nothing is
      // kept: once the session is back, the fix of that moment goes out.
      const std::string packet = session->connected() ? build_report(settings, report) : "";
      if (packet.empty() || !session->send(packet)) {
        if (!not_sent_told) {
          const std::string line = message(Msg::kReportNotSent);
          log(line);
          tell_watchers(line, "");
          not_sent_told = true;
        }
        continue;
      }
      not_sent_told = false;
      if (confirmation) confirmation->sent(packet);
      // The status goes on the same session; one that fails waits for the
      // next report.
      const std::string status_line = status.due(now);
      if (!status_line.empty() && session->send(status_line)) status.sent(now);
    } else {
      send_aprs_packet(settings, [&] { return report; }, status);
    }
    last_report = now;
    bearings.reported(speed_kmh, fix->course);
    if (smart && smart->track_error_m) drawn.reported(*fix);
    fix_gap = false;
    if (!periodic) return;
  }
}

}  // namespace stellmark
