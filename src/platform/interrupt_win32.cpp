#include "platform/interrupt.h"
#include "platform/interrupt_win32.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "error.h"
#include "platform/windows_text.h"

namespace stellmark {

namespace {

// The only mutable globals of the program. The console runs the handler on a
// thread of its own; it records Ctrl+C and wakes the main flow's waits.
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
    throw Error("无法安装中断处理：" + system_error_text(GetLastError()));
}

bool interrupt_requested() { return g_interrupted; }

void check_interrupt() {
  if (interrupt_requested()) throw Interrupted();
}

void* interrupt_wake_event() { return g_wake; }

void pause(double seconds) {
  using Clock = std::chrono::steady_clock;
  check_interrupt();
  if (!(seconds > 0)) return;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(std::fmin(seconds, 1e9)));
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    DWORD timeout = static_cast<DWORD>(std::min<long long>(left.count() + 1, 60000));
    if (g_wake) WaitForSingleObject(g_wake, timeout);
    else Sleep(timeout);
    check_interrupt();
  }
}

}  // namespace stellmark
