#include "smart_beaconing.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "error.h"
#include "messages.h"

namespace stellmark {

namespace {

// Below this the heading of a standing receiver wanders at random.
constexpr double kLeastTurningSpeedKmh = 1.0;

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
  // Headings are 0 to 360; whole turns are taken off by a cast, not fmod,
  // so that the program links nothing from libm.
  double change = std::fabs(from - to);
  if (change < 1e15) change -= 360 * static_cast<double>(static_cast<int64_t>(change / 360));
  return change > 180 ? 360 - change : change;
}

BeaconRule smart_beacon_due(const SmartBeaconingRule& rule, double since_last,
                            std::optional<double> speed_kmh, std::optional<double> heading,
                            std::optional<double> last_heading,
                            std::optional<double> last_speed_kmh, bool fix_returned,
                            bool turning) {
  if (since_last >= beacon_rate(rule, speed_kmh)) return BeaconRule::kRate;
  if (since_last < rule.min_turn_seconds) return BeaconRule::kNone;
  if (fix_returned) return BeaconRule::kFixBack;
  if (last_speed_kmh && *last_speed_kmh > rule.slow_speed_kmh && speed_kmh &&
      *speed_kmh <= rule.slow_speed_kmh)
    return BeaconRule::kStop;
  if (turning || !speed_kmh || !heading || !last_heading || *speed_kmh < kLeastTurningSpeedKmh)
    return BeaconRule::kNone;
  const double threshold = rule.min_turn_degrees + rule.turn_slope / *speed_kmh;
  return heading_change(*last_heading, *heading) > threshold ? BeaconRule::kCorner
                                                              : BeaconRule::kNone;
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
