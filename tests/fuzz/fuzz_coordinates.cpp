// Any pair of doubles through the coordinate encoder. Finite values give
// fields of the position-report grammar that read back to within half a
// hundredth of a minute (a hundredth at the poles and the date line, which
// go as 8959.99 / 17959.99); non-finite ones give the encoder's Error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error.h"
#include "utils.h"

namespace {

bool digits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

void check(double value, const std::string& field, size_t min_degree_digits, double most_degrees,
           char positive, char negative) {
  // DD…MM.HH + hemisphere
  const size_t degree_digits = field.size() - 6;
  if (field.size() < min_degree_digits + 6 || !digits(field, 0, degree_digits) ||
      !digits(field, degree_digits, 2) || field[degree_digits + 2] != '.' ||
      !digits(field, degree_digits + 3, 2))
    std::abort();
  char hemisphere = field.back();
  if (hemisphere != (value >= 0 ? positive : negative)) std::abort();
  int minutes = std::atoi(field.substr(degree_digits, 2).c_str());
  int hundredths = std::atoi(field.substr(degree_digits + 3, 2).c_str());
  if (minutes > 59) std::abort();

  // Compare in minutes above the whole degrees of the input, so huge values
  // lose no precision in the check.
  double a = std::fabs(value);
  double whole = std::trunc(a);
  double degrees = std::strtod(field.substr(0, degree_digits).c_str(), nullptr);
  // At the pole or the date line (and what rounds to them) the field is the
  // last hundredth short of it, never the edge itself.
  if (degrees >= most_degrees && a <= most_degrees) std::abort();
  if (a <= most_degrees && a > most_degrees - 0.0002 && degrees == most_degrees - 1 &&
      minutes == 59 && hundredths == 99) {
    if (std::fabs((most_degrees - a) * 60 - 0.01) > 0.01 + 1e-9) std::abort();
    return;
  }
  double carried = degrees - whole;
  if (carried != 0 && carried != 1) std::abort();
  double written = carried * 60 + minutes + hundredths / 100.0;
  double actual = (a - whole) * 60;
  if (std::fabs(written - actual) > 0.005 + 1e-9) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stellmark;
  if (size < 16) return 0;
  double latitude, longitude;
  std::memcpy(&latitude, data, 8);
  std::memcpy(&longitude, data + 8, 8);
  for (int which = 0; which < 2; ++which) {
    double value = which == 0 ? latitude : longitude;
    try {
      std::string field = which == 0 ? degrees_to_aprs_lat(value) : degrees_to_aprs_lon(value);
      if (!std::isfinite(value)) std::abort();
      check(value, field, which == 0 ? 2 : 3, which == 0 ? 90 : 180, which == 0 ? 'N' : 'E',
            which == 0 ? 'S' : 'W');
    } catch (const Error&) {
      if (std::isfinite(value)) std::abort();
    }
  }
  return 0;
}
