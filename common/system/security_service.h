#pragma once
// The key service must run before the server takes requests or the converter
// imports a card number: each checks its lock and, when it is not held, starts
// it once.
#include <chrono>
#include <string>

namespace quorlen {

// The key service holds its lock.
bool IsSecurityServiceRunning();

// Starts the key service: through systemd when a unit for it is installed,
// otherwise `program` (the one beside the server's own by default). Gives the
// reason a start that was tried failed with ("VURazodiru: cannot listen on
// ...: Address already in use"), "" when it started or there was nothing to
// start; the check of the lock that follows decides.
std::string StartSecurityService();
std::string StartSecurityService(const std::string& program);

struct TSecurityServiceCheck {
  bool running = false;
  std::string reason;  // why a start failed, when one was tried
};

// The start-up rule: check, start, check, wait `wait`, check.
TSecurityServiceCheck EnsureSecurityService(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

inline constexpr const char* kSecurityServiceMissing =
    "Error!  The Quorlen Security Service was not detected.  The Quorlen Server will now shutdown.";

// The warning of a missing service, with the reason a start failed with
// below it, so the operator can put it right.
std::string SecurityServiceMissingText(const std::string& reason);

}  // namespace quorlen
