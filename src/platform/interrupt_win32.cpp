#include "platform/interrupt.h"
#include "platform/interrupt_wait.h"

#include <windows.h>

#include <atomic>

#include "error.h"
#include "messages.h"
#include "platform/windows_text.h"

namespace stellmark {

namespace {

// The interrupt flag and its wake-up event: with the time of the last
// geocoding request (nominatim.cpp), the program's only mutable globals. The
// console runs the handler on a thread of its own; it records Ctrl+C and
// wakes the main flow's waits.
std::atomic<bool> g_interrupted{false};
HANDLE g_wake = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;  // Ctrl+Break, closing: the default
  g_interrupted = true;
  if (g_wake) SetEvent(g_wake);
  return TRUE;
}

}  // namespace

void install_interrupt_handler() {
  g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_wake || !SetConsoleCtrlHandler(on_console_event, TRUE))
    throw Error(
        message(Msg::kInterruptHandlerFailed, {{"error", system_error_text(GetLastError())}}));
}

bool interrupt_requested() { return g_interrupted; }

void wait_for_interrupt(int milliseconds) {
  if (g_wake)
    WaitForSingleObject(g_wake, static_cast<DWORD>(milliseconds));
  else
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace stellmark
