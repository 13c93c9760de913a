#include "smart_beaconing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "error.h"
#include "messages.h"

namespace stellmark {

namespace {

// A heading worth comparing: a standing receiver's wanders at random.
std::optional<double> moving_heading(std::optional<double> speed_kmh,
                                     std::optional<double> heading) {
  if (speed_kmh && *speed_kmh < kLeastTurningSpeedKmh) return std::nullopt;
  return heading;
}

}  // namespace

double beacon_rate(const SmartBeaconingRule& rule, std::optional<double> speed_kmh) {
  if (!speed_kmh || *speed_kmh <= rule.slow_speed_kmh) return rule.slow_rate_seconds;
  if (*speed_kmh >= rule.fast_speed_kmh) return rule.fast_rate_seconds;
  return rule.fast_rate_seconds * rule.fast_speed_kmh / *speed_kmh;
}

double heading_change(double from, double to) {
  // Headings are 0 to 360; whole turns are taken off.
  const double change = std::fmod(std::fabs(from - to), 360);
  return change > 180 ? 360 - change : change;
}

BeaconRule smart_beacon_due(const SmartBeaconingRule& rule, double since_last,
                            std::optional<double> speed_kmh, std::optional<double> heading,
                            std::optional<double> last_heading,
                            std::optional<double> last_speed_kmh, bool fix_returned,
                            bool turning, double drawn_off_metres) {
  if (since_last >= beacon_rate(rule, speed_kmh)) return BeaconRule::kRate;
  if (since_last >= rule.min_turn_seconds) {
    if (fix_returned) return BeaconRule::kFixBack;
    if (last_speed_kmh && *last_speed_kmh > rule.slow_speed_kmh && speed_kmh &&
        *speed_kmh <= rule.slow_speed_kmh)
      return BeaconRule::kStop;
    if (!turning && speed_kmh && heading && last_heading && *speed_kmh >= kLeastTurningSpeedKmh &&
        heading_change(*last_heading, *heading) >
            rule.min_turn_degrees + rule.turn_slope / *speed_kmh)
      return BeaconRule::kCorner;
  }
  // The drawn track waits for no turn time and no turn's end: waiting only
  // lets the line stray further, and it strays so far only after a stretch
  // of road, never within moments of the last report.
  if (rule.track_error_m && drawn_off_metres > *rule.track_error_m) return BeaconRule::kTrack;
  return BeaconRule::kNone;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;
// Fixes kept between two reports at most: an hour at 1 Hz. Beyond it every
// other one is let go, which halves the detail of a stretch long reported
// by the rate anyway.
constexpr size_t kMostSeen = 3600;

}  // namespace

void DrawnTrack::reported(const Position& at) {
  from_ = at;
  metres_per_degree_east_ = kMetresPerDegree * std::cos(at.latitude * kPi / 180);
  seen_.clear();
}

DrawnTrack::Point DrawnTrack::flat(const Position& position) const {
  return {(position.longitude - from_->longitude) * metres_per_degree_east_,
          (position.latitude - from_->latitude) * kMetresPerDegree};
}

void DrawnTrack::saw(const Position& fix) {
  if (!from_) return;
  if (seen_.size() >= kMostSeen) {
    size_t kept = 0;
    for (size_t i = 0; i < seen_.size(); i += 2) seen_[kept++] = seen_[i];
    seen_.resize(kept);
  }
  seen_.push_back(flat(fix));
}

double DrawnTrack::off_metres(const Position& now) const {
  if (!from_) return 0;
  const Point end = flat(now);
  const double length2 = end.east * end.east + end.north * end.north;
  double worst2 = 0;
  for (const Point& p : seen_) {
    // The nearest point of the line from the report (0, 0) to |end|.
    const double t =
        length2 > 0 ? std::clamp((p.east * end.east + p.north * end.north) / length2, 0.0, 1.0) : 0;
    const double east = p.east - t * end.east, north = p.north - t * end.north;
    worst2 = std::max(worst2, east * east + north * north);
  }
  return std::sqrt(worst2);
}

void Bearings::reported(std::optional<double> speed_kmh, std::optional<double> heading) {
  heading_ = moving_heading(speed_kmh, heading);
  if (speed_kmh) latest_speed_kmh_ = speed_kmh;
  speed_kmh_ = latest_speed_kmh_;
}

void Bearings::saw(double now, std::optional<double> speed_kmh, std::optional<double> heading) {
  const std::optional<double> moving = moving_heading(speed_kmh, heading);
  if (!heading_) heading_ = moving;
  if (!moving) {
    turn_began_.reset();  // standing, or no course: no turn to wait for
  } else {
    const double seconds = now - last_heading_time_;
    const bool swinging = last_heading_ && seconds > 0 &&
                          heading_change(*last_heading_, *moving) > kTurningDegreesPerSecond * seconds;
    if (!swinging)
      turn_began_.reset();
    else if (!turn_began_)
      turn_began_ = last_heading_time_;
    last_heading_ = moving;
    last_heading_time_ = now;
  }
  if (!speed_kmh) return;
  latest_speed_kmh_ = speed_kmh;
  if (!speed_kmh_ || *speed_kmh > *speed_kmh_) speed_kmh_ = speed_kmh;
}

bool Bearings::turning(double now, double longest) const {
  return turn_began_ && now - *turn_began_ < longest;
}

}  // namespace stellmark
