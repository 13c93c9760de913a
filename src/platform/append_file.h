// Appending lines to a text file that other programs may read meanwhile.
#ifndef STELLMARK_PLATFORM_APPEND_FILE_H_
#define STELLMARK_PLATFORM_APPEND_FILE_H_

#include <string>

namespace stellmark {

// Opens |path| (UTF-8; relative to the working directory) for appending,
// creating it when missing, writes |line| followed by the platform's line end
// with every LF inside it written as that line end too, and closes it again.
// Throws Error with the platform's description of what failed.
void append_line(const std::string& path, const std::string& line);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_APPEND_FILE_H_
