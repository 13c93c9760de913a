// A station's position, and where each report takes it from.
#ifndef STELLMARK_POSITION_H_
#define STELLMARK_POSITION_H_

#include <functional>

namespace stellmark {

// Signed decimal degrees, north and east positive, latitude first.
struct Position {
  double latitude;
  double longitude;
};

// Where each report's position comes from: called exactly once per report.
// A fixed position returns the same pair every time; the simulated track
// moves on by one point per call.
using PositionSource = std::function<Position()>;

}  // namespace stellmark

#endif  // STELLMARK_POSITION_H_
