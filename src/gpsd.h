// gpsd as a position source, spoken over gpsd's JSON protocol on our own
// TCP client (no libgps): ?WATCH once connected, then one JSON object a line,
// of which the TPV reports carry the fix. The source keeps the newest fix
// and hands it out while it is current; it connects again, with a growing
// pause, whenever gpsd is not there.
#ifndef STELLMARK_GPSD_H_
#define STELLMARK_GPSD_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connection.h"
#include "position.h"
#include "settings.h"
#include "utils.h"

namespace stellmark {

// What a client sends to have gpsd report in JSON.
extern const char kGpsdWatch[];

// A fix older than this is stale: gpsd says nothing when the receiver goes
// quiet, it just stops sending TPV reports (one a second while it talks).
constexpr double kFixLifetimeSeconds = 5.0;

// The fix in one line from gpsd: a TPV report with mode 2 or 3 and finite
// lat and lon. Its course is track, its speed is speed (m/s) in knots, its
// altitude altMSL, or alt from older gpsd; each only when present and
// finite. Nothing for any other line, a TPV without a fix, or text that is
// not JSON. |is_tpv|, when given, says whether the line was a TPV report at
// all: one without a fix means the fix is gone.
std::optional<Position> parse_tpv(const std::string& line, bool* is_tpv = nullptr);

class GpsdSource {
 public:
  using Connect = std::function<std::unique_ptr<Connection>()>;
  using Clock = std::function<double()>;  // seconds, monotonic

  // |connect| opens a connection to gpsd (throwing Error when it cannot);
  // |host| and |port| name it in messages. Does no input or output.
  GpsdSource(const Config& config, std::string host, std::string port, Connect connect,
             Clock clock);

  // Spends up to about |seconds| taking in what gpsd sends, connecting first
  // when there is no connection and its pause is over. Logs once when gpsd
  // cannot be reached or goes away and once when it is back, and once when
  // the fix is lost and once when it is there again. Throws Interrupted.
  void poll(double seconds);

  // The newest fix while it is current, otherwise nothing.
  std::optional<Position> current_fix() const;

 private:
  void take_in(double seconds);
  void connect();
  void take_lines(const std::string& bytes);
  void drop_connection(const std::string& why);
  void note_fix_state();
  void tell(const std::string& text);

  const Config& config_;
  Logger log_;
  std::string host_;
  std::string port_;
  Connect connect_;
  Clock clock_;
  std::unique_ptr<Connection> connection_;
  std::string partial_line_;
  std::optional<Position> fix_;
  double fix_time_ = 0;
  double next_connect_ = 0;
  double pause_ = 1;
  bool told_unreachable_ = false;
  bool told_fix_ = false;  // the last fix state told: true while "fix"
};

// The gpsd source the settings describe: the gpsd object's host (default
// 127.0.0.1) and port (default 2947), over TCP. Throws Error for a port that
// is not a whole number.
std::unique_ptr<GpsdSource> make_gpsd_source(const Config& config);

}  // namespace stellmark

#endif  // STELLMARK_GPSD_H_
