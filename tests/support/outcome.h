// Small readers of what an operation left behind: its error, its log lines.
#ifndef STELLMARK_TESTS_SUPPORT_OUTCOME_H_
#define STELLMARK_TESTS_SUPPORT_OUTCOME_H_

#include <functional>
#include <string>
#include <vector>

#include "error.h"
#include "support/program_run.h"

namespace stellmark::support {

// The message of the Error that |body| throws, or "(no error)".
inline std::string error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// The messages of a log file's lines, without "[YYYY-MM-DD HH:MM:SS] ".
inline std::vector<std::string> log_messages(const std::string& log_text) {
  std::vector<std::string> messages;
  for (const auto& line : lines_of(log_text)) messages.push_back(line.substr(22));
  return messages;
}

}  // namespace stellmark::support

#endif  // STELLMARK_TESTS_SUPPORT_OUTCOME_H_
