#include "platform/local_time.h"

namespace stellmark {

bool local_now(std::tm* local) {
  const std::time_t now = std::time(nullptr);
  return now != static_cast<std::time_t>(-1) && localtime_s(local, &now) == 0;
}

bool utc_now(std::tm* utc) {
  const std::time_t now = std::time(nullptr);
  return now != static_cast<std::time_t>(-1) && gmtime_s(utc, &now) == 0;
}

}  // namespace stellmark
