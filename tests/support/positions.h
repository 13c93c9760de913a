// A position as a GPS fix gives it, for tests of packets.
#ifndef STELLMARK_TESTS_SUPPORT_POSITIONS_H_
#define STELLMARK_TESTS_SUPPORT_POSITIONS_H_

#include <optional>

#include "position.h"

namespace stellmark::support {

// |latitude|, |longitude| with a course (degrees), a speed (knots) and an
// altitude (metres), each of them perhaps unknown.
inline Position moving(double latitude, double longitude, std::optional<double> course,
                       std::optional<double> knots, std::optional<double> metres) {
  Position p{latitude, longitude};
  p.course = course;
  p.speed = knots;
  p.altitude = metres;
  return p;
}

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_POSITIONS_H_
