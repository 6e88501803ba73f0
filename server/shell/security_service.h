#pragma once
// The key service must run before the server takes requests: the server
// checks its lock and, when it is not held, starts it once.
#include <chrono>
#include <string>

namespace quorlen {

// The key service holds its lock.
bool IsSecurityServiceRunning();

// Starts the key service: through systemd when a unit for it is installed,
// otherwise the program beside the server's own. Failures are ignored; the
// following check of the lock decides.
void StartSecurityService();

// The start-up rule: check, start, check, wait `wait`, check. True when the
// service runs in the end.
bool EnsureSecurityService(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

inline constexpr const char* kSecurityServiceMissing =
    "Error!  The Quorlen Security Service was not detected.  The Quorlen Server will now shutdown.";

}  // namespace quorlen
