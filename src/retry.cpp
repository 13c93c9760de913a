#include "retry.h"

namespace stellmark {

RetryRule read_retry_rule(const Settings& settings) {
  RetryRule rule;
  rule.retry_on_fail = *settings.retry_on_fail;
  rule.max_retry = *settings.max_retry;
  return rule;
}

std::string retry_failure_line(Msg what, int64_t attempt, int64_t max_retry,
                               const std::string& error) {
  return message(what, {{"attempt", std::to_string(attempt)},
                        {"max_retry", std::to_string(max_retry)},
                        {"error", error}});
}

}  // namespace stellmark
