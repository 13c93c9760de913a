// A fake of the Nominatim search service over plain HTTP on 127.0.0.1.
#ifndef STELLMARK_TESTS_SUPPORT_FAKE_NOMINATIM_H_
#define STELLMARK_TESTS_SUPPORT_FAKE_NOMINATIM_H_

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace stellmark::support {

struct HttpRequest {
  std::string path;        // "/search"
  std::string q;           // the q parameter, percent-decoded
  std::string format;      // the format parameter
  std::string limit;       // the limit parameter
  std::string user_agent;  // the User-Agent header
  double seconds = 0;      // when it arrived, from the fake's start
};

struct HttpReply {
  int status = 200;
  std::string body = "[]";
  double delay_seconds = 0;   // before the answer starts
  bool hang_up = false;       // close without answering
  bool trickle = false;       // send the answer one byte a second
  std::string extra_headers;  // whole header lines, each ending in CR LF
};

// A match as the real service sends it: lat and lon as texts.
HttpReply nominatim_match(const std::string& lat, const std::string& lon);

class FakeNominatim {
 public:
  // |respond| gets each request and its number, counted from 1.
  using Responder = std::function<HttpReply(const HttpRequest&, int number)>;
  explicit FakeNominatim(Responder respond);

  // "http://127.0.0.1:{port}/search"
  std::string search_url() const;
  std::vector<HttpRequest> requests() const;
  // Waits until |count| connections have been served and closed.
  bool wait_for_answered(size_t count, double timeout_seconds) {
    return server_.wait_for_ended(count, timeout_seconds);
  }

 private:
  void serve(Connection& peer);

  Responder respond_;
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  LoopbackServer server_;  // last: it stops before the rest goes
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_FAKE_NOMINATIM_H_
