#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace stellmark {

void prepare_console() {
  // Only meaningful with a console; with output redirected this is harmless.
  SetConsoleOutputCP(CP_UTF8);
}

bool output_is_watched() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Through stdio, whose text mode turns each LF into CR LF.
void write_output(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace stellmark
