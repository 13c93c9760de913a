#include "gpsd.h"

#include <cmath>

#include <rapidjson/document.h>

#include "error.h"
#include "json_reader.h"
#include "messages.h"
#include "platform/deadline.h"
#include "platform/interrupt.h"
#include "platform/local_time.h"
#include "open_connection.h"
#include "scheduler.h"
#include "watch.h"

namespace stellmark {

namespace {

constexpr double kLongestPause = 30.0;
constexpr size_t kReadBytes = 4096;
// gpsd's longest objects (SKY with many satellites) stay far below this; a
// line that grows past it is not gpsd talking and is dropped.
constexpr size_t kLongestLine = 64 * 1024;
// Receivers on one gpsd whose fixes are kept at once; more is not a station.
constexpr size_t kMostDevices = 16;
constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852.0;

std::optional<double> finite_member(const rapidjson::Value& object, const char* name) {
  auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsNumber()) return std::nullopt;
  const double value = member->value.GetDouble();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string whole_metres(double metres) {
  return std::to_string(static_cast<int64_t>(std::round(metres)));
}

}  // namespace

const char kGpsdWatch[] = "?WATCH={\"enable\":true,\"json\":true}\n";

GpsdLine read_gpsd_line(const std::string& line) {
  GpsdLine read;
  rapidjson::Document document;
  if (parse_json(line, false, &document).IsError() || !document.IsObject()) return read;
  auto kind = document.FindMember("class");
  if (kind == document.MemberEnd() || !kind->value.IsString()) return read;
  read.valid = true;
  if (std::string(kind->value.GetString(), kind->value.GetStringLength()) != "TPV") return read;
  read.is_tpv = true;
  auto device = document.FindMember("device");
  if (device != document.MemberEnd() && device->value.IsString())
    read.device.assign(device->value.GetString(), device->value.GetStringLength());
  auto time = document.FindMember("time");
  if (time != document.MemberEnd() && time->value.IsString())
    read.time.assign(time->value.GetString(), time->value.GetStringLength());
  const std::optional<double> mode = finite_member(document, "mode");
  if (!mode || (*mode != 2 && *mode != 3)) return read;
  read.three_d = *mode == 3;
  const std::optional<double> latitude = finite_member(document, "lat");
  const std::optional<double> longitude = finite_member(document, "lon");
  if (!latitude || !longitude) return read;
  if (!(*latitude >= -90 && *latitude <= 90 && *longitude >= -180 && *longitude <= 180))
    return read;
  Position fix{*latitude, *longitude};
  fix.course = finite_member(document, "track");
  if (std::optional<double> speed = finite_member(document, "speed"))
    fix.speed = *speed * kKnotsPerMetrePerSecond;
  if (read.three_d) {
    fix.altitude = finite_member(document, "altMSL");
    if (!fix.altitude) fix.altitude = finite_member(document, "alt");
  }
  read.error_m = finite_member(document, "eph");
  const std::optional<double> epx = finite_member(document, "epx");
  const std::optional<double> epy = finite_member(document, "epy");
  if (!read.error_m && epx && epy) read.error_m = std::hypot(*epx, *epy);
  read.fix = fix;
  return read;
}

GpsdSource::GpsdSource(const Settings& settings, std::string host, std::string port, Connect connect,
                       Clock clock, double max_error_m)
    : settings_(settings),
      log_(create_logger(settings)),
      host_(std::move(host)),
      port_(std::move(port)),
      max_error_m_(max_error_m),
      connect_(std::move(connect)),
      clock_(std::move(clock)) {}

void GpsdSource::poll(double seconds) {
  if (const DeviceFix* newest = newest_fix(); newest && settling())
    seconds = std::min(seconds, std::max(0.0, cycle_deadline(*newest) - clock_()));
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
    if (bytes.empty()) {
      drop_connection(message(Msg::kConnectionClosed));
      return;
    }
    last_heard_ = clock_();
    take_lines(bytes);
  } catch (const TimedOut&) {
    // Nothing within the time: the fix may have gone stale meanwhile, and a
    // connection silent for long is taken for dead.
    if (clock_() - last_heard_ > kSilentConnectionSeconds)
      drop_connection(
          message(Msg::kNothingReceived, {{"seconds", format_double(kSilentConnectionSeconds)}}));
  } catch (const Error& e) {
    drop_connection(e.what());
  }
}

