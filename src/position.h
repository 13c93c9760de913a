// A station's position, and where each report takes it from.
#ifndef STELLMARK_POSITION_H_
#define STELLMARK_POSITION_H_

#include <functional>
#include <optional>

namespace stellmark {

// Signed decimal degrees, north and east positive, latitude first.
// A GPS fix may also carry its course and speed over ground and its
// altitude; the other sources never set them.
struct Position {
  double latitude;
  double longitude;
  std::optional<double> course = std::nullopt;    // degrees clockwise from true north
  std::optional<double> speed = std::nullopt;     // knots
  std::optional<double> altitude = std::nullopt;  // metres above mean sea level
  // A GPS station standing since its start has a speed but no heading: its
  // course, whatever the receiver says, is written as unknown.
  bool course_unknown = false;
};

// Where each report's position comes from: called exactly once per report.
// A fixed position returns the same pair every time; the simulated track
// moves on by one point per call.
using PositionSource = std::function<Position()>;

}  // namespace stellmark

#endif  // STELLMARK_POSITION_H_
