// systemd's notification protocol: a datagram of KEY=value lines to the
// socket systemd names in NOTIFY_SOCKET (a path, or @name for the abstract
// namespace). No library is needed.
#ifndef STELLMARK_PLATFORM_SERVICE_MANAGER_H_
#define STELLMARK_PLATFORM_SERVICE_MANAGER_H_

#include <string>

namespace stellmark {

// True when a service manager listens (NOTIFY_SOCKET is set).
bool service_manager_listens();

// Sends |state| ("READY=1", "STATUS=...", "WATCHDOG=1") when a service
// manager listens; otherwise, and on any failure, does nothing: the
// program runs the same without one.
void notify_service_manager(const std::string& state);

// How often the service manager wants WATCHDOG=1, in seconds (WATCHDOG_USEC
// for this process); 0 when it wants none.
double watchdog_interval_seconds();

}  // namespace stellmark

#endif  // STELLMARK_PLATFORM_SERVICE_MANAGER_H_
