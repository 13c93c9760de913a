#include "gpsd.h"

#include <cmath>

#include <rapidjson/document.h>

#include "error.h"
#include "json_reader.h"
#include "messages.h"
#include "platform/deadline.h"
#include "platform/interrupt.h"
#include "platform/tcp_client.h"
#include "scheduler.h"

namespace stellmark {

namespace {

constexpr double kConnectTimeout = 10.0;
constexpr double kLongestPause = 30.0;
constexpr size_t kReadBytes = 4096;
// gpsd's longest objects (SKY with many satellites) stay far below this; a
// line that grows past it is not gpsd talking and is dropped.
constexpr size_t kLongestLine = 64 * 1024;
constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852.0;

std::optional<double> finite_member(const rapidjson::Value& object, const char* name) {
  auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsNumber()) return std::nullopt;
  const double value = member->value.GetDouble();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

const char kGpsdWatch[] = "?WATCH={\"enable\":true,\"json\":true}\n";

std::optional<Position> parse_tpv(const std::string& line, bool* is_tpv) {
  if (is_tpv) *is_tpv = false;
  rapidjson::Document document;
  if (parse_json(line, false, &document).IsError() || !document.IsObject()) return std::nullopt;
  auto kind = document.FindMember("class");
  if (kind == document.MemberEnd() || !kind->value.IsString() ||
      std::string(kind->value.GetString()) != "TPV")
    return std::nullopt;
  if (is_tpv) *is_tpv = true;
  const std::optional<double> mode = finite_member(document, "mode");
  if (!mode || (*mode != 2 && *mode != 3)) return std::nullopt;
  const std::optional<double> latitude = finite_member(document, "lat");
  const std::optional<double> longitude = finite_member(document, "lon");
  if (!latitude || !longitude) return std::nullopt;
  Position fix{*latitude, *longitude};
  fix.course = finite_member(document, "track");
  if (std::optional<double> speed = finite_member(document, "speed"))
    fix.speed = *speed * kKnotsPerMetrePerSecond;
  fix.altitude = finite_member(document, "altMSL");
  if (!fix.altitude) fix.altitude = finite_member(document, "alt");
  return fix;
}

GpsdSource::GpsdSource(const Config& config, std::string host, std::string port, Connect connect,
                       Clock clock)
    : config_(config),
      log_(create_logger(config)),
      host_(std::move(host)),
      port_(std::move(port)),
      connect_(std::move(connect)),
      clock_(std::move(clock)) {}

void GpsdSource::poll(double seconds) {
  take_in(seconds);
  note_fix_state();
}

void GpsdSource::take_in(double seconds) {
  if (!connection_) {
    const double wait = next_connect_ - clock_();
    if (wait > 0) {
      pause(std::min(wait, seconds));
      return;
    }
    connect();
    if (!connection_) return;
  }
  try {
    connection_->set_timeout(seconds);
    const std::string bytes = connection_->receive(kReadBytes);
    if (bytes.empty())
      drop_connection(message(Msg::connection_closed));
    else
      take_lines(bytes);
  } catch (const TimedOut&) {
    // Nothing within the time: the fix may have gone stale meanwhile.
  } catch (const Error& e) {
    drop_connection(e.what());
  }
}

std::optional<Position> GpsdSource::current_fix() const {
  if (!fix_ || clock_() - fix_time_ > kFixLifetimeSeconds) return std::nullopt;
  return fix_;
}

void GpsdSource::connect() {
  try {
    connection_ = connect_();
    connection_->set_timeout(kConnectTimeout);
    connection_->send_all(kGpsdWatch);
  } catch (const Error& e) {
    connection_.reset();
    if (!told_unreachable_)
      tell(message(Msg::gpsd_unreachable, {{"host", host_}, {"port", port_}, {"error", e.what()}}));
    told_unreachable_ = true;
    // 1 s, 2 s, 4 s, ... up to 30 s between tries.
    next_connect_ = clock_() + pause_;
    pause_ = std::min(pause_ * 2, kLongestPause);
    return;
  }
  pause_ = 1;
  partial_line_.clear();
  if (told_unreachable_) tell(message(Msg::gpsd_connected, {{"host", host_}, {"port", port_}}));
  told_unreachable_ = false;
}

void GpsdSource::drop_connection(const std::string& why) {
  connection_.reset();
  partial_line_.clear();
  next_connect_ = clock_() + 1;
  if (!told_unreachable_)
    tell(message(Msg::gpsd_closed, {{"host", host_}, {"port", port_}, {"error", why}}));
  told_unreachable_ = true;
}

void GpsdSource::take_lines(const std::string& bytes) {
  partial_line_ += bytes;
  size_t start = 0;
  for (size_t end; (end = partial_line_.find('\n', start)) != std::string::npos; start = end + 1) {
    bool is_tpv = false;
    std::optional<Position> fix = parse_tpv(partial_line_.substr(start, end - start), &is_tpv);
    if (fix) {
      fix_ = fix;
      fix_time_ = clock_();
    } else if (is_tpv) {
      fix_.reset();  // the receiver says it has no fix: gone at once
    }
  }
  partial_line_.erase(0, start);
  if (partial_line_.size() > kLongestLine) partial_line_.clear();
}

void GpsdSource::note_fix_state() {
  const std::optional<Position> fix = current_fix();
  if (fix && !told_fix_) tell(message(Msg::gps_fix, {{"position", format_pair(*fix)}}));
  if (!fix && told_fix_) tell(message(Msg::gps_fix_lost));
  told_fix_ = fix.has_value();
}

// A change of state goes to the log and, with debug_mode, to the console.
void GpsdSource::tell(const std::string& text) {
  log_(text);
  debug_print(config_, text);
}

std::unique_ptr<GpsdSource> make_gpsd_source(const Config& config) {
  const Json* gpsd = config.find(keys::gpsd);
  const std::string host = text_form(object_member(gpsd, gpsd_keys::host));
  const int64_t port = to_integer(std::string(keys::gpsd.name()) + "." + gpsd_keys::port.name(),
                                  object_member(gpsd, gpsd_keys::port));
  return std::make_unique<GpsdSource>(
      config, host, std::to_string(port),
      [host, port] { return std::make_unique<TcpConnection>(host, port, kConnectTimeout); },
      steady_seconds);
}

}  // namespace stellmark
