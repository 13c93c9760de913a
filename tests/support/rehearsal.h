// The check's promise, tried: a settings document is checked as
// `stellmark --check` checks it and, whatever the check said, a run of it is
// rehearsed with the outside world replaced by peers that always answer
// (every address is found, gpsd has a fix at once, the APRS-IS server
// verifies the login and takes the packet). The rehearsal is the program's
// own run (run_station) in a child process, stopped with Ctrl+C once its
// first report has gone out or been printed, so that a periodic run also
// reads its schedule. Link with rehearsal.cpp, which brings the fake peers
// in place of the real ones: a program that links it never reaches the
// network.
#ifndef STELLMARK_TESTS_SUPPORT_REHEARSAL_H_
#define STELLMARK_TESTS_SUPPORT_REHEARSAL_H_

#include <string>
#include <vector>

namespace stellmark {
namespace support {

struct Rehearsal {
  bool check_ok = false;     // --check would say OK
  std::vector<std::string> check_lines;  // what it said, the settings file's line left out
  // What the run did until its first report, in order: "gpsd HOST:PORT" (a
  // watch asked of gpsd), "lookup ADDRESS" (a geocoding request), "login
  // HOST:PORT" (a login with a passcode), "receive-only HOST:PORT" (a login
  // with passcode -1), "printed" (a dry run's packet line).
  std::vector<std::string> did;
  bool rehearsed = false;    // the run was tried (not for a log or cache outside its folder)
  bool run_stopped = false;  // the run ended with an error (or did not end)
  std::string stop;          // what it said, or how it ended
};

// Checks and rehearses |settings_json|, each in a folder of its own.
Rehearsal rehearse(const std::string& settings_json);

// What the check's summary (in English) says a run does, in the words of
// Rehearsal::did, sorted; empty when the check spoke another language.
std::vector<std::string> what_the_check_said(const Rehearsal& tried);

// Rehearsal::did, sorted.
std::vector<std::string> what_the_run_did(const Rehearsal& tried);

}  // namespace support
}  // namespace stellmark

#endif  // STELLMARK_TESTS_SUPPORT_REHEARSAL_H_
