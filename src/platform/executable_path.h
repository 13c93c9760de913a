// Where the running program lives.
#ifndef STELLMARK_PLATFORM_EXECUTABLE_PATH_H_
#define STELLMARK_PLATFORM_EXECUTABLE_PATH_H_

#include <string>

namespace stellmark {

// Absolute directory of the running executable, UTF-8, links resolved.
// Throws Error when the platform cannot tell.
std::string executable_directory();

// |directory| and |name| joined by the platform's path separator.
std::string join_path(const std::string& directory, const std::string& name);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_EXECUTABLE_PATH_H_
