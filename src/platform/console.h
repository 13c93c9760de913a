// The console the program writes its lines to.
#ifndef STELLMARK_PLATFORM_CONSOLE_H_
#define STELLMARK_PLATFORM_CONSOLE_H_

#include <string>

namespace stellmark {

// Makes the console show the program's UTF-8 text (Chinese included). Does
// nothing, and never fails, when output is a pipe or a file.
void prepare_console();

// Writes |text| to standard output at once and whole (an output that is gone
// loses it silently, as a closed pipe would).
void write_output(const std::string& text);

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_CONSOLE_H_
