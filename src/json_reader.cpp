#include "json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace stellmark {

namespace {

using rapidjson::SizeType;

// Passes every event on to the document, except that numbers arrive as
// their literal text and are converted here.
class ExactNumbers {
 public:
  explicit ExactNumbers(rapidjson::Document& document) : d_(document) {}

  bool Null() { return d_.Null(); }
  bool Bool(bool b) { return d_.Bool(b); }
  bool Int(int i) { return d_.Int(i); }
  bool Uint(unsigned u) { return d_.Uint(u); }
  bool Int64(int64_t i) { return d_.Int64(i); }
  bool Uint64(uint64_t u) { return d_.Uint64(u); }
  bool Double(double value) { return d_.Double(value); }
  bool String(const char* text, SizeType length, bool copy) {
    return checked(text, length) && d_.String(text, length, copy);
  }
  bool StartObject() { return d_.StartObject(); }
  bool Key(const char* text, SizeType length, bool copy) {
    return checked(text, length) && d_.Key(text, length, copy);
  }
  bool EndObject(SizeType count) { return d_.EndObject(count); }
  bool StartArray() { return d_.StartArray(); }
  bool EndArray(SizeType count) { return d_.EndArray(count); }

  bool RawNumber(const char* text, SizeType length, bool) {
    const std::string literal(text, length);
    const bool minus = !literal.empty() && literal[0] == '-';
    const char* body = literal.c_str() + (minus ? 1 : 0);
    if (*body == 'N') return d_.Double(std::numeric_limits<double>::quiet_NaN());
    if (*body == 'I') {
      const double infinity = std::numeric_limits<double>::infinity();
      return d_.Double(minus ? -infinity : infinity);
    }
    if (literal.find_first_of(".eE") == std::string::npos) {
      const char* end = literal.c_str() + literal.size();
      if (minus) {
        int64_t whole;
        if (std::from_chars(literal.c_str(), end, whole).ec == std::errc()) return d_.Int64(whole);
      } else {
        uint64_t whole;
        if (std::from_chars(body, end, whole).ec == std::errc()) return d_.Uint64(whole);
      }
    }
    // from_chars rounds correctly and needs none of the C library's number
    // reading, which a one-shot run would otherwise map at every start.
    // Out of range it gives up, and strtod (in the C locale, which the program
    // never changes; also correctly rounded) yields the infinity, zero or
    // subnormal that the literal stands for.
    double value;
    const char* end = literal.c_str() + literal.size();
    auto parsed = std::from_chars(literal.c_str(), end, value);
    if (parsed.ec == std::errc() && parsed.ptr == end) return d_.Double(value);
    return d_.Double(std::strtod(literal.c_str(), nullptr));
  }

  // True when a text was refused because it held a lone surrogate.
  bool refused_surrogate() const { return refused_surrogate_; }

 private:
  // RapidJSON 1.1 turns a lone low-surrogate escape such as \udc00 into the
  // bytes ED B0 80, which are not UTF-8; refuse such a text.
  bool checked(const char* text, SizeType length) {
    for (SizeType i = 0; i + 1 < length; ++i) {
      if (static_cast<unsigned char>(text[i]) == 0xED &&
          static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
        refused_surrogate_ = true;
        return false;
      }
    }
    return true;
  }

  rapidjson::Document& d_;
  bool refused_surrogate_ = false;
};

template <unsigned kFlags>
struct Parse {
  const std::string& text;
  rapidjson::ParseResult* result;

  bool operator()(rapidjson::Document& document) {
    // A plain memory stream: no byte-order mark is skipped.
    rapidjson::MemoryStream stream(text.data(), text.size());
    ExactNumbers handler(document);
    rapidjson::Reader reader;
    *result = reader.Parse<kFlags>(stream, handler);
    if (handler.refused_surrogate())
      result->Set(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, result->Offset());
    return !result->IsError();
  }
};

constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                            rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

}  // namespace

rapidjson::ParseResult parse_json(const std::string& text, bool nan_and_infinity,
                                  rapidjson::Document* document) {
  rapidjson::ParseResult result;
  // The reader takes a NUL byte for the end of the text; JSON allows none,
  // so refuse it rather than ignore whatever follows.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    result.Set(rapidjson::kParseErrorValueInvalid, nul);
    return result;
  }
  if (nan_and_infinity) {
    Parse<kFlags | rapidjson::kParseNanAndInfFlag> parse{text, &result};
    document->Populate(parse);
  } else {
    Parse<kFlags> parse{text, &result};
    document->Populate(parse);
  }
  return result;
}

}  // namespace stellmark
