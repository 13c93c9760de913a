#include "support/fake_aprs_server.h"

namespace stellmark::testing {

const char kGreeting[] = "# aprsc 2.1.19-g730c5c0\r\n";

namespace {

// "user CALL pass ..." -> CALL
std::string login_callsign(const std::string& login) {
  size_t begin = login.find(' ') + 1;
  return login.substr(begin, login.find(' ', begin) - begin);
}

LoopbackServer::Handler answering_login(const std::string& verdict) {
  return [verdict](Connection& peer) {
    peer.send(kGreeting);
    std::string login = peer.read_line();
    peer.send("# logresp " + login_callsign(login) + " " + verdict + ", server T2TEST\r\n");
    peer.read_until_closed();
  };
}

}  // namespace

LoopbackServer::Handler aprs_verified() { return answering_login("verified"); }

LoopbackServer::Handler aprs_unverified_at_login() { return answering_login("unverified"); }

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

}  // namespace stellmark::testing
