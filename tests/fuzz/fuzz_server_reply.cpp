// Any bytes from an APRS-IS read: decoded, stripped, checked for an
// unverified login. The decoded text is always valid UTF-8 and decoding it
// again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>

#include "server_reply.h"
#include "settings.h"

namespace {
bool valid_utf8(const std::string& text) {
  rapidjson::StringStream stream(text.c_str());
  while (static_cast<size_t>(stream.Tell()) < text.size()) {
    unsigned codepoint;
    if (!rapidjson::UTF8<>::Decode(stream, &codepoint)) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stellmark;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = decode_utf8_lossy(bytes);
  if (text.find('\0') == std::string::npos && !valid_utf8(text)) std::abort();
  if (decode_utf8_lossy(text) != text) std::abort();
  std::string stripped = strip_white_space(text);
  if (stripped.size() > text.size()) std::abort();
  says_login_unverified(text);
  return 0;
}
