// Between tls_client.cpp, which holds what every system's TLS shares (the
// files read, the server's address read once, a failed check put in the
// operator's words, a plain-text answer spotted, a missing issuer found),
// and the few calls each system makes its own (tls_client_openssl.cpp,
// tls_client_schannel.cpp). Nothing here is for callers of tls_client.h.
#ifndef STELLMARK_PLATFORM_TLS_SYSTEM_H_
#define STELLMARK_PLATFORM_TLS_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "platform/tls_client.h"

namespace stellmark {

// The server as the check takes it, read once from the settings' text:
// dotted decimal IPv4 and IPv6 (bracketed or not) are addresses, anything
// else is a name ("127.0.0.010" and "127.1" included: no octal, no short
// forms). A name is checked as a name and sent (SNI); an address is
// checked against the certificate's addresses and nothing is sent.
struct TlsPeer {
  std::string host;     // as the settings write it, for messages
  std::string port;     // for messages
  std::string name;     // the name to check and send; empty for an address
  std::string address;  // the address's 4 or 16 bytes; empty for a name
};
TlsPeer tls_peer(const std::string& host, int64_t port);

// |bytes| (4 or 16) as text: "127.0.0.1", "0:0:0:0:0:0:0:1".
std::string address_text(const std::string& bytes);

// What a system's check found wrong with the server's certificate.
enum class TlsProblem {
  kUnknownIssuer,    // |detail|: the issuer's name
  kNameMismatch,     // |detail|: the names the certificate is for
  kExpired,          // |detail|: its last day, as utc_text()
  kNotYetValid,      // |detail|: its first day
  kNotForServers,    // made for another purpose (client authentication)
  kNotACa,           // |detail|: the issuer that may not issue certificates
  kTooWeak,          // |detail|: what is too weak ("an RSA key of 1024 bits")
  kProtocolRefused,  // the server offers nothing older than TLS 1.2 forbids
  kOther,            // |detail|: the system's words
};
struct TlsCheckFailure {
  TlsProblem problem;
  std::string detail;
};

// Throws TlsFailed with the operator's words for |failure|; text that came
// from the server is shown as one_line() shows it.
[[noreturn]] void throw_check_failure(const TlsPeer& peer, const TlsOptions& options,
                                      const TlsCheckFailure& failure);

// Whether the first bytes a server sent are a line of text rather than TLS
// (a TLS record never starts with "#": "# aprsc 2.1.21 ..."), and the
// TlsFailed that says so, quoting that line as one_line() shows it.
bool answers_in_plain_text(const std::string& first_bytes);
[[noreturn]] void throw_plain_answer(const TlsPeer& peer, const std::string& first_bytes);

// The bytes of the station's file |which| at |path|, at most 4 MiB (a
// certificate file is a few kilobytes, the system's roots a few hundred; a
// path that names something endless, /dev/zero, is refused). Throws
// TlsFilesRefused.
std::string read_tls_file(const std::string& path, TlsFile which);

// What a file |which| at |path| that holds none of what it should is told
// as: a certificate in DER form, which wants converting to PEM, or
// |otherwise|.
TlsFilesRefused unusable_file(TlsFile which, const std::string& path, const std::string& bytes,
                              const std::string& otherwise);

// What a password that does not open the file at |path| is told as: a
// wrong password, or none at all where |options| gives none.
TlsFilesRefused password_refusal(const TlsOptions& options, const std::string& path);

// Overwrites |secret| before it goes, so that a password leaves no copy of
// ours behind on the heap.
void wipe(std::string* secret);

// "2027-01-16 12:00 UTC" for a broken-down UTC time's fields.
std::string utc_text(int year, int month, int day, int hour, int minute);

// A certificate's subject and issuer, each as its DER bytes (compared) and
// its text (shown).
struct CertificateNames {
  std::string subject;
  std::string issuer;
  std::string issuer_text;
};

// Where the chain a client certificate's file gives stops short: the name
// of the issuer of its highest certificate when neither the file
// (|file_chain|, the station's own first) nor the CA file (|ca|) holds it
// and that certificate is the station's own (a file that gives no
// intermediate for a certificate that needs one); empty when the chain
// reaches a certificate the CA file holds, a root, or an intermediate
// the file gives (whose issuer the server keeps, as it keeps its roots).
std::string missing_issuer(const std::vector<CertificateNames>& file_chain,
                           const std::vector<CertificateNames>& ca);

// Each system's own, called by tls_client.cpp: the handshake and server
// check (|peer| read as above), and the client certificate read offline.
// (read_ca_file() of tls_client.h is each system's own too.)
std::unique_ptr<Connection> system_start_tls(std::unique_ptr<Connection> connection,
                                             const TlsPeer& peer, const TlsOptions& options,
                                             double timeout_seconds);
// The client certificate's facts, with its chain's names (the station's own
// first) and the CA file's, for missing_issuer().
ClientCertificate system_read_client_certificate(const TlsOptions& options,
                                                 std::vector<CertificateNames>* file_chain,
                                                 std::vector<CertificateNames>* ca);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_TLS_SYSTEM_H_
