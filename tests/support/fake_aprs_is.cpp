#include "support/fake_aprs_is.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "callsign.h"

namespace stellmark::support {

namespace {

const char kServerGreeting[] = "# aprsc 2.1.19-g730c5c0\r\n";

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The word after |key| in |line| ("user N0CALL pass ..." -> "N0CALL").
std::string word_after(const std::string& line, const std::string& key) {
  size_t at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return line.substr(at, line.find(' ', at) - at);
}

std::string source_of(const std::string& packet) { return packet.substr(0, packet.find('>')); }

// What the duplicate filter compares: source, destination and payload.
std::string duplicate_key(const std::string& packet) {
  const size_t arrow = packet.find('>');
  const size_t colon = packet.find(':');
  if (arrow == std::string::npos || colon == std::string::npos) return packet;
  const size_t path = packet.find_first_of(",:", arrow);
  return packet.substr(0, path) + packet.substr(colon);
}

void send_text(int fd, const std::string& text) {
  // Sessions are small; a client that does not read simply loses the rest.
  (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

std::string with_q_construct(const std::string& packet) {
  const size_t colon = packet.find(':');
  if (colon == std::string::npos) return packet;
  return packet.substr(0, colon) + ",qAC,T2TEST" + packet.substr(colon);
}

struct FakeAprsIs::Client {
  Client(int fd, bool stalled) : fd(fd), stalled(stalled) {}
  int fd;
  bool stalled;
  bool logged_in = false;
  bool verified = false;
  std::string callsign;
  std::string budlist;  // the callsign of a "filter b/CALL", if any
  std::string in;
};

FakeAprsIs::FakeAprsIs() : FakeAprsIs(Options()) {}

FakeAprsIs::FakeAprsIs(Options options) : options_(options) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 16) != 0)
    throw std::runtime_error("fake APRS-IS: cannot listen");
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { loop(); });
}

FakeAprsIs::~FakeAprsIs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  (void)!write(wake_[1], "x", 1);
  thread_.join();
  for (const auto& client : clients_)
    if (client->fd >= 0) close(client->fd);
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
}

void FakeAprsIs::set_mode(Mode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
}

void FakeAprsIs::reset_all() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reset_requested_ = true;
  }
  (void)!write(wake_[1], "x", 1);
}

std::vector<std::string> FakeAprsIs::passed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passed_;
}

std::vector<std::string> FakeAprsIs::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

std::vector<std::string> FakeAprsIs::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<std::string> FakeAprsIs::logins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_;
}

size_t FakeAprsIs::accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

size_t FakeAprsIs::keepalives_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keepalives_;
}

template <class Done>
bool FakeAprsIs::wait_until(Done done, double timeout_seconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(timeout_seconds), done);
}

bool FakeAprsIs::wait_for_passed(size_t count, double timeout_seconds) const {
  return wait_until([&] { return passed_.size() >= count; }, timeout_seconds);
}

bool FakeAprsIs::wait_for_received(size_t count, double timeout_seconds) const {
  return wait_until([&] { return received_.size() >= count; }, timeout_seconds);
}

bool FakeAprsIs::wait_for_logins(size_t count, double timeout_seconds) const {
  return wait_until([&] { return logins_.size() >= count; }, timeout_seconds);
}

bool FakeAprsIs::wait_for_accepted(size_t count, double timeout_seconds) const {
  return wait_until([&] { return accepted_ >= count; }, timeout_seconds);
}

bool FakeAprsIs::wait_for_keepalives(size_t count, double timeout_seconds) const {
  return wait_until([&] { return keepalives_ >= count; }, timeout_seconds);
}

void FakeAprsIs::close_client(Client& client, bool reset) {
  if (reset) {
    linger hard{1, 0};
    setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  close(client.fd);
  client.fd = -1;
}

void FakeAprsIs::take_line(Client& client, const std::string& line, double now) {
  if (!client.logged_in) {
    if (line.rfind("user ", 0) != 0) return;
    client.logged_in = true;
    client.callsign = word_after(line, "user ");
    const std::string pass = word_after(line, " pass ");
    client.verified = pass == std::to_string(aprs_is_passcode(client.callsign));
    const size_t filter = line.find(" filter ");
    if (filter != std::string::npos) client.budlist = word_after(line.substr(filter), " b/");
    logins_.push_back(line);
    send_text(client.fd, "# logresp " + client.callsign +
                             (client.verified ? " verified" : " unverified") +
                             ", server T2TEST\r\n");
    // A verified login closes an older connection with the same callsign.
    if (client.verified)
      for (const auto& other : clients_)
        if (other.get() != &client && other->fd >= 0 && other->verified &&
            other->callsign == client.callsign)
          close_client(*other, false);
    return;
  }
  if (line.empty() || line[0] == '#') return;
  received_.push_back(line);
  if (!client.verified) {
    dropped_.push_back("unverified: " + line);
    return;
  }
  const std::string key = duplicate_key(line);
  recent_.erase(std::remove_if(recent_.begin(), recent_.end(),
                               [&](const auto& seen) {
                                 return now - seen.second > options_.duplicate_seconds;
                               }),
                recent_.end());
  for (const auto& seen : recent_)
    if (seen.first == key) {
      dropped_.push_back("duplicate: " + line);
      return;
    }
  recent_.emplace_back(key, now);
  passed_.push_back(line);
  for (const auto& other : clients_)
    if (other.get() != &client && other->fd >= 0 && !other->budlist.empty() &&
        other->budlist == source_of(line))
      send_text(other->fd, with_q_construct(line) + "\r\n");
}

void FakeAprsIs::loop() {
  double last_keepalive = now_seconds();
  for (;;) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    std::vector<Client*> polled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& client : clients_)
        if (client->fd >= 0 && !client->stalled) {
          fds.push_back({client->fd, POLLIN, 0});
          polled.push_back(client.get());
        }
    }
    poll(fds.data(), fds.size(), 20);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    char drain[64];
    while (read(wake_[0], drain, sizeof drain) > 0) {
    }
    const double now = now_seconds();
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        ++accepted_;
        clients_.push_back(std::make_unique<Client>(fd, mode_ == Mode::kStall));
        Client* client = clients_.back().get();
        if (mode_ == Mode::kRefuse)
          close_client(*client, true);
        else if (mode_ == Mode::kNormal)
          send_text(fd, kServerGreeting);
      }
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      Client& client = *polled[i];
      if (client.fd < 0 || !(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t size = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (size <= 0) {
        close_client(client, false);
        continue;
      }
      if (mode_ == Mode::kSilent) continue;  // a hung server: what comes in goes nowhere
      client.in.append(buffer, static_cast<size_t>(size));
      size_t end;
      while ((end = client.in.find('\n')) != std::string::npos) {
        std::string line = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        take_line(client, line, now);
      }
    }
    if (reset_requested_) {
      for (const auto& client : clients_)
        if (client->fd >= 0) close_client(*client, true);
      reset_requested_ = false;
    }
    if (mode_ != Mode::kSilent && now - last_keepalive >= options_.keepalive_seconds) {
      last_keepalive = now;
      for (const auto& client : clients_)
        if (client->fd >= 0 && !client->stalled && client->logged_in) {
          send_text(client->fd,
                    "# aprsc 2.1.19-g730c5c0 16 Dec 2026 00:00:00 GMT T2TEST "
                    "127.0.0.1:14580\r\n");
          ++keepalives_;
        }
    }
    // Clients that are gone go from the list.
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [](const auto& client) { return client->fd < 0; }),
                   clients_.end());
    changed_.notify_all();
  }
}

}  // namespace stellmark::support
