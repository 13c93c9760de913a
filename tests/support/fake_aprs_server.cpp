#include "support/fake_aprs_server.h"

namespace stellmark::support {

const char kGreeting[] = "# aprsc 2.1.19-g730c5c0\r\n";

namespace {

// "user CALL pass ..." -> CALL
std::string login_callsign(const std::string& login) {
  size_t begin = login.find(' ') + 1;
  return login.substr(begin, login.find(' ', begin) - begin);
}

// The greeting and the login answer go out in one write once the login is
// in, so the client's first read holds both, as it usually does against a
// real server.
LoopbackServer::Handler answering_login(const std::string& verdict, bool close_after_packet) {
  return [verdict, close_after_packet](Connection& peer) {
    std::string login = peer.read_line();
    peer.send(std::string(kGreeting) + "# logresp " + login_callsign(login) + " " + verdict +
              ", server T2TEST\r\n");
    if (close_after_packet)
      peer.read_line();
    else
      peer.read_until_closed();
  };
}

}  // namespace

LoopbackServer::Handler aprs_verified() { return answering_login("verified", false); }

LoopbackServer::Handler aprs_verified_closing_after_packet() {
  return answering_login("verified", true);
}

LoopbackServer::Handler aprs_unverified_at_login() { return answering_login("unverified", false); }

LoopbackServer::Handler aprs_unverified_after_packet() {
  return [](Connection& peer) {
    peer.send(kGreeting);
    std::string login = peer.read_line();
    peer.read_line();  // the packet line
    peer.send("# logresp " + login_callsign(login) + " unverified, server T2TEST\r\n");
    peer.read_until_closed();
  };
}

LoopbackServer::Handler aprs_silent() {
  return [](Connection& peer) { peer.read_until_closed(); };
}

LoopbackServer::Handler aprs_close_at_once() {
  return [](Connection&) {};
}

LoopbackServer::Handler aprs_close_after_login() {
  // Reading the login first makes the close an orderly one; closing with it
  // unread would send a reset instead.
  return [](Connection& peer) { peer.read_line(); };
}

LoopbackServer::Handler aprs_flood(int megabytes) {
  return [megabytes](Connection& peer) {
    peer.read_line();
    const std::string block(1 << 20, 'A');
    for (int i = 0; i < megabytes; ++i) peer.send(block);
  };
}

LoopbackServer::Handler aprs_trickle(int seconds) {
  return [seconds](Connection& peer) {
    for (int i = 0; i < seconds && peer.sleep(i == 0 ? 0 : 1); ++i) peer.send("#");
  };
}

LoopbackServer::Handler aprs_reset_after_login() {
  return [](Connection& peer) {
    std::string login = peer.read_line();
    peer.send(std::string(kGreeting) + "# logresp " + login_callsign(login) +
              " verified, server T2TEST\r\n");
    peer.reset();
  };
}

LoopbackServer::Handler aprs_answer(const std::string& bytes) {
  return [bytes](Connection& peer) {
    peer.read_line();
    peer.send(bytes);
    peer.read_until_closed();
  };
}

}  // namespace stellmark::support
