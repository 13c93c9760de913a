// Any settings document: when the check says OK, the program's own run of
// it, rehearsed against peers that always answer, does not stop on a
// setting, and does what the check's summary says it does: the source, the
// lookups, the server, the confirming login, the dry run's print, and
// whether it ends after its first report or goes on; when the check gives
// an error, the run stops, or every error given is a rule of the check
// alone (tests/support/rehearsal.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/rehearsal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string settings(reinterpret_cast<const char*>(data), size);
  const stellmark::support::Rehearsal tried = stellmark::support::rehearse(settings);
  if (tried.check_ok && tried.run_stopped) {
    std::fprintf(stderr, "--check said OK, the run stopped: %s\n", tried.stop.c_str());
    std::abort();
  }
  if (!stellmark::support::errors_stop_the_run(tried)) {
    std::fprintf(stderr, "--check gave an error the run went on past\n");
    for (const std::string& line : tried.check_lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::abort();
  }
  // The summary is read in English; a check in Chinese is compared by the
  // fixed tests.
  const std::vector<std::string> said = stellmark::support::what_the_check_said(tried);
  if (tried.check_ok && !tried.run_stopped && !said.empty() &&
      said != stellmark::support::what_the_run_did(tried)) {
    std::fprintf(stderr, "--check said one thing, the run did another\n");
    for (const std::string& line : said) std::fprintf(stderr, "said: %s\n", line.c_str());
    for (const std::string& line : stellmark::support::what_the_run_did(tried))
      std::fprintf(stderr, "did: %s\n", line.c_str());
    std::abort();
  }
  return 0;
}
