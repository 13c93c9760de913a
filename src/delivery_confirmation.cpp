/*
 * Holds each sent report in a queue until it is read back or its time runs out. sent() adds to the
 * queue, while tend() runs the session, matches what arrived and then drops what has expired. Both
 * outcomes end in tell(), which keeps the last result and passes the text on. Nothing here runs by
 * itself, so a report expires only when tend() is called.
 */
#include "delivery_confirmation.h"

#include <cmath>

#include "messages.h"
#include "platform/interrupt.h"
#include "platform/local_time.h"
#include "run_plan.h"
#include "utils.h"
#include "value_kinds.h"
#include "watch.h"

namespace stellmark {

namespace {

// "SOURCE>DEST,PATH:payload" -> SOURCE and payload; the server adds its q
// construct to the path, so only these two are compared.
std::string source_of(const std::string& packet) { return packet.substr(0, packet.find('>')); }

std::string payload_of(const std::string& packet) {
  const size_t colon = packet.find(':');
  // Only the first colon splits, so "A>B,C:x:y" gives "x:y"; without a colon the payload is empty.
  return colon == std::string::npos ? std::string() : packet.substr(colon + 1);
}

// Seconds with one decimal ("0.4").
std::string tenths(double seconds) {
  return format_double(std::round(seconds * 10) / 10);
}

}  // namespace

DeliveryConfirmation::DeliveryConfirmation(const Settings& settings, AprsIsSession::Clock clock,
                             AprsIsSession::Jitter jitter)
    : settings_(settings),
      log_(create_logger(settings)),
      clock_(clock),
      receiver_(settings, clock, std::move(jitter), SessionRole::kReceiveOnly) {}

void DeliveryConfirmation::sent(const std::string& packet, std::optional<double> at) {
  const std::string line = strip_white_space(packet);
  if (!receiver_.connected()) {
    tell(message(Msg::kDeliveryUnchecked), false);
    return;
  }
  // What came before the report is not it, but may confirm an earlier one.
  match(receiver_.take_packets());
  const double now = clock_();
  expected_.push_back({source_of(line), payload_of(line), at ? *at : now, now});
}

void DeliveryConfirmation::tend() {
  receiver_.tend();
  match(receiver_.take_packets());
  // Matching comes first, so a report read back in this very turn still counts. Entries are added
  // in the order their looks began, so checking the front is enough: one begun at 100 expires at
  // 110, whatever its |sent| time.
  while (!expected_.empty() && clock_() - expected_.front().looking >= kConfirmSeconds) {
    expected_.pop_front();
    tell(message(Msg::kDeliveryNotSeen, {{"seconds", std::to_string(kConfirmSeconds)}}), false);
  }
}

void DeliveryConfirmation::match(const std::vector<std::pair<std::string, double>>& packets) {
  for (const auto& [packet, when] : packets) {
    for (auto expected = expected_.begin(); expected != expected_.end(); ++expected) {
      if (source_of(packet) != expected->source || payload_of(packet) != expected->payload)
        continue;
      tell(message(Msg::kDeliveryConfirmed,
                   {{"server", receiver_.server_name()}, {"seconds", tenths(when - expected->sent)}}),
           true);
      // erase() invalidates the iterator, so the loop must end here. One packet thus confirms one
      // report, the oldest of identical ones.
      expected_.erase(expected);
      break;
    }
  }
}

void DeliveryConfirmation::tell(const std::string& told, bool confirmed) {
  std::string line = told;
  std::string status;
  if (!confirmed && unconfirmed_report(settings_) == UnconfirmedReport::kLoggedAsFailed) {
    line = message(Msg::kReportUnconfirmedFailed, {{"reason", told}});
    status = message(Msg::kServiceStatusReportUnconfirmed, {{"time", utc_hours_minutes()}});
  }
  last_confirmed_ = confirmed;
  last_told_ = line;
  log_(line);
  debug_print(settings_, line);
  tell_watchers(line, status);
}

void wait_for_confirmation(DeliveryConfirmation& confirmation) {
  while (confirmation.waiting()) {
    confirmation.tend();
    // Checked again because tend() may just have emptied the queue, which saves a last pause.
    if (confirmation.waiting()) pause(0.05);
  }
}

}  // namespace stellmark