const GpsdSource::DeviceFix* GpsdSource::newest_fix() const {
  const double now = clock_();
  const DeviceFix* newest = nullptr;
  for (const auto& entry : fixes_)
    if (entry.second.good && now - entry.second.good_time <= kFixLifetimeSeconds &&
        (!newest || entry.second.good_time >= newest->good_time))
      newest = &entry.second;
  return newest;
}

std::optional<Position> GpsdSource::current_fix() const {
  const DeviceFix* newest = newest_fix();
  if (!newest) return std::nullopt;
  return newest->good;
}

bool GpsdSource::complete(const DeviceFix& cycle) const {
  const Position& fix = cycle.fix;
  const auto known = shapes_.find(cycle.device);
  const CycleShape* shape = known == shapes_.end() ? nullptr : &known->second;
  if (shape && shape->cycles >= 2) {
    // What this receiver's cycles carry: a receiver that gives no course
    // while standing, or no altitude, is whole without them.
    return (!shape->course_speed || (fix.course && fix.speed)) &&
           (!shape->altitude || fix.altitude);
  }
  // A TPV after RMC says mode 2 until GGA's brings the altitude: before
  // the receiver is known, only a fix with all three figures is surely
  // whole.
  return fix.course && fix.speed && fix.altitude;
}

void GpsdSource::keep_if_whole(DeviceFix* cycle, double now) {
  if (cycle->good && cycle->good_time == cycle->time && complete(*cycle)) {
    cycle->whole = cycle->good;
    cycle->whole_time = now;
  }
}

bool GpsdSource::settling() const {
  const DeviceFix* newest = newest_fix();
  // Only a cycle that is itself the current fix waits for its rest.
  if (!newest || newest->good_time != newest->time) return false;
  return !complete(*newest) && clock_() < cycle_deadline(*newest);
}

std::optional<Position> GpsdSource::whole_fix() const {
  const DeviceFix* newest = newest_fix();
  if (!newest) return std::nullopt;
  if (!settling()) return newest->good;
  if (!newest->whole || clock_() - newest->whole_time > kFixLifetimeSeconds) return std::nullopt;
  return newest->whole;
}

double GpsdSource::cycle_wait() const {
  const DeviceFix* newest = newest_fix();
  return newest ? cycle_deadline(*newest) - newest->started : kLongestCycleWait;
}

double GpsdSource::cycle_deadline(const DeviceFix& cycle) const {
  const auto known = shapes_.find(cycle.device);
  if (known == shapes_.end() || known->second.cycles < 2)
    return cycle.started + kLongestCycleWait;
  double longest = 0;
  for (double span : known->second.spans) longest = std::max(longest, span);
  return cycle.started + std::min(kLongestCycleWait, longest + kCycleMargin);
}

GpsdSource::CycleShape* GpsdSource::shape_of(const std::string& device, double now) {
  auto known = shapes_.find(device);
  if (known == shapes_.end()) {
    // A peer that names ever new devices cannot make the table grow.
    if (shapes_.size() >= kMostDevices) return nullptr;
    known = shapes_.emplace(device, CycleShape{}).first;
    known->second.first_heard = now;
  }
  CycleShape& shape = known->second;
  // A receiver silent for as long as a fix lives is heard afresh.
  if (now - shape.last_heard > kFixLifetimeSeconds) shape.first_heard = now;
  shape.last_heard = now;
  return &shape;
}

// A cycle is over (a newer one began): what it carried and how long it took.
void GpsdSource::learn(CycleShape* shape, const DeviceFix& cycle) {
  if (!shape) return;
  if (cycle.fix.course && cycle.fix.speed) shape->course_speed = true;
  if (cycle.three_d && cycle.fix.altitude) shape->altitude = true;
  const size_t slots = sizeof shape->spans / sizeof shape->spans[0];
  shape->spans[static_cast<size_t>(shape->cycles) % slots] = cycle.time - cycle.started;
  ++shape->cycles;
}

void GpsdSource::connect() {
  if (!told_connecting_) {
    tell_watchers(message(Msg::kWatchGpsdConnecting, {{"host", host_}, {"port", port_}}),
                  message(Msg::kServiceStatusGpsdConnecting, {{"host", host_}, {"port", port_}}));
  }
  told_connecting_ = true;
  try {
    connection_ = connect_();
    connection_->set_timeout(kConnectTimeoutSeconds);
    connection_->send_all(kGpsdWatch);
  } catch (const Error& e) {
    connection_.reset();
    if (!told_unreachable_) {
      tell(message(Msg::kGpsdUnreachable, {{"host", host_}, {"port", port_}, {"error", e.what()}}));
      tell_unreachable_status();
    }
    told_unreachable_ = true;
    pause_before_next_try();
    return;
  }
  // gpsd counts as back once it has said something valid (take_line).
  partial_line_.clear();
  dropping_line_ = false;
  heard_ = false;
  last_heard_ = clock_();
}

