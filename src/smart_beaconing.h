// SmartBeaconing (HamHUD's published algorithm): how often a moving station
// reports, from its speed and its turns. A pure policy: the caller says how
// long ago the last report went out and what the fix says now.
#ifndef STELLMARK_SMART_BEACONING_H_
#define STELLMARK_SMART_BEACONING_H_

#include <optional>
#include <vector>

#include "position.h"

namespace stellmark {

// Below this the heading of a standing receiver wanders at random.
constexpr double kLeastTurningSpeedKmh = 1.0;

struct SmartBeaconingRule {
  double fast_speed_kmh;
  double fast_rate_seconds;
  double slow_speed_kmh;
  double slow_rate_seconds;
  double min_turn_seconds;
  double min_turn_degrees;
  double turn_slope;  // degrees × km/h
  // The drawn-track rule (30 m unless the settings switch it off): metres
  // the straight line from the last report may pass from the drive before a
  // report goes out.
  std::optional<double> track_error_m;
};

// Seconds between reports at |speed_kmh|: the slow rate at or below the slow
// speed (and when the speed is unknown), the fast rate at or above the fast
// speed, fast rate × fast speed ÷ speed between.
double beacon_rate(const SmartBeaconingRule& rule, std::optional<double> speed_kmh);

// The smaller angle between two headings, 0 to 180 degrees.
double heading_change(double from, double to);

// Which rule, if any, has a report go out now, |since_last| seconds after
// the last report, whose
// heading was |last_heading| and speed |last_speed_kmh|: when the rate for
// the speed has passed; with the drawn-track rule, at once when the straight
// line a map draws from the last report to this fix passes farther than
// track_error_m from a fix seen since (|drawn_off_metres|, DrawnTrack), in a
// turn or not: a long bend is reported as often as it needs, a straight road
// costs nothing, and the line strays past the threshold by no more than its
// last second added; or, once min_turn_seconds have passed since the last
// report,
// - at a corner (the heading changed by more than min turn + slope ÷ speed;
//   none while the speed or either heading is unknown or the speed is under
//   1 km/h: standing still, the heading is noise), once the vehicle is out
//   of it (not |turning|), so the report marks where the corner ends,
// - at a stop (|last_speed_kmh|, the speed at the last report or faster
//   since, was above the slow speed; the speed now is known and at or below
//   it), so the map does not show an old position for up to the slow rate,
// - when the fix came back after a gap since the last report (|fix_returned|:
//   out of a tunnel).
enum class BeaconRule { kNone, kRate, kFixBack, kStop, kCorner, kTrack };
BeaconRule smart_beacon_due(const SmartBeaconingRule& rule, double since_last,
                            std::optional<double> speed_kmh, std::optional<double> heading,
                            std::optional<double> last_heading,
                            std::optional<double> last_speed_kmh = std::nullopt,
                            bool fix_returned = false, bool turning = false,
                            double drawn_off_metres = 0);

// The straight line a map draws from the last report to the fix at hand,
// held against the fixes seen since that report.
class DrawnTrack {
 public:
  // A report went out at |at|: the line starts there, and no fix is seen yet.
  void reported(const Position& at);
  // A fix since the last report; each fix once.
  void saw(const Position& fix);
  // How far, in metres, the farthest fix seen since the last report lies
  // from the straight line between it and |now|; 0 before any report.
  double off_metres(const Position& now) const;

 private:
  // Metres east and north of the last report (a local flat map: the few
  // kilometres between two reports bend by far less than a metre).
  struct Point {
    double east, north;
  };
  Point flat(const Position& position) const;

  std::optional<Position> from_;
  double metres_per_degree_east_ = 0;
  std::vector<Point> seen_;
};

// A heading that swings faster than this is a turn in progress: a city
// corner turns at 10 to 20 degrees a second, a highway bend at one or two.
constexpr double kTurningDegreesPerSecond = 5.0;

// What the corner and stop rules compare with. The heading: the vehicle's at
// its last report; a report that had none (a standing receiver's, or one
// without course) takes the first heading of the moving vehicle after it.
// The speed: the highest known since the last report (the report's own, or
// the last known before it when it had none), so a stop after an unreported
// stretch at speed is a stop. So no report, stop or half a fix switches the
// rules off. A heading counts while the speed is unknown or at least 1 km/h.
class Bearings {
 public:
  // A report went out with this speed and heading.
  void reported(std::optional<double> speed_kmh, std::optional<double> heading);
  // A new fix at |now| (seconds), between reports or the one a report is
  // built from; each fix once.
  void saw(double now, std::optional<double> speed_kmh, std::optional<double> heading);

  std::optional<double> heading() const { return heading_; }
  std::optional<double> speed_kmh() const { return speed_kmh_; }
  // Whether the vehicle is in a turn (its heading swung faster than
  // kTurningDegreesPerSecond between its last two fixes) that began less
  // than |longest| seconds before |now|: a corner waits for its end that long.
  bool turning(double now, double longest) const;

 private:
  std::optional<double> heading_;
  std::optional<double> speed_kmh_;
  std::optional<double> latest_speed_kmh_;  // of any fix
  std::optional<double> last_heading_;      // of the last fix with a moving heading
  double last_heading_time_ = 0;
  std::optional<double> turn_began_;
};

}  // namespace stellmark

#endif  // STELLMARK_SMART_BEACONING_H_
