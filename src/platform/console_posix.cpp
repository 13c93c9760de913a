#include "platform/console.h"

namespace stellmark {

// Terminals here take UTF-8 as it comes.
void prepare_console() {}

}  // namespace stellmark
