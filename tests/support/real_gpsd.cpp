#include "support/real_gpsd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "support/loopback_ports.h"

extern char** environ;

namespace stellmark::support {

namespace {

constexpr char kGpsd[] = "/usr/sbin/gpsd";

// Holds a loopback port for gpsd for as long as the socket kept in
// |holders| is open, across gpsd's restarts: no other bind, and no
// connection's ephemeral source port, can take it in between. The socket
// allows reuse, as gpsd's own do, so gpsd binds the same port beside it; it
// never listens, and a datagram socket is connected to itself, so
// everything sent to the port still reaches gpsd alone. Returns the port.
int hold_port(int type, std::vector<int>* holders) {
  int fd = socket(AF_INET, type, 0);
  holders->push_back(fd);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const int port = bind_loopback(fd);
  if (type == SOCK_DGRAM) {
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(static_cast<uint16_t>(port));
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
  }
  return port;
}

std::string with_checksum(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::string degrees_minutes(double value, int width, char positive, char negative) {
  const double a = std::fabs(value);
  const int degrees = static_cast<int>(a);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f,%c", width, degrees, (a - degrees) * 60,
                value >= 0 ? positive : negative);
  return text;
}

bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

std::string nmea_sentences(const Receiver& receiver) {
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char time[16], date[16];
  std::strftime(time, sizeof time, "%H%M%S.00", &utc);
  std::strftime(date, sizeof date, "%d%m%y", &utc);
  if (!receiver.fix) {
    return with_checksum(std::string("GPRMC,") + time + ",V,,,,,,," + date + ",,,N") +
           with_checksum(std::string("GPGGA,") + time + ",,,,,0,00,99.9,,,,,,");
  }
  const std::string latitude = degrees_minutes(receiver.latitude, 2, 'N', 'S');
  const std::string longitude = degrees_minutes(receiver.longitude, 3, 'E', 'W');
  char motion[64], height[64], hdop[16];
  std::snprintf(motion, sizeof motion, "%.1f,%.1f", receiver.knots, receiver.course);
  std::snprintf(height, sizeof height, "%.1f", receiver.altitude);
  std::snprintf(hdop, sizeof hdop, "%.1f", receiver.hdop);
  return with_checksum(std::string("GPRMC,") + time + ",A," + latitude + "," + longitude + "," +
                       motion + "," + date + ",,,A") +
         with_checksum(std::string("GPGGA,") + time + "," + latitude + "," + longitude + ",1,08," +
                       hdop + "," + height + ",M,47.0,M,,");
}

bool RealGpsd::installed() { return access(kGpsd, X_OK) == 0; }

RealGpsd::Holders::~Holders() {
  for (int fd : fds) close(fd);
}

RealGpsd::RealGpsd(bool second_receiver)
    : port_(hold_port(SOCK_STREAM, &holders_.fds)),
      feed_port_(hold_port(SOCK_DGRAM, &holders_.fds)),
      second_feed_port_(second_receiver ? hold_port(SOCK_DGRAM, &holders_.fds) : 0) {
  start();
  feeder_ = std::thread([this] { feed(); });
}

RealGpsd::~RealGpsd() {
  feeding_ = false;
  feeder_.join();
  stop();
}

void RealGpsd::set(const Receiver& receiver) {
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_ = receiver;
}

void RealGpsd::set_second(const Receiver& receiver) {
  std::lock_guard<std::mutex> lock(mutex_);
  second_receiver_ = receiver;
}

void RealGpsd::start() {
  const std::string port = std::to_string(port_);
  const std::string source = "udp://127.0.0.1:" + std::to_string(feed_port_);
  std::vector<std::string> arguments = {kGpsd, "-N", "-n", "-S", port, source};
  if (second_feed_port_)
    arguments.push_back("udp://127.0.0.1:" + std::to_string(second_feed_port_));
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid_, kGpsd, &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start gpsd");
  posix_spawn_file_actions_destroy(&actions);
  // Ready once it takes connections; it ends by itself only on a fault.
  // One that is still running is ended before the failure is thrown.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!accepts_connections(port_)) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    if (pid_ < 0 || std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("gpsd did not start on port " + port);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RealGpsd::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void RealGpsd::feed() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  auto send_to = [fd](int port, const std::string& sentences) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, sentences.data(), sentences.size(), 0, reinterpret_cast<sockaddr*>(&address),
           sizeof address);
  };
  while (feeding_) {
    std::string sentences, second;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sentences = nmea_sentences(receiver_);
      second = nmea_sentences(second_receiver_);
    }
    send_to(feed_port_, sentences);
    if (second_feed_port_) send_to(second_feed_port_, second);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  close(fd);
}

}  // namespace stellmark::support
