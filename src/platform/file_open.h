// For files.cpp: what differs between platforms when opening a file.
#ifndef STELLMARK_PLATFORM_FILE_OPEN_H_
#define STELLMARK_PLATFORM_FILE_OPEN_H_

#include <cstdio>
#include <string>

namespace stellmark {

// fopen() for a UTF-8 |path|; null with errno set on failure.
std::FILE* open_file(const std::string& path, const char* mode);

// Renames |from| to |to|, replacing |to| when it exists, in one step of the
// file system; false with errno set on failure.
bool replace_path(const std::string& from, const std::string& to);

// The platform's text line end: LF, or CR LF on Windows.
extern const char kLineEnd[];

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_FILE_OPEN_H_
