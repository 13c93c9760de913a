/*
 * Checks the callsign and server-name helpers against fixed inputs and expected answers; the tests
 * share no state, and a failing table row prints its input.
 */
#include "callsign.h"

#include <gtest/gtest.h>

namespace stellmark {
namespace {

TEST(Callsign, PasscodeIsTheHashOfTheBaseCall) {
  // Published pairs: the SSID and the case of the letters do not matter.
  EXPECT_EQ(aprs_is_passcode("N0CALL"), 13023);
  EXPECT_EQ(aprs_is_passcode("n0call-9"), 13023);
  EXPECT_EQ(aprs_is_passcode("W1AW"), 25988);
}

TEST(Callsign, FormsAndPlaceholders) {
  // The two answers are independent: YOURCALL, at eight letters, is too long for APRS-IS yet still
  // a placeholder, while N0CALL-2 is well formed and a placeholder despite its SSID.
  const struct {
    const char* callsign;
    bool aprs_is;
    bool placeholder;
  } cases[] = {
      {"W1AW", true, false},     {"W1AW-9", true, false}, {"BG2ABC-15", true, false},
      {"w1aw-9", true, false},   {"W1AW-", false, false}, {"W1AW-123", false, false},
      {"ABCDEFG", false, false}, {"W1 AW", false, false}, {"", false, false},
      {"N0CALL-2", true, true},  {"nocall", true, true},  {"YOURCALL", false, true},
      {"SERVER", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_aprs_is_callsign(c.callsign), c.aprs_is) << c.callsign;
    EXPECT_EQ(is_placeholder_callsign(c.callsign), c.placeholder) << c.callsign;
  }
}

TEST(Callsign, HostNames) {
  for (const char* host : {"rotate.aprs2.net", "127.0.0.1", "::1", "my_host-2", "[::1]",
                           "[fe80::1%eth0]"})
    EXPECT_TRUE(is_host_name(host)) << host;
  // Brackets do not excuse what they hold: empty ones, or ones around a space, are refused like
  // the bare text.
  for (const char* host : {"", "rotate.aprs2.net:14580 ", "a b", "host/path", "ä.net", "[]",
                           "[a b]"})
    EXPECT_FALSE(is_host_name(host)) << host;
}

// Dire Wolf's way of writing a server: the port after the host.
TEST(Callsign, APortWrittenAfterTheHost) {
  // Several colons without brackets mean an IPv6 address, so 2001:db8::14580 gives no port
  // although it ends in digits, while [::1]:14580 does. An empty or non-numeric ending gives an
  // empty string too.
  const struct {
    const char* host;
    const char* port;
  } cases[] = {
      {"127.0.0.1:34580", "34580"}, {"rotate.aprs2.net:14580", "14580"}, {"[::1]:14580", "14580"},
      {"::1", ""},  {"[::1]", ""},  {"2001:db8::14580", ""},  {"rotate.aprs2.net", ""},
      {"host:", ""}, {"host:port", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(port_written_in(c.host), c.port) << c.host;
}

}  // namespace
}  // namespace stellmark
