// TLS over a connection, the server always checked: its chain up to a
// trusted root, its name, TLS 1.2 or newer. OpenSSL, loaded the first time
// TLS is used (tls_client_openssl.cpp), or SChannel on Windows
// (tls_client_schannel.cpp: a PEM key there must be RSA and unencrypted).
// The client certificate's files are read here too, for --check.
#ifndef STELLMARK_PLATFORM_TLS_CLIENT_H_
#define STELLMARK_PLATFORM_TLS_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "connection.h"
#include "error.h"

namespace stellmark {

// The server's certificate did not pass its check, or the handshake
// failed: a failed attempt, retried as any other.
struct TlsFailed : Error {
  using Error::Error;
};

// The station's files for TLS, as TlsOptions names them.
enum class TlsFile { kCaFile, kCertificate, kKey, kPassword };

// One of the station's files cannot serve (unreadable, a wrong password, a
// key that is not the certificate's): another attempt cannot mend it. The
// text says what is wrong with the file; whoever knows the settings names
// the one that gave it.
struct TlsFilesRefused : Refused {
  TlsFilesRefused(TlsFile file, const std::string& problem) : Refused(problem), file(file) {}
  TlsFile file;  // the file, or for kPassword the password that does not open it
};

// Loads what TLS needs (OpenSSL on Linux; nothing on Windows), so that
// a connection is not held open while it loads. Throws LibraryUnavailable.
void load_tls();

// Starts TLS over |connection| (connected to |host| at |port|) within
// |timeout_seconds|, and returns the TLS connection, which then owns it.
// Its receive() gives the empty string at the end of the stream, with or
// without the peer's close_notify. Throws TlsFailed with the operator's
// words (an unknown issuer, a name that does not match, an expired
// certificate or one not yet valid, with the system clock's time; a server
// that answers in plain text), TlsFilesRefused, LibraryUnavailable when the
// TLS library cannot be loaded, TimedOut, Interrupted.
std::unique_ptr<Connection> start_tls(std::unique_ptr<Connection> connection,
                                      const std::string& host, int64_t port,
                                      const TlsOptions& options, double timeout_seconds);

// What --check tells of a client certificate, read offline.
struct ClientCertificate {
  std::string callsign;   // its callsign (LoTW's attribute); empty when it has none
  std::string subject;    // one line, for messages
  std::string not_before;  // "2026-01-16 12:00 UTC"
  std::string not_after;   // "2027-01-16 12:00 UTC"
  int64_t seconds_to_start;  // until not_before by the system clock; positive while not yet valid
  int64_t seconds_left;      // until not_after by the system clock; negative once expired
  std::string now;           // the system clock's time, as the dates are written
  // The name of an issuer whose certificate neither the file nor ca_file
  // holds, where the chain the file gives does not reach a root; empty
  // when it does.
  std::string missing_issuer;
};

// Reads the client certificate of |options| as a connection would. Throws
// TlsFilesRefused (an unreadable file, a wrong password, a key that does
// not belong to the certificate) or LibraryUnavailable.
ClientCertificate read_client_certificate(const TlsOptions& options);

// Reads the CA file of |options| (the system's roots when none is set) as
// a connection would. Throws TlsFilesRefused or LibraryUnavailable.
void read_ca_file(const TlsOptions& options);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_TLS_CLIENT_H_
