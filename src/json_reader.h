// Reading JSON text with RapidJSON, numbers converted exactly.
#ifndef STELLMARK_JSON_READER_H_
#define STELLMARK_JSON_READER_H_

#include <string>

#include <rapidjson/document.h>

namespace stellmark {

// Parses the whole of |text| as one JSON value into |document|: strict
// UTF-8, iterative (deep nesting cannot exhaust the stack), NaN, Infinity
// and -Infinity accepted when |nan_and_infinity|. Numbers are converted by
// the C library, correctly rounded: RapidJSON 1.1's own full-precision
// conversion misreads literals such as 0e230. A number without fraction or
// exponent that fits in 64 bits stays a whole number.
rapidjson::ParseResult parse_json(const std::string& text, bool nan_and_infinity,
                                  rapidjson::Document* document);

}  // namespace stellmark

#endif  // STELLMARK_JSON_READER_H_
