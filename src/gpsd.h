// gpsd as a position source, spoken over gpsd's JSON protocol on our own
// TCP client (no libgps): ?WATCH once connected, then one JSON object a line,
// of which the TPV reports carry the fix. The source keeps the newest fix
// and hands it out while it is current; it connects again, with a growing
// pause, whenever gpsd is not there.
#ifndef STELLMARK_GPSD_H_
#define STELLMARK_GPSD_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "connection.h"
#include "position.h"
#include "settings_record.h"
#include "utils.h"

namespace stellmark {

// What a client sends to have gpsd report in JSON.
extern const char kGpsdWatch[];

// A fix older than this is stale: gpsd says nothing when the receiver goes
// quiet, it just stops sending TPV reports (one a second while it talks).
constexpr double kFixLifetimeSeconds = 5.0;

// A connection that has said nothing for this long is taken for dead (a hung
// gpsd, a half-open link to another machine): gpsd sends a TPV report every
// second or so while it has a receiver.
constexpr double kSilentConnectionSeconds = 30.0;

// gpsd spreads one receiver cycle over several TPV reports (one after GGA
// with the position and altitude, one after RMC with course and speed).
// Where a report names no time, TPVs this close to a cycle's first are taken
// for the same cycle.
constexpr double kCycleSeconds = 0.05;

// How long a report may wait for the rest of its cycle: a receiver at 4800
// baud sends RMC half a second after GGA when GSA and GSV come between. Each
// device's cycles teach how long they last; a cycle waits that long and a
// margin, at most a second, and before anything is learned up to the second.
constexpr double kLongestCycleWait = 1.0;
constexpr double kCycleMargin = 0.2;

// What one line from gpsd says.
struct GpsdLine {
  bool valid = false;   // a JSON object with a "class": gpsd is talking
  bool is_tpv = false;  // a TPV report: without a fix, the device has none
  bool three_d = false;  // mode 3: the fix has an altitude
  std::string device;   // the TPV's "device", empty when it names none
  std::string time;     // the TPV's "time" (the receiver's cycle), empty when none
  std::optional<Position> fix;
  // The horizontal error gpsd estimates, in metres: eph, or from epx and
  // epy; none when it gives none.
  std::optional<double> error_m;
};

// Reads one line from gpsd. The fix is a TPV report's with mode 2 or 3 and
// finite lat within -90 to 90 and lon within -180 to 180 (anything else is
// no fix, whatever a peer sends). Its course is track, its speed is speed
// (m/s) in knots, its altitude altMSL, or alt from older gpsd, and only in
// mode 3 (a 2D fix's altitude is held or assumed); each only when present
// and finite.
GpsdLine read_gpsd_line(const std::string& line);

class GpsdSource {
 public:
  using Connect = std::function<std::unique_ptr<Connection>()>;
  using Clock = std::function<double()>;  // seconds, monotonic

  // |connect| opens a connection to gpsd (throwing Error when it cannot);
  // |host| and |port| name it in messages. A fix whose horizontal error
  // estimate passes |max_error_m| is left out: the last good one ages as
  // before. Does no input or output.
  GpsdSource(const Settings& settings, std::string host, std::string port, Connect connect,
             Clock clock, double max_error_m = 100);

  // Spends up to about |seconds| taking in what gpsd sends, connecting first
  // when there is no connection and its pause is over. The pause between
  // tries grows from 1 s to 30 s whether a connection is refused, closed at
  // once or goes silent, and starts again at 1 s only once gpsd has sent a
  // valid line. Logs once when gpsd cannot be reached or goes away and once
  // when it is back, once when the fix is lost (no device has one) and once
  // when it is there again, and once when fixes start to be too poor (with
  // the estimate and the limit) and once when they are good again.
  // Throws Interrupted.
  void poll(double seconds);

  // The newest fix of any device while it is current, otherwise nothing.
  // Each device (a GPS, and any second receiver on the same gpsd) keeps its
  // own fix: a TPV without a fix ends only its sender's. A fix is one
  // receiver cycle: the TPVs of one device with the same "time" (or, where
  // either names none, that came within kCycleSeconds of the cycle's first)
  // make one fix, each figure from the newest TPV that carries it; a TPV of
  // a newer cycle starts afresh, carrying nothing over.
  std::optional<Position> current_fix() const;

