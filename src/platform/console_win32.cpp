#include "platform/console.h"

#include <windows.h>

namespace stellmark {

void prepare_console() {
  // Only meaningful with a console; with output redirected this is harmless.
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace stellmark
