// A simulated travelling station: straight steps from the start to a target
// and back, over and over.
#ifndef STELLMARK_TRACK_SIMULATOR_H_
#define STELLMARK_TRACK_SIMULATOR_H_

#include <cstdint>

#include "settings_record.h"
#include "utils.h"

namespace stellmark {

// Point |i| (1 to steps) of the leg from |start| to |end|: start + (end −
// start) × (i ÷ steps) per coordinate, or |end| itself when steps is 1 or
// less. The last point is computed, so it may differ from |end| in the last
// place. Plain degrees: no great circle, no wrap at 180°.
Position _leg_point(const Position& start, const Position& end, int64_t i, int64_t steps);

// Finds the start (get_coordinates) and the target (track_target_address,
// looked up once, no retry) and returns the provider next_coord: each call
// hands out the next point of start, forward leg, backward leg, then wraps,
// and writes a [DEBUG] line naming the point and its place. Points are computed
// when pulled, so memory does not grow with track_steps.
// Throws a conversion Error for track_steps, get_coordinates' failures, or
// the target lookup's failure unchanged. A target that is not found, or
// none at all, leaves the track at its start.
PositionSource simulate_track(const Settings& settings);

}  // namespace stellmark

#endif  // STELLMARK_TRACK_SIMULATOR_H_
