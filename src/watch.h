// What whoever watches a long run is told. A person reading standard output
// as it comes (a terminal, or the journal: output_is_watched()) gets a short
// line, with the time, per report and per change of gpsd's state; a
// service manager that listens (systemd's NOTIFY_SOCKET) gets READY=1 once
// the station is set up, a STATUS= line after each report, and WATCHDOG=1
// from the run's loops and between retries. Output to a pipe or a file, and a run without
// a service manager, stay exactly as they were.
#ifndef STELLMARK_WATCH_H_
#define STELLMARK_WATCH_H_

#include <string>

namespace stellmark {

// The settings are read and the position source is set up.
void tell_ready();

// |line| to a watching person (after the local time of day, or |time| where
// it is given), when there is one and |line| is not empty; |service_status| to the
// service manager (its STATUS= line, never an APRS status report), when one
// listens and |service_status| is not empty.
void tell_watchers(const std::string& line, const std::string& service_status,
                   const std::string& time = std::string());

// The local time of day as a watching person sees it ("14:03:07"), or
// empty when the clock cannot be read.
std::string time_of_day();

// Whether a service manager listens for STATUS= lines: a caller may skip
// working out a status no one reads (the time of day costs a one-shot run
// more than the rest of its report).
bool service_status_wanted();

// WATCHDOG=1, when the service manager wants it and half its interval has
// passed since the last. Called once a turn of the run's loops (every
// second or so) and before each pause between retries, so that only a run
// stuck elsewhere goes unfed.
void feed_watchdog();

}  // namespace stellmark

#endif  // STELLMARK_WATCH_H_
