// The retry rule shared by uploads and the address lookup.
#ifndef STELLMARK_RETRY_H_
#define STELLMARK_RETRY_H_

#include <cstdint>
#include <string>

#include "messages.h"
#include "platform/interrupt.h"
#include "settings_record.h"
#include "utils.h"
#include "watch.h"

namespace stellmark {

struct RetryRule {
  bool retry_on_fail;
  int64_t max_retry;  // total attempts allowed; 1 or less allows one
  // A Refused failure said once, as not retried (below); otherwise it is
  // logged and told as the first of the attempts, as a plain upload's
  // unverified login always has been.
  bool refusal_said_once = false;
};

// Reads retry_on_fail (default true) and max_retry (default 3). Throws the
// integer conversion's Error for a bad max_retry.
RetryRule read_retry_rule(const Settings& settings);

// The failure log line, |what| being the catalogue entry that takes
// {attempt}, {max_retry} and {error}.
std::string retry_failure_line(Msg what, int64_t attempt, int64_t max_retry,
                               const std::string& error);

// Calls attempt(1), attempt(2), ... until one returns, and returns its result.
// A failure of type Retryable is logged, then passed on unchanged when
// retrying is off, the attempts are used up or it is Refused (another
// attempt cannot mend it). Where the rule says so, a Refused one is instead
// logged and passed on as a Refused that says it is not retried, and not
// told to the watchers: the program's error line tells it. Otherwise we wait
// 1.0 × attempt seconds and try again. Any other failure, an interrupt
// included, passes at once without a log line.
template <class Retryable, class Attempt>
auto run_with_retries(const RetryRule& rule, const Logger& log, Msg what, Attempt&& attempt) {
  for (int64_t n = 1;; ++n) {
    try {
      return attempt(n);
    } catch (const Retryable& failure) {
      const bool refused = dynamic_cast<const Refused*>(&failure) != nullptr;
      if (refused && rule.refusal_said_once) {
        // Said once, with why there is no second attempt: the log has it,
        // and the program's error line shows it where it runs.
        const std::string line = message(Msg::kNotRetried, {{"error", failure.what()}});
        log(line);
        throw Refused(line);
      }
      const std::string line = retry_failure_line(what, n, rule.max_retry, failure.what());
      log(line);
      tell_watchers(line, message(Msg::kServiceStatusRetrying, {{"error", failure.what()}}));
      if (!rule.retry_on_fail || n >= rule.max_retry || refused) throw;
    }
    feed_watchdog();
    pause(1.0 * static_cast<double>(n));
  }
}

}  // namespace stellmark

#endif  // STELLMARK_RETRY_H_
