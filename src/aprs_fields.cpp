#include "aprs_fields.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "error.h"
#include "messages.h"
#include "value_kinds.h"

namespace stellmark {

namespace {

// Rounds a value in [0, 100] to the nearest whole number, ties to even
// (nearbyint under the default rounding mode).
int round_hundredths(double x) { return static_cast<int>(std::nearbyint(x)); }

// The digits of a whole, non-negative double: %.0f prints one exactly,
// whatever its size.
std::string whole_number_text(double whole) {
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  return digits;
}

void append_two_digits(std::string* text, int value) {
  *text += static_cast<char>('0' + value / 10);
  *text += static_cast<char>('0' + value % 10);
}

// Rounds a value in [0, 2^62) half up to a whole number.
int64_t rounded(double value) { return static_cast<int64_t>(std::round(value)); }

std::string zero_padded(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The field of |value| with |decimals| (2 or 3) decimals of a minute, and
// the third decimal apart: a field always carries two, and the DAO
// extension the third.
struct Degrees {
  std::string field;
  int third = 0;
};

Degrees encode_degrees(double value, int degree_width, double most_degrees, char positive,
                       char negative, Msg not_finite, int decimals = 2) {
  if (!std::isfinite(value)) throw Error(message(not_finite, {{"value", format_double(value)}}));
  // A plain comparison: -0.0 counts as north/east, any negative value as south/west.
  char hemisphere = value >= 0 ? positive : negative;
  const int full = decimals == 3 ? 1000 : 100;
  double a = std::fabs(value);
  double degrees = std::trunc(a);
  double minutes = (a - degrees) * 60;
  double whole_minutes = std::trunc(minutes);
  int parts = round_hundredths((minutes - whole_minutes) * full);
  if (parts == full) {
    parts = 0;
    whole_minutes += 1;
    if (whole_minutes == 60) {
      whole_minutes = 0;
      degrees += 1;
    }
  }
  // The pole and the date line (and what rounds to them) as the last
  // hundredth short of them, at most 18 m away: the common parsers refuse a
  // degree field past 89 or 179, and would drop the whole packet.
  if (degrees == most_degrees && a <= most_degrees) {
    degrees = most_degrees - 1;
    whole_minutes = 59;
    parts = full - 1;
  }
  std::string field = whole_number_text(degrees);
  if (field.size() < static_cast<size_t>(degree_width))
    field.insert(0, degree_width - field.size(), '0');
  append_two_digits(&field, static_cast<int>(whole_minutes));
  field += '.';
  append_two_digits(&field, decimals == 3 ? parts / 10 : parts);
  field += hemisphere;
  return {field, decimals == 3 ? parts % 10 : 0};
}

// |value| (0 to 91^width - 1) in base 91, |width| characters from '!'.
std::string base91(int64_t value, int width) {
  std::string text(static_cast<size_t>(width), '!');
  for (int at = width - 1; at >= 0; --at) {
    text[static_cast<size_t>(at)] = static_cast<char>('!' + value % 91);
    value /= 91;
  }
  return text;
}

// The whole number n from 0 to |most| for which base^n lies nearest |value|
// on a log scale: base^(n - 1/2) <= value < base^(n + 1/2).
int64_t nearest_power(double value, double base, int64_t most) {
  if (!(value > 1)) return 0;
  const double n = std::round(std::log(value) / std::log(base));
  return n < static_cast<double>(most) ? static_cast<int64_t>(n) : most;
}

}  // namespace

std::string degrees_to_aprs_lat(double latitude) {
  return encode_degrees(latitude, 2, 90, 'N', 'S', Msg::kLatitudeNotFinite).field;
}

std::string degrees_to_aprs_lon(double longitude) {
  return encode_degrees(longitude, 3, 180, 'E', 'W', Msg::kLongitudeNotFinite).field;
}

std::string with_ambiguity(std::string field, int digits) {
  // Hundredths first, then whole minutes, from the right; the hemisphere
  // letter and the point stay.
  for (size_t at = field.size(); digits > 0 && at > 0;) {
    --at;
    if (field[at] >= '0' && field[at] <= '9') {
      field[at] = ' ';
      --digits;
    }
  }
  return field;
}

std::string course_speed_extension(const std::optional<double>& course,
                                   const std::optional<double>& speed_knots,
                                   bool course_unknown) {
  if (!speed_knots || !std::isfinite(*speed_knots)) return "";
  // A speed that does not fit three digits, or is below zero, is left out
  // rather than sent as another figure.
  if (!(*speed_knots >= 0 && *speed_knots < 1000)) return "";
  const int64_t knots = rounded(*speed_knots);
  if (knots > 999) return "";
  if (course_unknown) return "000/" + zero_padded(knots, 3);
  if (!course || !std::isfinite(*course)) return "";
  double degrees = std::fmod(*course, 360);
  if (degrees < 0) degrees += 360;
  int64_t whole = rounded(degrees) % 360;
  if (whole == 0) whole = 360;
  return zero_padded(whole, 3) + "/" + zero_padded(knots, 3);
}

std::string altitude_extension(const std::optional<double>& altitude_metres) {
  if (!altitude_metres || !std::isfinite(*altitude_metres)) return "";
  const double feet = *altitude_metres / 0.3048;
  // Six digits above sea level, five below: a height beyond them is left out
  // rather than sent as another figure.
  if (!(feet > -1e6 && feet < 1e7)) return "";
  if (feet < 0) {
    const int64_t below = rounded(-feet);
    if (below > 99999) return "";
    if (below > 0) return "/A=-" + zero_padded(below, 5);
  }
  const int64_t above = feet < 0 ? 0 : rounded(feet);
  if (above > 999999) return "";
  return "/A=" + zero_padded(above, 6);
}

std::string format_aprs_position(const Position& position, const std::string& symbol_table,
                                 const std::string& symbol, int ambiguity) {
  return "!" + with_ambiguity(degrees_to_aprs_lat(position.latitude), ambiguity) + symbol_table +
         with_ambiguity(degrees_to_aprs_lon(position.longitude), ambiguity) + symbol;
}

PreciseFields precise_fields(const Position& position, const std::string& symbol_table,
                             const std::string& symbol) {
  const Degrees latitude =
      encode_degrees(position.latitude, 2, 90, 'N', 'S', Msg::kLatitudeNotFinite, 3);
  const Degrees longitude =
      encode_degrees(position.longitude, 3, 180, 'E', 'W', Msg::kLongitudeNotFinite, 3);
  return {"!" + latitude.field + symbol_table + longitude.field + symbol,
          std::string("!W") + static_cast<char>('0' + latitude.third) +
              static_cast<char>('0' + longitude.third) + "!"};
}

CompressedField compressed_position(const Position& position, const std::string& symbol_table,
                                    const std::string& symbol) {
  if (!std::isfinite(position.latitude))
    throw Error(message(Msg::kLatitudeNotFinite, {{"value", format_double(position.latitude)}}));
  if (!std::isfinite(position.longitude))
    throw Error(
        message(Msg::kLongitudeNotFinite, {{"value", format_double(position.longitude)}}));
  constexpr int64_t kMost = 91LL * 91 * 91 * 91 - 1;
  auto scaled = [&](double value, double scale, double offset, double sign) {
    const double units = scale * (offset + sign * value);
    if (!(units > 0)) return int64_t{0};
    return units >= static_cast<double>(kMost) ? kMost : rounded(units);
  };
  // An overlay digit is written as a lower-case letter: 0 as a, 9 as j.
  std::string table = symbol_table;
  if (table.size() == 1 && table[0] >= '0' && table[0] <= '9')
    table[0] = static_cast<char>('a' + (table[0] - '0'));
  CompressedField out;
  out.field = "!" + table + base91(scaled(position.latitude, 380926, 90, -1), 4) +
              base91(scaled(position.longitude, 190463, 180, 1), 4) + symbol;
  // The compression type byte: a current fix, the NMEA sentence the figures
  // come from (RMC for course and speed, GGA for altitude), from software.
  constexpr int kCurrentFix = 0x20, kFromRmc = 0x18, kFromGga = 0x10, kSoftware = 0x02;
  const std::string course_speed =
      course_speed_extension(position.course, position.speed, position.course_unknown);
  if (!course_speed.empty()) {
    // Course in 4-degree steps (north as 0), speed as 1.08^s - 1 knots.
    const int64_t course = (std::stoi(course_speed.substr(0, 3)) + 2) / 4 % 90;
    const int64_t speed = nearest_power(*position.speed + 1, 1.08, 89);
    out.field += static_cast<char>('!' + course);
    out.field += static_cast<char>('!' + speed);
    out.field += static_cast<char>('!' + (kCurrentFix | kFromRmc | kSoftware));
    out.altitude_in_comment = altitude_extension(position.altitude);
    return out;
  }
  const std::string altitude = altitude_extension(position.altitude);
  const double feet = position.altitude ? *position.altitude / 0.3048 : 0;
  if (!altitude.empty() && feet >= 1) {
    // Altitude as 1.002^cs feet.
    out.field += base91(nearest_power(feet, 1.002, 91 * 91 - 1), 2);
    out.field += static_cast<char>('!' + (kCurrentFix | kFromGga | kSoftware));
    return out;
  }
  // Nothing in the figures' bytes: a space there tells decoders so.
  out.field += "   ";
  out.altitude_in_comment = altitude;
  return out;
}

std::string phg_extension(const Phg& phg) {
  std::string text = "PHG";
  for (int code : {phg.power, phg.height, phg.gain, phg.direction})
    text += static_cast<char>('0' + code);
  return text;
}

Phg phg_codes(double watts, double feet, double gain_db, int direction) {
  Phg phg;
  // The code whose figure is nearest to the one given (power p^2 watts,
  // height 10 * 2^h feet, gain in dB), halfway going up: 20.4 W is 16 W,
  // not 25 W, though its square root is nearer 5.
  phg.power = 0;
  while (phg.power < 9 && watts >= (phg.power * phg.power + (phg.power + 1) * (phg.power + 1)) / 2.0)
    ++phg.power;
  phg.height = 0;
  while (phg.height < 9 && feet >= 15.0 * (1 << phg.height)) ++phg.height;
  phg.gain = gain_db <= 0 ? 0 : gain_db >= 9 ? 9 : static_cast<int>(rounded(gain_db));
  phg.direction = direction;
  return phg;
}

}  // namespace stellmark
