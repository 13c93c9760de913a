#include "platform/local_time.h"

#include <ctime>

#include "error.h"
#include "messages.h"

namespace stellmark {

std::string local_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0)
    throw Error(message(Msg::kLocalTimeFailed));
  char text[32];
  size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::string utc_hours_minutes() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (now == static_cast<std::time_t>(-1) || gmtime_s(&utc, &now) != 0) return "";
  char text[16];
  return std::string(text, std::strftime(text, sizeof text, "%H:%M", &utc));
}

}  // namespace stellmark
