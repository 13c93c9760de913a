#include "server_reply.h"

#include <cctype>

namespace stellmark {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at |at|, or, when there is none,
// minus the length of its longest valid beginning (at least one byte), which
// is what gets dropped before decoding goes on.
int sequence_length(const std::string& bytes, size_t at) {
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return -i;
    unsigned char byte = static_cast<unsigned char>(bytes[at + i]);
    bool fits = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    if (!fits) return -i;
  }
  return length;
}

}  // namespace

std::string decode_utf8_lossy(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    int length = sequence_length(bytes, at);
    if (length > 0) text.append(bytes, at, static_cast<size_t>(length));
    at += static_cast<size_t>(length > 0 ? length : -length);
  }
  return text;
}

namespace {

// The first line of |reply| that starts with |start|, or "".
std::string line_starting(const std::string& reply, const std::string& start) {
  size_t at = 0;
  while (at < reply.size()) {
    size_t end = reply.find_first_of("\r\n", at);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(at, end - at);
    if (line.compare(0, start.size(), start) == 0) return line;
    at = end + 1;
  }
  return "";
}

// The "# logresp ..." line of |reply|, or "".
std::string login_answer(const std::string& reply) { return line_starting(reply, "# logresp "); }

}  // namespace

bool says_login_unverified(const std::string& reply) {
  return login_answer(reply).find("unverified") != std::string::npos;
}

bool says_login_verified(const std::string& reply) {
  const std::string line = login_answer(reply);
  return line.find(" verified") != std::string::npos && line.find("unverified") == std::string::npos;
}

std::string certificate_refusal(const std::string& reply) {
  const std::string line = line_starting(reply, "# Client certificate");
  return line.empty() ? line : line.substr(2);
}

std::string server_in_login_answer(const std::string& reply) {
  const std::string line = login_answer(reply);
  const size_t at = line.find(", server ");
  if (at == std::string::npos) return "";
  std::string name = line.substr(at + 9);
  name = name.substr(0, name.find_first_of(" ,"));
  // Only a plain name: it goes into log lines.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      return "";
  return name.size() <= 32 ? name : "";
}

}  // namespace stellmark
