// What both systems' TLS share: the server's address read once, and the
// chain a client certificate's file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages.h"
#include "platform/tls_system.h"

namespace stellmark {
namespace {

TEST(TlsPeer, AnAddressIsDottedDecimalOrIpv6AndAnythingElseIsAName) {
  struct Case {
    const char* host;
    const char* address;  // as text; empty: a name
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"::1", "0:0:0:0:0:0:0:1"},
      {"[::1]", "0:0:0:0:0:0:0:1"},
      {"2001:db8::8:800:200c:417a", "2001:db8:0:0:8:800:200c:417a"},
      {"::ffff:192.0.2.1", "0:0:0:0:0:ffff:c000:201"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      // Read as octal, short or hex by the C library; names here, so that
      // the check never compares with an address the connection did not
      // go to.
      {"127.0.0.010", ""},
      {"127.1", ""},
      {"0x7f.0.0.1", ""},
      {"2130706433", ""},
      {"127.0.0.256", ""},
      {"127.0.0.1.", ""},
      {"1.2.3", ""},
      {"[127.0.0.1]", ""},
      {"1:2:3:4:5:6:7:8:9", ""},
      {"1::2::3", ""},
      {":1", ""},
      {"1:", ""},
      {"12345::1", ""},
      {"fe80::1%eth0", ""},
      {"rotate.aprs2.net", ""},
      {"localhost", ""},
  };
  for (const Case& c : cases) {
    const TlsPeer peer = tls_peer(c.host, 24580);
    EXPECT_EQ(address_text(peer.address), c.address) << c.host;
    EXPECT_EQ(peer.name, *c.address ? "" : c.host) << c.host;
    EXPECT_EQ(peer.host, c.host);
    EXPECT_EQ(peer.port, "24580");
  }
}

TEST(TlsClientChain, WarnsOnlyWhereTheFileStopsShortAtTheStationsOwnCertificate) {
  auto names = [](const char* subject, const char* issuer) {
    return CertificateNames{subject, issuer, std::string("CN=") + issuer};
  };
  const CertificateNames leaf = names("leaf", "inter"), inter = names("inter", "root"),
                         root = names("root", "root"), direct = names("leaf", "root");
  struct Case {
    const char* what;
    std::vector<CertificateNames> file, ca;
    const char* missing;
  } cases[] = {
      {"the station's certificate alone, its intermediate nowhere", {leaf}, {root}, "CN=inter"},
      {"its intermediate in the CA file", {leaf}, {inter, root}, ""},
      {"with its intermediate, the root left to the server", {leaf, inter}, {}, ""},
      {"with its intermediate, listed first", {inter, leaf}, {}, ""},
      {"the whole chain", {leaf, inter, root}, {}, ""},
      {"issued by a root the CA file holds", {direct}, {root}, ""},
      {"issued by a root nobody here holds", {direct}, {}, "CN=root"},
  };
  for (Case& c : cases) {
    // The station's own comes first, whatever the file's order.
    std::vector<CertificateNames> file = c.file;
    if (file.front().subject != "leaf") std::swap(file.front(), file.back());
    EXPECT_EQ(missing_issuer(file, c.ca), c.missing) << c.what;
  }
}

TEST(OneLine, ControlCharactersFromAServerAreWrittenOut) {
  EXPECT_EQ(one_line(std::string("# aprsc\0\x1b[2J\r\n[ERROR] x", 23)),
            "# aprsc\\u0000\\u001b[2J\\r\\n[ERROR] x");
  EXPECT_EQ(one_line("CN=aprs.example.org"), "CN=aprs.example.org");
}

}  // namespace
}  // namespace stellmark
