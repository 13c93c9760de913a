/*
 * Checks and derives login texts with plain ASCII comparisons, so the locale has no influence and
 * a byte outside ASCII fails every form test. Nothing is shared between calls; the placeholder
 * test and the passcode ignore case because both go through upper_case() first.
 */
#include "callsign.h"

#include <algorithm>

namespace stellmark {

namespace {

bool is_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool is_aprs_is_callsign(const std::string& callsign) {
  size_t dash = callsign.find('-');
  // Without a dash, find() gives npos and substr() takes the whole text.
  std::string base = callsign.substr(0, dash);
  if (base.empty() || base.size() > 6 || !std::all_of(base.begin(), base.end(), is_alphanumeric))
    return false;
  if (dash == std::string::npos) return true;
  // A second dash lands in this part and fails the character test.
  std::string ssid = callsign.substr(dash + 1);
  return !ssid.empty() && ssid.size() <= 2 &&
         std::all_of(ssid.begin(), ssid.end(), is_alphanumeric);
}

bool is_placeholder_callsign(const std::string& callsign) {
  const std::string call = upper_case(callsign);
  for (const char* placeholder : {"N0CALL", "NOCALL", "SERVER", "YOURCALL"})
    if (call.rfind(placeholder, 0) == 0) return true;
  return false;
}

int aprs_is_passcode(const std::string& callsign) {
  const std::string base = upper_case(callsign.substr(0, callsign.find('-')));
  int hash = 0x73e2;
  for (size_t i = 0; i < base.size(); i += 2) {
    // Bytes are folded in pairs, high then low; an odd last one changes the high byte only: "A"
    // gives 0x73e2 ^ 0x4100 = 0x32e2, 13026.
    hash ^= static_cast<unsigned char>(base[i]) << 8;
    if (i + 1 < base.size()) hash ^= static_cast<unsigned char>(base[i + 1]);
  }
  return hash & 0x7fff;
}

bool is_host_name(const std::string& host) {
  // "[]" is too short for this branch and fails below, where brackets are not allowed.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return is_alphanumeric(c) || c == '.' || c == ':' || c == '%';
    });
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return is_alphanumeric(c) || c == '.' || c == '-' || c == '_' || c == ':';
  });
}

std::string port_written_in(const std::string& host) {
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos || colon + 1 == host.size()) return "";
  // In "[::1]:14580" the last colon follows "]", so the earlier colons do not count against it.
  const bool bracketed = host.front() == '[' && colon > 0 && host[colon - 1] == ']';
  if (!bracketed && host.find(':') != colon) return "";  // an IPv6 address
  const std::string port = host.substr(colon + 1);
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "";
  return port;
}

}  // namespace stellmark
