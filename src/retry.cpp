#include "retry.h"

namespace stellmark {

namespace {
const Json kDefaultRetryOnFail(true);
const Json kDefaultMaxRetry(3);
}  // namespace

RetryRule read_retry_rule(const Config& config) {
  RetryRule rule;
  rule.retry_on_fail = truth_value(config.find("retry_on_fail", kDefaultRetryOnFail));
  rule.max_retry = to_integer("max_retry", config.find("max_retry", kDefaultMaxRetry));
  return rule;
}

std::string retry_failure_line(const std::string& what, int64_t attempt, int64_t max_retry,
                               const std::string& error) {
  return what + "（尝试 " + std::to_string(attempt) + "/" + std::to_string(max_retry) + "）：" + error;
}

}  // namespace stellmark
