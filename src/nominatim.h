// The parts of the Nominatim client that do not depend on the platform:
// building the query and reading the answer.
#ifndef STELLMARK_NOMINATIM_H_
#define STELLMARK_NOMINATIM_H_

#include <optional>
#include <string>

#include "position.h"

namespace stellmark {

// RFC 3986 percent-encoding of UTF-8 text: everything but A-Z a-z 0-9 - . _ ~.
std::string percent_encode(const std::string& text);

// Reads a search answer (a JSON array): nullopt for an empty array, else the
// first element's "lat" and "lon" (texts, or numbers) as exact doubles.
// Throws Error when the body is not such an array or the coordinates are not
// finite decimal numbers.
std::optional<Position> parse_search_response(const std::string& body);

}  // namespace stellmark

#endif  // STELLMARK_NOMINATIM_H_
