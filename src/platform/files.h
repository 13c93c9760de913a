// Reading the settings file whole, and appending lines to the log file, which
// other programs may read meanwhile. Paths are UTF-8.
#ifndef STELLMARK_PLATFORM_FILES_H_
#define STELLMARK_PLATFORM_FILES_H_

#include <string>

#include "messages.h"

namespace stellmark {

// The bytes of the file at |path|. Throws Error naming the path and what the
// platform says went wrong (missing, no permission, a directory, ...).
std::string read_file(const std::string& path);

// Opens |path| (UTF-8; relative to the working directory) for appending,
// creating it when missing, writes |line| followed by the platform's line end
// with every LF inside it written as that line end too, and closes it again.
// Throws Error with the platform's description of what failed.
void append_line(const std::string& path, const std::string& line);

// Replaces the file at |path| with |content| whole: written to PATH.new, then
// renamed over PATH, so that a reader never sees half a file. Throws Error
// naming the path and the system's reason.
void replace_file(const std::string& path, const std::string& content);

// |path| with every link resolved, as an absolute path; |path| unchanged when
// that cannot be done (it does not exist, say).
std::string resolved_path(const std::string& path);

// The process's working directory, absolute; empty when it cannot be told.
std::string working_directory();

// Whether the user running the program may create and write files in the
// folder |folder|. Asks the system; writes nothing.
bool folder_writable(const std::string& folder);

// Whether |path| names a folder.
bool is_folder(const std::string& path);

// Whether every user of the system may read the file at |path|: its mode
// lets others read it (Linux), or its access list lets Everyone, Users or
// Authenticated Users read it (Windows). False where that cannot be told.
bool readable_by_everyone(const std::string& path);

// What the operator does about a private file every user may read, on this
// system ({path}).
extern const Msg kReadableByEveryoneAdvice;

// Whether |path| is absolute: from the root ("/", "\\") or a drive ("C:").
bool is_absolute_path(const std::string& path);

// The folder of the file at |path|: all before its last separator (the
// root itself for a file in it); empty when it has none.
std::string folder_of(const std::string& path);

// The platform's separator between folders ('/' or '\\').
extern const char kPathSeparator;

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_FILES_H_
