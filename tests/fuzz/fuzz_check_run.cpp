// Any settings document: when the check says OK, the program's own run of
// it, rehearsed against peers that always answer, does not stop on a
// setting (tests/support/rehearsal.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/rehearsal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string settings(reinterpret_cast<const char*>(data), size);
  const stellmark::support::Rehearsal tried = stellmark::support::rehearse(settings);
  if (tried.check_ok && tried.run_stopped) {
    std::fprintf(stderr, "--check said OK, the run stopped: %s\n", tried.stop.c_str());
    std::abort();
  }
  return 0;
}
