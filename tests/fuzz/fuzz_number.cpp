// Any bytes as the literal of a number in config.json. Whatever the parser
// takes for a double must be the double that the C library's correctly
// rounded strtod reads from the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stellmark;
  const std::string literal(reinterpret_cast<const char*>(data), size);
  // Only the characters of a JSON number: NaN and Infinity are words, and
  // white space would make strtod and the parser see different texts.
  if (literal.empty() || literal.find_first_not_of("-+.0123456789eE") != std::string::npos)
    return 0;
  const Json* value;
  Config config = Config::parse("{}");
  try {
    config = Config::parse("{\"v\": " + literal + "}");
    value = config.member("v");
  } catch (const Error&) {
    return 0;
  }
  if (!value->IsDouble()) return 0;
  double expected = std::strtod(literal.c_str(), nullptr);
  double read = value->GetDouble();
  if (std::memcmp(&read, &expected, sizeof read) != 0) std::abort();
  return 0;
}