  // Whether the rest of the current fix's cycle may still come: it lacks a
  // figure its device's cycles carry (course and speed, altitude; before
  // two cycles are learned, any of the three) and the device's cycle
  // length, with kCycleMargin (or, before it is learned, kLongestCycleWait),
  // has not passed since the cycle's first TPV. poll() then waits no longer
  // than that.
  bool settling() const;

  // The newest cycle of the current fix's device that came whole (every
  // figure its cycles carry) while it is current, otherwise nothing: what a
  // report that cannot wait for a settling cycle goes out from.
  std::optional<Position> whole_fix() const;

  // How long the current fix's device takes for a cycle: its longest,
  // with kCycleMargin, at most kLongestCycleWait (kLongestCycleWait before
  // it is learned); kLongestCycleWait without a fix.
  double cycle_wait() const;

  // How many TPVs with a fix have been taken in: a new fix (or more of its
  // cycle) makes it grow.
  uint64_t fixes_taken() const { return fixes_taken_; }

 private:
  void take_in(double seconds);
  void connect();
  void take_lines(const std::string& bytes);
  void take_line(const std::string& line);
  void drop_connection(const std::string& why);
  void pause_before_next_try();
  void note_fix_state();
  void tell(const std::string& text, bool to_watchers = true);
  void tell_unreachable_status();

  const Settings& settings_;
  Logger log_;
  std::string host_;
  std::string port_;
  double max_error_m_;
  bool told_poor_ = false;
  Connect connect_;
  Clock clock_;
  std::unique_ptr<Connection> connection_;
  std::string partial_line_;
  bool dropping_line_ = false;  // the rest of an over-long line, up to its end
  // What a device's cycles have shown: since when it is heard (a TPV of
  // any mode), which figures its cycles carry, and how long its recent
  // cycles lasted from first TPV to last.
  struct CycleShape {
    double first_heard = 0;  // since it last fell silent for a fix's lifetime
    double last_heard = 0;
    bool course_speed = false;
    bool altitude = false;
    int cycles = 0;
    double spans[8] = {};
  };
  std::map<std::string, CycleShape> shapes_;  // by device
  struct DeviceFix {
    std::string device;
    bool three_d = false;  // a TPV of the cycle had a 3D fix
    Position fix;
    double time;     // when its newest TPV came
    double started;  // when its first TPV came
    std::string gps_time;
    std::optional<double> error_m;
    // The newest fix of this device within the error limit, and when.
    std::optional<Position> good;
    double good_time = 0;
    // The device's last error estimate, and when it came.
    std::optional<double> last_error_m;
    double last_error_time = 0;
    // When gpsd first reported anything of this device.
    double heard_since = 0;
    // The newest cycle that came whole, and when.
    std::optional<Position> whole;
    double whole_time = 0;
  };
  // Whether |cycle| carries every figure its device's cycles carry.
  bool complete(const DeviceFix& cycle) const;
  // Keeps |cycle|'s fix as its device's newest whole one, when it is.
  void keep_if_whole(DeviceFix* cycle, double now);
  void judge(DeviceFix* cycle, double now);
  CycleShape* shape_of(const std::string& device, double now);
  static void learn(CycleShape* shape, const DeviceFix& cycle);
  double cycle_deadline(const DeviceFix& cycle) const;
  const DeviceFix* newest_fix() const;
  std::map<std::string, DeviceFix> fixes_;  // by device
  uint64_t fixes_taken_ = 0;
  double next_connect_ = 0;
  double pause_ = 1;
  double last_heard_ = 0;
  bool heard_ = false;  // the connection has sent a valid line
  bool told_unreachable_ = false;
  bool told_fix_ = false;  // the last fix state told: true while "fix"
  bool told_connecting_ = false;
};

// The gpsd source the settings describe: the gpsd object's host (default
// 127.0.0.1), port (default 2947) and max_error_m, over TCP. Throws Error for
// a port that is not a whole number, or the max_error_m Error.
std::unique_ptr<GpsdSource> make_gpsd_source(const Settings& settings);

}  // namespace stellmark

#endif  // STELLMARK_GPSD_H_
