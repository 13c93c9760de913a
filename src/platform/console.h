// The console the program writes its lines to.
#ifndef STELLMARK_PLATFORM_CONSOLE_H_
#define STELLMARK_PLATFORM_CONSOLE_H_

namespace stellmark {

// Makes the console show the program's UTF-8 text (Chinese included). Does
// nothing, and never fails, when output is a pipe or a file.
void prepare_console();

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_CONSOLE_H_
