// For the other Windows platform files: the event that Ctrl+C signals.
#ifndef STELLMARK_PLATFORM_INTERRUPT_WIN32_H_
#define STELLMARK_PLATFORM_INTERRUPT_WIN32_H_

namespace stellmark {

// A HANDLE; null until install_interrupt_handler() has run.
void* interrupt_wake_event();

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_INTERRUPT_WIN32_H_
