// The local wall clock, to the second.
#ifndef STELLMARK_PLATFORM_LOCAL_TIME_H_
#define STELLMARK_PLATFORM_LOCAL_TIME_H_

#include <string>

namespace stellmark {

// The local time now as "%Y-%m-%d %H:%M:%S". Throws Error if the clock
// cannot be read or converted.
std::string local_timestamp();

// The UTC time now as "%H:%M"; empty if the clock cannot be read.
std::string utc_hours_minutes();

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_LOCAL_TIME_H_
