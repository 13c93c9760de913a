/*
 * Reads JSON values as truth values, integers, doubles or text, and writes values back out as
 * text. Texts holding numbers are checked against a plain decimal grammar before they are
 * converted; a refusal throws an Error whose picture of the value comes from shown_value, and so
 * from json_text, which measures nesting before it writes. The public functions that take a Json
 * pointer accept null as a missing value, and no state is kept between calls.
 */
#include "value_kinds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "error.h"
#include "messages.h"

namespace stellmark {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_digits(const std::string& text, size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// [+-]? (digits (. digits?)? | . digits) ([eE] [+-]? digits)?
bool is_decimal_number(const std::string& text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t integer_end = skip_digits(text, at);
  bool any_digits = integer_end > at;
  at = integer_end;
  if (at < text.size() && text[at] == '.') {
    size_t fraction_end = skip_digits(text, at + 1);
    // Digits on one side of the point are enough: "5." and ".5" pass, "." alone does not.
    any_digits = any_digits || fraction_end > at + 1;
    at = fraction_end;
  }
  if (!any_digits) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t exponent_end = skip_digits(text, at);
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exponent_end == at) return false;
    at = exponent_end;
  }
  return at == text.size();
}

[[noreturn]] void fail_integer(const std::string& key, const Json* value) {
  throw Error(message(Msg::kNotAnInteger, {{"key", key}, {"value", shown_value(value)}}));
}

[[noreturn]] void fail_range(const std::string& key, const Json* value) {
  throw Error(message(Msg::kIntegerOutOfRange, {{"key", key}, {"value", shown_value(value)}}));
}

// |value| must already be known to be a string. Only a sign and digits are taken: "12.0" and "1e3"
// are refused here, though to_number reads both.
int64_t integer_from_text(const std::string& key, const Json* value) {
  std::string text = strip_white_space(std::string(value->GetString(), value->GetStringLength()));
  bool negative = false;
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size() || skip_digits(text, at) != text.size()) fail_integer(key, value);
  uint64_t magnitude = 0;
  auto result = std::from_chars(text.data() + at, text.data() + text.size(), magnitude);
  // The text is known to be all digits by now, so the one way left to fail is a number too large
  // for 64 unsigned bits.
  if (result.ec != std::errc()) fail_range(key, value);
  // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
  // out of range without one.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) fail_range(key, value);
  // Negated while still unsigned, because the magnitude 2^63 has no positive int64_t to negate.
  // For 5, 0 - 5 wraps to 2^64 - 5, which converts to -5.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

constexpr size_t kMaxWrittenDepth = 64;

// A plain value has depth 1 and [1] has depth 2. The walk keeps its own list of pending values
// instead of recursing, so measuring a deep value does not use up the stack. It stops at the first
// value past kMaxWrittenDepth, so the result is exact only up to that limit.
size_t nesting_depth(const Json& root) {
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> pending = {{&root, 1}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (deepest > kMaxWrittenDepth) break;
    if (value->IsArray())
      for (const auto& item : value->GetArray()) pending.push_back({&item, depth + 1});
    else if (value->IsObject())
      for (const auto& member : value->GetObject()) pending.push_back({&member.value, depth + 1});
  }
  return deepest;
}

}  // namespace

std::string strip_white_space(const std::string& text) {
  const char* const kSpace = " \t\n\r\v\f";
  size_t begin = text.find_first_not_of(kSpace);
  // Empty or all-blank text has no first character to keep, and substr from npos would throw.
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

bool truth_value(const Json* value) {
  if (!value) return false;
  switch (value->GetType()) {
    case rapidjson::kNullType:
    case rapidjson::kFalseType:
      return false;
    case rapidjson::kTrueType:
      return true;
    case rapidjson::kStringType:
      return value->GetStringLength() != 0;
    case rapidjson::kArrayType:
      return !value->Empty();
    case rapidjson::kObjectType:
      return value->MemberCount() != 0;
    case rapidjson::kNumberType:
      if (value->IsInt64()) return value->GetInt64() != 0;
      if (value->IsUint64()) return value->GetUint64() != 0;
      // Nothing is cut to a whole number first: 0.5 is true here, although to_integer makes it 0.
      return value->GetDouble() != 0.0;  // NaN is true
  }
  return false;
}

int64_t to_integer(const std::string& key, const Json* value) {
  if (!value) fail_integer(key, value);
  if (value->IsBool()) return value->GetBool() ? 1 : 0;
  if (value->IsString()) return integer_from_text(key, value);
  if (!value->IsNumber()) fail_integer(key, value);
  if (value->IsInt64()) return value->GetInt64();
  // Values that fit int64_t have returned above, so an unsigned one that gets here is larger than
  // 2^63 - 1.
  if (value->IsUint64()) fail_range(key, value);
  double number = value->GetDouble();
  if (!std::isfinite(number)) fail_integer(key, value);
  double whole = std::trunc(number);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) fail_range(key, value);
  // Converting a double that does not fit is undefined in C++, so the finite and range checks must
  // come before this. The cut is toward zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<int64_t>(whole);
}

