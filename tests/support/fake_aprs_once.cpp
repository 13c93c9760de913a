// A fake APRS-IS server for scripts: prints its port, serves one connection
// as a verified server that closes after the packet line, writes what it
// received to the file named by its argument, and exits (1 on a 60 s
// time-out).
#include <cstdio>
#include <iostream>

#include "support/fake_aprs_server.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fake_aprs_once RECEIVED_FILE\n";
    return 2;
  }
  stellmark::support::LoopbackServer server(
      stellmark::support::aprs_verified_closing_after_packet());
  std::cout << server.port() << std::endl;
  if (!server.wait_for_ended(1, 60)) return 1;
  stellmark::support::write_file(argv[1], server.received()[0]);
  return 0;
}
