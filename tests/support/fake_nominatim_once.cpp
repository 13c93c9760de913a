// A fake Nominatim service for scripts: prints its port, answers a search
// with a match at 31.2304, 121.4737, and exits once that answer has gone out
// (or after 120 s, with status 1).
#include <iostream>

#include "support/fake_nominatim.h"

int main() {
  using namespace stellmark::support;
  FakeNominatim fake(
      [](const HttpRequest&, int) { return nominatim_match("31.2304", "121.4737"); });
  std::cout << fake.search_url().substr(fake.search_url().rfind(':') + 1, 5) << std::endl;
  return fake.wait_for_answered(1, 120) ? 0 : 1;
}
