// A fake Nominatim service for scripts: prints its port, answers every
// search with a match at 31.2304, 121.4737, and exits once one request was
// answered and the client has gone (or after 60 s, with status 1).
#include <chrono>
#include <iostream>
#include <thread>

#include "support/fake_nominatim.h"

int main() {
  using namespace stellmark::testing;
  FakeNominatim fake([](const HttpRequest&, int) { return nominatim_match("31.2304", "121.4737"); });
  std::cout << fake.search_url().substr(fake.search_url().rfind(':') + 1, 5) << std::endl;
  for (int i = 0; i < 600; ++i) {
    if (!fake.requests().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 1;
}
