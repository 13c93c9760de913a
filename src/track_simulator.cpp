/*
 * Turns the settings into a position source that walks a straight track out and back without end.
 * The two ends are settled once, at set-up; after that each pull maps a running index to a leg and
 * a place on it, and interpolates. The returned closure shares ownership of one Track, so copies
 * of it advance the same index.
 */
#include "track_simulator.h"

#include <memory>

#include "geocode.h"
#include "geocoding_client.h"
#include "messages.h"
#include "run_plan.h"

namespace stellmark {

namespace {

// The path is start, forward leg, backward leg; each point is computed from
// its place, so nothing of it is stored.
class Track {
 public:
  Track(const Settings& settings, Position start, Position target, int64_t steps)
      : settings_(settings),
        start_(start),
        target_(target),
        steps_(steps),
        leg_length_(steps > 1 ? static_cast<uint64_t>(steps) : 1),
        count_(2 * leg_length_ + 1) {}

  // With 4 steps count_ is 9: place 0 is the start, 1 to 4 lead to the target, 5 to 8 lead back,
  // and the tenth call wraps. Place 8 already lies at the start, so the start comes twice in a row
  // there.
  Position next_coord() {
    if (index_ >= count_) index_ = 0;
    Position pair = point_at(index_);
    ++index_;
    // index_ has already moved on, so the place shown runs from 1 to count_.
    debug_print(settings_, Msg::kTrackPoint,
                {{"index", std::to_string(index_)},
                 {"count", std::to_string(count_)},
                 {"position", format_pair(pair)}});
    return pair;
  }

 private:
  Position point_at(uint64_t place) const {
    if (place == 0) return start_;
    if (place <= leg_length_)
      return _leg_point(start_, target_, static_cast<int64_t>(place), steps_);
    return _leg_point(target_, start_, static_cast<int64_t>(place - leg_length_), steps_);
  }

  Settings settings_;
  Position start_;
  Position target_;
  int64_t steps_;
  // Must stay declared before count_, whose initialiser reads it: members are initialised in order
  // of declaration.
  uint64_t leg_length_;
  uint64_t count_;  // 2 × leg_length + 1; fits even for the largest steps
  uint64_t index_ = 0;
};

}  // namespace

Position _leg_point(const Position& start, const Position& end, int64_t i, int64_t steps) {
  if (steps <= 1) return end;
  double t = static_cast<double>(i) / static_cast<double>(steps);
  return Position{start.latitude + (end.latitude - start.latitude) * t,
                  start.longitude + (end.longitude - start.longitude) * t};
}

PositionSource simulate_track(const Settings& settings) {
  Logger log = create_logger(settings);
  const int64_t steps = *settings.track_steps;
  const Position start = get_coordinates(settings);

  Position target = start;
  if (!looks_up_track_target(settings)) {
    debug_print(settings, Msg::kNoTrackTarget);
  } else {
    // One lookup, no retry: any failure here ends the start-up.
    const std::string address = *settings.track_target_address;
    std::optional<Position> match = geocoding_client(settings)->lookup(address);
    if (match)
      target = *match;
    else
      log(Msg::kTrackTargetNotFound, {{"address", address}});
  }

  auto track = std::make_shared<Track>(settings, start, target, steps);
  return [track] { return track->next_coord(); };
}

}  // namespace stellmark
