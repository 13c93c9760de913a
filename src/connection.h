// A connection to a server as the uploader uses it. Plain TCP is the one
// transport today (platform/tcp_client.h); another, TLS for instance, would
// stand beside it without touching the uploader.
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

}  // namespace stellmark

#endif  // STELLMARK_CONNECTION_H_