void GpsdSource::drop_connection(const std::string& why) {
  connection_.reset();
  partial_line_.clear();
  dropping_line_ = false;
  if (!told_unreachable_) {
    tell(message(Msg::kGpsdClosed, {{"host", host_}, {"port", port_}, {"error", why}}));
    tell_unreachable_status();
  }
  told_unreachable_ = true;
  pause_before_next_try();
}

// 1 s, 2 s, 4 s, ... up to 30 s between tries, until gpsd talks again.
void GpsdSource::pause_before_next_try() {
  next_connect_ = clock_() + pause_;
  pause_ = std::min(pause_ * 2, kLongestPause);
}

void GpsdSource::take_lines(const std::string& bytes) {
  size_t from = 0;
  if (dropping_line_) {
    // The rest of an over-long line goes, through its end.
    from = bytes.find('\n');
    if (from == std::string::npos) return;
    ++from;
    dropping_line_ = false;
  }
  partial_line_.append(bytes, from, std::string::npos);
  size_t start = 0;
  for (size_t end; (end = partial_line_.find('\n', start)) != std::string::npos; start = end + 1)
    take_line(partial_line_.substr(start, end - start));
  partial_line_.erase(0, start);
  if (partial_line_.size() > kLongestLine) {
    partial_line_.clear();
    dropping_line_ = true;
  }
}

void GpsdSource::take_line(const std::string& line) {
  const GpsdLine read = read_gpsd_line(line);
  if (!read.valid) return;
  if (!heard_) {
    heard_ = true;
    pause_ = 1;
    // A watcher is told once that gpsd is there: as "connected, waiting
    // for a fix" while there is none, the log as "connected" in any case.
    const bool waiting = !current_fix();
    if (told_unreachable_)
      tell(message(Msg::kGpsdConnected, {{"host", host_}, {"port", port_}}), !waiting);
    told_unreachable_ = false;
    if (waiting)
      tell_watchers(message(Msg::kWatchGpsdWaiting, {{"host", host_}, {"port", port_}}),
                    message(Msg::kServiceStatusWaitingFix, {{"time", utc_hours_minutes()}}));
  }
  // A receiver counts as heard from its first report of any kind.
  CycleShape* shape = read.is_tpv ? shape_of(read.device, clock_()) : nullptr;
  if (read.fix) {
    const double now = clock_();
    // Stale fixes go, and a peer that names ever new devices cannot make
    // the table grow without end.
    for (auto entry = fixes_.begin(); entry != fixes_.end();)
      entry = now - entry->second.time > kFixLifetimeSeconds ? fixes_.erase(entry) : ++entry;
    ++fixes_taken_;
    auto known = fixes_.find(read.device);
    if (known == fixes_.end()) {
      if (fixes_.size() >= kMostDevices) return;
      DeviceFix& cycle = fixes_[read.device];
      cycle = DeviceFix{read.device, read.three_d, *read.fix,  now,          now,
                        read.time,   read.error_m, std::nullopt, 0,          std::nullopt,
                        0,           shape ? shape->first_heard : now, std::nullopt, 0};
      judge(&cycle, now);
      keep_if_whole(&cycle, now);
      return;
    }
    DeviceFix& cycle = known->second;
    const bool same_cycle = !read.time.empty() && !cycle.gps_time.empty()
                                ? read.time == cycle.gps_time
                                : now - cycle.started <= kCycleSeconds;
    if (!same_cycle) {
      learn(shape, cycle);
      cycle.three_d = read.three_d;
      cycle.fix = *read.fix;
      cycle.time = cycle.started = now;
      cycle.gps_time = read.time;
      cycle.error_m = read.error_m;
      judge(&cycle, now);
      keep_if_whole(&cycle, now);
      return;
    }
    // The rest of a cycle: each figure from the newest TPV that has it.
    const Position& more = *read.fix;
    Position& fix = cycle.fix;
    fix.latitude = more.latitude;
    fix.longitude = more.longitude;
    // Course and speed come together from RMC; a speed without a course is
    // one gpsd worked out from the positions (its TPV after GGA says 0 for a
    // car at speed) and does not replace one that came with a course.
    if (more.speed && (!fix.speed || more.course || !fix.course)) fix.speed = more.speed;
    if (more.course) fix.course = more.course;
    if (more.altitude || !read.three_d) fix.altitude = more.altitude;
    if (cycle.gps_time.empty()) cycle.gps_time = read.time;
    if (read.error_m) cycle.error_m = read.error_m;
    cycle.three_d = cycle.three_d || read.three_d;
    cycle.time = now;
    judge(&cycle, now);
    keep_if_whole(&cycle, now);
  } else if (read.is_tpv) {
    fixes_.erase(read.device);  // this receiver says it has no fix: its fix is gone at once
  }
}

