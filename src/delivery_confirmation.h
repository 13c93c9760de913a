// Whether a report reached APRS-IS (confirm_delivery). A server never
// answers a packet, and drops some silently (a duplicate within 30 s, one
// from a callsign-SSID logged in elsewhere); what it passes on, it sends to
// every client whose filter asks for it. So a receive-only session to
// the same server, filtered to the station's own callsign, sees each report
// that got through, well within a second.
#ifndef STELLMARK_DELIVERY_CONFIRMATION_H_
#define STELLMARK_DELIVERY_CONFIRMATION_H_

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aprs_session.h"
#include "settings_record.h"

namespace stellmark {

// How long a report is looked for.
constexpr int kConfirmSeconds = 10;

class DeliveryConfirmation {
 public:
  // Reads the settings as AprsIsSession does; connects at the first tend().
  DeliveryConfirmation(const Settings& settings, AprsIsSession::Clock clock, AprsIsSession::Jitter jitter);

  // Keeps the receive-only session, and tells each report it waits for as
  // confirmed when it came back, or as not seen once kConfirmSeconds have
  // passed (the log, [DEBUG], a watching person); where "required" makes an
  // unconfirmed report a failed one that the station goes on after
  // (unconfirmed_report()), it says so there and in the service status.
  // Only Ctrl+C (Interrupted) passes.
  void tend();

  // |packet| went out at |at| (the clock's time; now when not given): looks
  // for it from now on, and a confirmation gives the time from |at| to the
  // moment it was read back. Without a receive-only session it is told at once as
  // not confirmed.
  void sent(const std::string& packet, std::optional<double> at = std::nullopt);
  bool waiting() const { return !expected_.empty(); }
  // Whether the last report told was confirmed.
  bool last_confirmed() const { return last_confirmed_; }
  // The text that told it.
  const std::string& last_told() const { return last_told_; }

 private:
  struct Expected {
    std::string source;
    std::string payload;
    double sent;     // when it went out
    double looking;  // when the look for it began
  };
  void match(const std::vector<std::pair<std::string, double>>& packets);
  void tell(const std::string& line, bool confirmed);

  const Settings& settings_;
  Logger log_;
  AprsIsSession::Clock clock_;
  AprsIsSession receiver_;
  std::deque<Expected> expected_;
  bool last_confirmed_ = false;
  std::string last_told_;
};

// For a station that opens a connection per report: waits, a turn of the
// receive-only session every 50 ms, until |confirmation| has told the report it waits
// for. Ctrl+C ends the wait (Interrupted).
void wait_for_confirmation(DeliveryConfirmation& confirmation);

}  // namespace stellmark

#endif  // STELLMARK_DELIVERY_CONFIRMATION_H_
