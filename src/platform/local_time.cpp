#include "platform/local_time.h"

#include "error.h"
#include "messages.h"
#include "platform/tls_system.h"

namespace stellmark {

namespace {

std::string formatted(const std::tm& when, const char* format) {
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, format, &when));
}

}  // namespace

std::string local_timestamp() {
  std::tm local{};
  if (!local_now(&local)) throw Error(message(Msg::kLocalTimeFailed));
  return formatted(local, "%Y-%m-%d %H:%M:%S");
}

std::string utc_hours_minutes() {
  std::tm utc{};
  return utc_now(&utc) ? formatted(utc, "%H:%M") : std::string();
}

std::string utc_now_text() {
  std::tm utc{};
  if (!utc_now(&utc)) return "?";
  return utc_text(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
}

}  // namespace stellmark
