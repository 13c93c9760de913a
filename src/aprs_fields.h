// The APRS fields of a position report, each a pure function of the
// position: the latitude and longitude fields, ambiguity, the course/speed
// and altitude extensions, and the position field they make. Needs nothing
// of the settings or the log.
#ifndef STELLMARK_APRS_FIELDS_H_
#define STELLMARK_APRS_FIELDS_H_

#include <optional>
#include <string>

#include "position.h"

namespace stellmark {

// The APRS latitude field "DDMM.HHN" / longitude field "DDDMM.HHE": whole
// degrees zero-padded (2 / 3 digits at least), whole minutes, hundredths of a
// minute rounded half to even, carried so minutes never read 60 nor
// hundredths 100. The poles and the date line, and what rounds to them, go
// as 8959.99 / 17959.99 (within 18 m): a parser of the most used map drops a
// packet whose degree field passes 89 / 179. No range check beyond that.
// Throws Error for NaN or an infinity.
std::string degrees_to_aprs_lat(double latitude);
std::string degrees_to_aprs_lon(double longitude);

// The field with its last |digits| digits (0 to 4; more count as 4) written
// as spaces, as APRS position ambiguity does: "4851.50N" with 2 gives
// "4851.  N", with 4 "48  .  N".
std::string with_ambiguity(std::string field, int digits);

// The course/speed data extension "ccc/sss": the course rounded to whole
// degrees, 001 to 360 (north is 360), or 000 when |course_unknown|, and the
// speed in whole knots (at most 999). Empty unless both are known (or the
// course is unknown and the speed known), and when the speed is below zero
// or does not fit three digits: another figure is never sent.
std::string course_speed_extension(const std::optional<double>& course,
                                   const std::optional<double>& speed_knots,
                                   bool course_unknown = false);

// "/A=aaaaaa", the altitude in whole feet, six digits; below sea level
// "/A=-aaaaa", as decoders read it. Empty when the altitude is unknown or
// does not fit those digits.
std::string altitude_extension(const std::optional<double>& altitude_metres);

// The position field: "!" latitude-field symbol_table longitude-field
// symbol, both fields made ambiguous by |ambiguity| digits. Throws Error for
// a latitude or longitude that is NaN or an infinity.
std::string format_aprs_position(const Position& position, const std::string& symbol_table,
                                 const std::string& symbol, int ambiguity = 0);

// The position field to a thousandth of a minute (about 1.85 m): the field
// with two decimals as above, the third in the DAO extension "!Wxy!" (datum
// WGS84, x the latitude's third decimal, y the longitude's), which the most
// used map's parser and Dire Wolf add to the field's minutes. The two
// decimals are those of the rounded thousandths, not rounded apart.
struct PreciseFields {
  std::string field;
  std::string dao;
};
PreciseFields precise_fields(const Position& position, const std::string& symbol_table,
                             const std::string& symbol);

// The compressed position field: "!", the symbol table (an overlay digit as
// a to j), latitude and longitude in base 91 (about 0.3 m), the symbol code,
// and three bytes of figures: course and speed when the position has both,
// else the altitude (1 ft or more), else spaces. An altitude the figures
// cannot carry (with course and speed, or below 1 ft) is returned to go in
// the comment as altitude_extension() writes it. Throws Error for a
// latitude or longitude that is NaN or an infinity.
struct CompressedField {
  std::string field;
  std::string altitude_in_comment;
};
CompressedField compressed_position(const Position& position, const std::string& symbol_table,
                                    const std::string& symbol);

// PHG: power, antenna height, gain and directivity as the reference's
// codes, each a digit: power p^2 W (0 to 81), height 10 * 2^h ft above
// average terrain (10 to 5120), gain in dB (0 to 9), direction 0 omni or 1
// to 8 (45-degree steps clockwise, 8 north).
struct Phg {
  int power = 0, height = 0, gain = 0, direction = 0;
  double watts() const { return power * power; }
  double feet() const { return 10.0 * (1 << height); }
};

// The codes whose figures are nearest to |watts|, |feet| and |gain_db|,
// each within its digit (a figure halfway between two takes the higher).
Phg phg_codes(double watts, double feet, double gain_db, int direction);

// "PHGphgd".
std::string phg_extension(const Phg& phg);

}  // namespace stellmark

#endif  // STELLMARK_APRS_FIELDS_H_
