// The check's promise, tried: a settings document is checked as
// `stellmark --check` checks it and, whatever the check said, a run of it is
// rehearsed with the outside world replaced by peers that always answer
// (every address is found, gpsd has a standing receiver's fix each second,
// the APRS-IS server verifies the login, takes the packet and, to a
// receive-only login, passes it on) or, when asked, by an APRS-IS server
// that refuses receive-only logins, so that no report can be confirmed. The
// rehearsal is the program's own run (run_station) in a child process,
// given a service manager to talk to (NOTIFY_SOCKET, a watchdog) and a clock
// of its own that the run's waits move at once: a schedule of hours is seen
// in moments. It is stopped with Ctrl+C at its second report (or after two
// days of its clock without one); a run that ends by itself shows that too.
// A run over TLS is rehearsed up to its first handshake, which the fake
// server cannot answer.
// Link with rehearsal.cpp, which brings the fake peers, the clock and the
// waits in place of the real ones: a program that links it never reaches
// the network, and its waits pass no time.
#ifndef STELLMARK_TESTS_SUPPORT_REHEARSAL_H_
#define STELLMARK_TESTS_SUPPORT_REHEARSAL_H_

#include <string>
#include <utility>
#include <vector>

#include "messages.h"

namespace stellmark {
namespace support {

struct Rehearsal {
  bool check_ok = false;                 // --check would say OK
  std::vector<std::string> check_lines;  // what it said, the settings file's line left out
  int check_errors = 0;
  std::vector<Msg> check_alone;  // the errors that are rules of the check alone
  // What the run did until it was stopped, in order, each time it did it:
  // "gpsd HOST:PORT" (a watch asked of gpsd), "lookup ADDRESS" (a geocoding
  // request), "login HOST:PORT" (a login with a passcode), "receive-only
  // HOST:PORT" (a login with passcode -1), "printed" (a line of a dry run's
  // print).
  std::vector<std::string> did;
  bool rehearsed = false;    // the run was tried (not for a log or cache outside its folder)
  // The run started a TLS handshake, which the fake server cannot answer:
  // it was rehearsed up to there, and ended.
  bool reached_tls = false;
  bool run_stopped = false;  // the run ended with an error (or did not end)
  std::string stop;          // what it said, or how it ended
  // What the run did once its first report was out: "ended" (by itself,
  // with status 0), "went on" (to a second report, or two days of its clock
  // without ending), "stopped" (ended with an error); empty when no report
  // went out.
  std::string then;
  double every = 0;  // seconds of its clock from the first report to the second

  std::vector<std::string> service_status;  // its STATUS= lines, in order
  std::string log;                          // its log file, when it wrote one in its folder
};

// The APRS-IS server of a rehearsal.
enum class Confirming { kYes, kNever };

// Checks and rehearses |settings_json|: the check from the test's own
// folder, told the run's (as an operator's shell and the service differ),
// the run in a folder of its own.
// |files| (name, contents) are written beside the settings first.
Rehearsal rehearse(const std::string& settings_json, Confirming confirming = Confirming::kYes,
                   const std::vector<std::pair<std::string, std::string>>& files = {});

// What the check's summary (in English) says a run does, in the words of
// Rehearsal::did, sorted, each once, followed by what the run does after its
// first report in the words of Rehearsal::then and, for a run that goes on,
// the seconds to its second report ("every N s": a whole second of the run's
// loops or of gpsd's fixes after the period; a SmartBeaconing station stands
// still, so its slow rate), given whether its reports are confirmed; empty
// when the check spoke another language.
std::vector<std::string> what_the_check_said(const Rehearsal& tried,
                                             Confirming confirming = Confirming::kYes);

// Rehearsal::did, sorted, each once, followed by Rehearsal::then and, when
// a second report came, "every N s". For a run that reached a TLS handshake,
// both of these give only the source, the lookups and the server.
std::vector<std::string> what_the_run_did(const Rehearsal& tried);

// The check's promise in the other direction: an error it gives stops the
// run, unless every error it gave is a rule of the check alone. False when
// the check gave an error the run went on past; true for a run rehearsed
// only up to its TLS handshake, which may stop on it later.
bool errors_stop_the_run(const Rehearsal& tried);

}  // namespace support
}  // namespace stellmark

#endif  // STELLMARK_TESTS_SUPPORT_REHEARSAL_H_
