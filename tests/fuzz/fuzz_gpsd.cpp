// Any bytes from a gpsd-speaking peer, cut into receives at places the input
// chooses: whatever it sends, a fix lies on the globe and the packet line
// built from it has exactly the fields' widths (latitude, longitude, then
// course/speed and altitude only as whole, well-formed extensions).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "aprs_uploader.h"
#include "connection.h"
#include "gpsd.h"
#include "platform/deadline.h"
#include "settings.h"

namespace {

using namespace stellmark;

class Script : public Connection {
 public:
  explicit Script(std::deque<std::string>* receives) : receives_(receives) {}
  void set_timeout(double) override {}
  void send_all(const std::string&) override {}
  std::string receive(size_t) override {
    if (receives_->empty()) throw TimedOut();
    std::string next = receives_->front();
    receives_->pop_front();
    return next;
  }
  void close() override {}

 private:
  std::deque<std::string>* receives_;
};

bool digits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The extensions after the symbol code: "", "ccc/sss", then "/A=dddddd" or
// "/A=-ddddd" or nothing.
bool well_formed_extensions(const std::string& rest) {
  size_t at = 0;
  if (rest.size() >= 7 && rest[3] == '/' && rest.compare(0, 3, "/A=") != 0) {
    if (!digits(rest, 0, 3) || !digits(rest, 4, 3)) return false;
    const int course = std::atoi(rest.substr(0, 3).c_str());
    if (course < 1 || course > 360) return false;
    at = 7;
  }
  if (at == rest.size()) return true;
  if (rest.compare(at, 3, "/A=") != 0 || rest.size() != at + 9) return false;
  return rest[at + 3] == '-' ? digits(rest, at + 4, 5) : digits(rest, at + 3, 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Settings config = read_settings(Config::parse("{}"));
  std::deque<std::string> receives;
  // The first byte of each piece sets its length.
  for (size_t at = 0; at < size;) {
    const size_t length = std::min<size_t>(size - at - 1, data[at] % 64 + 1);
    receives.emplace_back(reinterpret_cast<const char*>(data + at + 1), length);
    at += length + 1;
  }
  double now = 0;
  GpsdSource source(
      config, "127.0.0.1", "2947", [&] { return std::make_unique<Script>(&receives); },
      [&] { return now; });
  while (!receives.empty()) {
    source.poll(0);
    now += 0.25;
    const std::optional<Position> fix = source.current_fix();
    if (!fix) continue;
    if (!(fix->latitude >= -90 && fix->latitude <= 90 && fix->longitude >= -180 &&
          fix->longitude <= 180))
      std::abort();
    const std::string packet = _build_raw_packet("N0CALL", *fix, "/", ">", "", 0);
    const std::string head = "N0CALL>APRS,TCPIP*:!";
    // !DDMM.mmN/DDDMM.mmW>
    if (packet.size() < head.size() + 19 || packet[head.size() + 8] != '/' ||
        packet[head.size() + 18] != '>')
      std::abort();
    if (!well_formed_extensions(packet.substr(head.size() + 19))) std::abort();
  }
  return 0;
}
