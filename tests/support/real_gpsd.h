// A real gpsd (Debian's package) on loopback ports of its own, fed NMEA
// sentences over UDP as a receiver would send them.
#ifndef STELLMARK_TESTS_SUPPORT_REAL_GPSD_H_
#define STELLMARK_TESTS_SUPPORT_REAL_GPSD_H_

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stellmark::support {

// What the receiver reports: a fix (RMC with status A and GGA) or none
// (RMC with status V, GGA with quality 0).
struct Receiver {
  bool fix = true;
  double latitude = 48.8584;
  double longitude = -2.2945;
  double knots = 36;
  double course = 90;
  double altitude = 100;  // metres above sea level
  double hdop = 0.9;      // gpsd makes about 19 m of horizontal error of each 1
};

// The sentences of one report of |receiver|, checksums included.
std::string nmea_sentences(const Receiver& receiver);

// gpsd -N -n -S PORT udp://127.0.0.1:FEED, and a feeder thread that sends
// the receiver's sentences five times a second. With |second_receiver|, a
// second device (udp://127.0.0.1:FEED2) on the same gpsd, fed the same way
// (set_second()), as a station with a GPS and another receiver has. Its
// ports are held for the object's life, so a restart gets them back. Both
// end with the object; gpsd is ended by its process id.
class RealGpsd {
 public:
  explicit RealGpsd(bool second_receiver = false);
  ~RealGpsd();
  RealGpsd(const RealGpsd&) = delete;
  RealGpsd& operator=(const RealGpsd&) = delete;

  static bool installed();
  int port() const { return port_; }
  void set(const Receiver& receiver);
  void set_second(const Receiver& receiver);
  // Ends gpsd (the feeder goes on), and starts it again on the same ports.
  void stop();
  void start();

 private:
  void feed();

  // The sockets that hold the ports below, closed with the object (or when
  // its constructor fails), after gpsd has ended.
  struct Holders {
    ~Holders();
    std::vector<int> fds;
  } holders_;
  int port_;
  int feed_port_;
  int second_feed_port_;  // 0: none
  pid_t pid_ = -1;
  std::mutex mutex_;
  Receiver receiver_;
  Receiver second_receiver_;
  std::atomic<bool> feeding_{true};
  std::thread feeder_;
};

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_REAL_GPSD_H_
