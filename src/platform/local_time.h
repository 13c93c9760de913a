// The wall clock, to the second: local time for the log, UTC for what the
// service manager and the certificate checks say.
#ifndef STELLMARK_PLATFORM_LOCAL_TIME_H_
#define STELLMARK_PLATFORM_LOCAL_TIME_H_

#include <ctime>
#include <string>

namespace stellmark {

// The local time now as "%Y-%m-%d %H:%M:%S". Throws Error if the clock
// cannot be read or converted.
std::string local_timestamp();

// The UTC time now as "%H:%M"; empty if the clock cannot be read.
std::string utc_hours_minutes();

// The UTC time now as "%Y-%m-%d %H:%M UTC" (as utc_text() writes a
// certificate's dates); "?" if the clock cannot be read.
std::string utc_now_text();

// The system's conversions of the clock now (local_time_posix.cpp,
// local_time_win32.cpp): false when the clock cannot be read or converted.
bool local_now(std::tm* local);
bool utc_now(std::tm* utc);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_LOCAL_TIME_H_