std::optional<double> decimal_from_text(const std::string& text) {
  std::string stripped = strip_white_space(text);
  // Validated first, so strtod sees only plain decimal notation (no hex, no
  // "nan"); it rounds exactly, and a huge exponent gives infinity.
  if (!is_decimal_number(stripped)) return std::nullopt;
  return std::strtod(stripped.c_str(), nullptr);
}

// The result need not be finite: the text "1e999" gives infinity, and a NaN or infinite JSON
// number passes through as it is.
double to_number(const std::string& key, const Json* value) {
  if (value && value->IsBool()) return value->GetBool() ? 1.0 : 0.0;
  if (value && value->IsNumber()) return value->GetDouble();
  if (value && value->IsString()) {
    auto number = decimal_from_text(std::string(value->GetString(), value->GetStringLength()));
    if (number) return *number;
  }
  throw Error(message(Msg::kNotANumber, {{"key", key}, {"value", shown_value(value)}}));
}

std::string json_text(const Json* value) {
  if (!value) return "null";
  // The writer recurses; a value nested deeper than any sane setting is
  // described rather than written, so it cannot exhaust the stack.
  // It stands for the value wherever it is written, packet lines included,
  // so it is no words of any language: the outer brackets, elided.
  if (nesting_depth(*value) > kMaxWrittenDepth) return value->IsObject() ? "{...}" : "[...]";
  rapidjson::StringBuffer buffer;
  // Without the NaN and infinity flag the writer gives up at such a number and leaves the text
  // incomplete.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
      writer(buffer);
  value->Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string shown_value(const Json* value) {
  constexpr size_t kShown = 120;
  std::string text = json_text(value);
  if (text.size() <= kShown) return text;
  // text[cut] is the first byte to be dropped. While it continues a character, the cut moves back
  // to where that character starts: one filling bytes 119 to 121 moves the cut from 120 to 119 and
  // is dropped whole.
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

std::string text_form(const Json* value) {
  // A string goes out bare here, where json_text would add quotes and escapes.
  if (value && value->IsString()) return std::string(value->GetString(), value->GetStringLength());
  if (value && value->IsInt64()) return std::to_string(value->GetInt64());
  if (value && value->IsUint64()) return std::to_string(value->GetUint64());
  if (value && value->IsDouble()) return format_double(value->GetDouble());
  return json_text(value);
}

std::string format_double(double value) {
  // These have no digits or exponent to take apart, so they must leave before the parsing below.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";

  // Shortest round-trip digits, in the form "-d.ddde+XX".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, result.ptr);
  size_t e_at = scientific.find('e');
  int exponent = 0;
  const char* exponent_text = scientific.c_str() + e_at + 1;
  if (*exponent_text == '+') ++exponent_text;  // from_chars takes a minus sign only
  std::from_chars(exponent_text, scientific.c_str() + scientific.size(), exponent);
  std::string sign, digits;
  // Splits the number into a sign and bare digits, the point understood after the first: 1234.5
  // arrives as "1.2345e+03" and leaves digits "12345" with exponent 3.
  for (size_t i = 0; i < e_at; ++i) {
    char c = scientific[i];
    if (c == '-')
      sign = "-";
    else if (c != '.')
      digits += c;
  }

  if (exponent < -4 || exponent > 15) {
    std::string text = sign + digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    // The exponent is padded to at least two digits: 1e-05, but 1e+100.
    std::string exponent_digits = std::to_string(std::abs(exponent));
    if (exponent_digits.size() < 2) exponent_digits = "0" + exponent_digits;
    return text + "e" + (exponent < 0 ? "-" : "+") + exponent_digits;
  }
  // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the digits.
  if (exponent < 0) return sign + "0." + std::string(-exponent - 1, '0') + digits;
  size_t integer_digits = static_cast<size_t>(exponent) + 1;
  // Digits that end before the point are filled up with zeros: 40 has digits "4" and exponent 1,
  // so two integer digits are due and "40.0" results. Zero comes through here as "0.0".
  if (digits.size() <= integer_digits)
    return sign + digits + std::string(integer_digits - digits.size(), '0') + ".0";
  // 1234.5 has four integer digits, so "12345" is split into "1234" and "5".
  return sign + digits.substr(0, integer_digits) + "." + digits.substr(integer_digits);
}

size_t characters(const std::string& utf8) {
  size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted. What is counted is code points,
  // so a combining accent adds one of its own.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace stellmark
