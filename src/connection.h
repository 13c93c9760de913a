// A connection to a server as the uploader uses it: plain TCP
// (platform/tcp_client.h), or TLS over it (platform/tls_client.h).
#ifndef STELLMARK_CONNECTION_H_
#define STELLMARK_CONNECTION_H_

#include <cstddef>
#include <string>

namespace stellmark {

// Every operation throws Error with the platform's text ("Connection
// refused", "timed out" as TimedOut, ...) and Interrupted when Ctrl+C
// arrives while it waits. The connection is closed when the object goes.
class Connection {
 public:
  virtual ~Connection() = default;

  // The time-out of each later send_all() and receive().
  virtual void set_timeout(double seconds) = 0;

  // Sends every byte of |bytes| within the time-out.
  virtual void send_all(const std::string& bytes) = 0;

  // One receive: waits until some bytes arrive (at most |max_bytes|), the
  // peer closes (giving the empty string) or the time-out passes (TimedOut).
  virtual std::string receive(size_t max_bytes) = 0;

  // Closes the connection; a failure to close is an Error.
  virtual void close() = 0;
};

// An APRS-IS connection over TLS: the server checked against the CA
// certificates in |ca_file| (empty: the system's trusted roots), and the
// station logged in by |certificate| when it is set (a PKCS#12 file, or a
// PEM certificate with its chain and the PEM key in |key| or after it),
// |password| opening the PKCS#12 file or the key. Paths as the run's
// working directory takes them.
struct TlsOptions {
  std::string ca_file;
  std::string certificate;
  std::string key;
  std::string password;
};

}  // namespace stellmark

#endif  // STELLMARK_CONNECTION_H_
