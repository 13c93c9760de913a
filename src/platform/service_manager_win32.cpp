#include "platform/service_manager.h"

namespace stellmark {

// Windows has no such protocol: the task scheduler only sees the exit status.
bool service_manager_listens() { return false; }
void notify_service_manager(const std::string&) {}
double watchdog_interval_seconds() { return 0; }

}  // namespace stellmark
