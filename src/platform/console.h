// The console the program writes its lines to.
#ifndef STELLMARK_PLATFORM_CONSOLE_H_
#define STELLMARK_PLATFORM_CONSOLE_H_

#include <string>

namespace stellmark {

// Makes the console show the program's UTF-8 text (Chinese included). Does
// nothing, and never fails, when output is a pipe or a file.
void prepare_console();

// True when a person is likely to read standard output as it comes: it is a
// terminal, or the journal (systemd names the stream it hands a service in
// JOURNAL_STREAM as device:inode). A pipe or a file is not.
bool output_is_watched();

// Writes |text| to standard output at once and whole (an output that is gone
// loses it silently, as a closed pipe would).
void write_output(const std::string& text);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_CONSOLE_H_