// A cycle within the error limit (or with no estimate: taken as it comes)
// becomes the device's fix; a poorer one is left out, said once as it starts
// and once as it ends.
void GpsdSource::judge(DeviceFix* cycle, double now) {
  // A cycle without an estimate of its own (gpsd's TPV after RMC may carry
  // none when the cycle's GGA came apart from it) keeps the device's last
  // one while that is recent: a receiver's accuracy does not change in a
  // second.
  if (cycle->error_m) {
    cycle->last_error_m = cycle->error_m;
    cycle->last_error_time = now;
  } else if (cycle->last_error_m && now - cycle->last_error_time <= kFixLifetimeSeconds) {
    cycle->error_m = cycle->last_error_m;
  }
  // A receiver just heard may not have given its estimate yet: gpsd may
  // have begun reading it in the middle of a second, at RMC's TPV without
  // the estimate GSA and GGA bring, and pieces of its first seconds may come
  // apart. Without an estimate, its fixes count only once it has been heard
  // as long as an estimate is kept, so a poor fix cannot slip out at start.
  if (!cycle->error_m && now - cycle->heard_since < kFixLifetimeSeconds) return;
  const bool poor = cycle->error_m && *cycle->error_m > max_error_m_;
  if (poor && !told_poor_) {
    tell(message(Msg::kGpsFixPoor, {{"error", whole_metres(*cycle->error_m)},
                                     {"limit", whole_metres(max_error_m_)},
                                     {"key", gpsd_keys::max_error_m.full_name()}}));
    told_poor_ = true;
  } else if (!poor && told_poor_) {
    // After a loss the fix's return says it all.
    if (told_fix_)
      tell(cycle->error_m
               ? message(Msg::kGpsFixGoodAgain, {{"error", whole_metres(*cycle->error_m)}})
               : message(Msg::kGpsFixGoodAgainUnknown));
    told_poor_ = false;
  }
  if (poor) return;
  cycle->good = cycle->fix;
  cycle->good_time = now;
}

void GpsdSource::note_fix_state() {
  const std::optional<Position> fix = current_fix();
  if (fix && !told_fix_) tell(message(Msg::kGpsFix, {{"position", format_fix(*fix)}}));
  if (!fix && told_fix_) {
    tell(message(Msg::kGpsFixLost));
    tell_watchers("", message(Msg::kServiceStatusWaitingFix, {{"time", utc_hours_minutes()}}));
  }
  told_fix_ = fix.has_value();
}

// A change of state goes to the log and, with debug_mode, to the console;
// without it, to a person watching the console (unless |to_watchers| is
// false: they are told otherwise).
void GpsdSource::tell(const std::string& text, bool to_watchers) {
  log_(text);
  if (*settings_.debug_mode)
    debug_print(settings_, text);
  else if (to_watchers)
    tell_watchers(text, "");
}

// What "systemctl status" shows while gpsd cannot be reached.
void GpsdSource::tell_unreachable_status() {
  tell_watchers("", message(Msg::kServiceStatusGpsdUnreachable,
                            {{"host", host_}, {"port", port_}, {"time", utc_hours_minutes()}}));
}

std::unique_ptr<GpsdSource> make_gpsd_source(const Settings& settings) {
  const std::string host = *settings.gpsd_host;
  const int64_t port = *settings.gpsd_port;
  return std::make_unique<GpsdSource>(
      settings, host, std::to_string(port),
      [host, port] { return open_connection(host, port, kConnectTimeoutSeconds); }, steady_seconds,
      *settings.gpsd_max_error_m);
}

}  // namespace stellmark
