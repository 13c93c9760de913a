#include "platform/interrupt.h"

#include "error.h"

namespace stellmark {

void check_interrupt() {
  if (interrupt_requested()) throw Interrupted();
}

}  // namespace stellmark
