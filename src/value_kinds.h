// The four ways a setting's value is taken (truth value, integer, number,
// text) and the text form in which values are written into lines and
// messages. Defined in value_kinds.cpp.
#ifndef STELLMARK_VALUE_KINDS_H_
#define STELLMARK_VALUE_KINDS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "setting_keys.h"

namespace stellmark {

// |text| without ASCII white space at either end; inner line breaks stay.
// Texts holding numbers are read this way, and so are server replies.
std::string strip_white_space(const std::string& text);

// False for no value, null, false, zero, the empty text, list and object.
// Never fails.
bool truth_value(const Json* value);

// Whole numbers unchanged, doubles cut toward zero, true/false as 1/0, texts
// holding a decimal integer. Throws Error naming |key| and the value for
// anything else, including results that do not fit in 64 bits.
int64_t to_integer(const std::string& key, const Json* value);

// A text holding a decimal number (optional sign, digits with an optional
// fraction and exponent, white space around ignored), read exactly; nullopt
// for anything else. A huge exponent gives an infinity.
std::optional<double> decimal_from_text(const std::string& text);

// Numbers as doubles, true/false as 1.0/0.0, texts holding a decimal number.
// Throws Error naming |key| and the value for anything else.
double to_number(const std::string& key, const Json* value);

// The text form used wherever a value is written into a line or message:
// texts unchanged, whole numbers as digits, doubles as format_double() does,
// everything else (null, true, false, lists, objects) as compact JSON.
// No value is written as null.
std::string text_form(const Json* value);

// Compact JSON text of a value. No value is written as null.
std::string json_text(const Json* value);

// A value as error messages show it: its compact JSON text, cut after 120
// bytes (between characters) with "…" so a huge value cannot swamp the line.
std::string shown_value(const Json* value);

// The number of characters of UTF-8 |text| (bytes that start one).
size_t characters(const std::string& utf8);

// The shortest digits that read back to the same double, positional for
// decimal exponents -4 to 15 with at least one digit after the point
// (40.0, 0.0001), otherwise d.ddde+XX (1e-05, 2.5e+20).
std::string format_double(double value);

}  // namespace stellmark

#endif  // STELLMARK_VALUE_KINDS_H_
