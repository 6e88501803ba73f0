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

// Who answers on the key service's port when this root's service does not
// hold its lock: nobody, a service of this system root (used as it is), a
// service of another root (named by its process id and root), or a program
// that does not say.
// A process of a user who is not this installation's (Foreign, named in
// `distrust`) is not even asked.
struct TKeyServicePeer {
  enum class TKind { None, ThisRoot, OtherRoot, Unknown, Foreign } kind = TKind::None;
  std::string processId;
  std::string root;
  std::string distrust;
};
TKeyServicePeer FindKeyServicePeer();

// Why no service of this root can start while `peer` holds the port.
std::string KeyServicePeerReason(const TKeyServicePeer& peer);

struct TSecurityServiceCheck {
  bool running = false;
  std::string reason;  // why a start failed, when one was tried
};

// The start-up rule: check, start, check, wait `wait`, check. A service that
// already answers on the port is never fought: one of this root counts as
// running, one of another root (or an unknown program) is the reason; a
// process of another user on the port is never taken for the service, even
// while the service's lock is held, and is named in the reason and the log.
TSecurityServiceCheck EnsureSecurityService(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

inline constexpr const char* kSecurityServiceMissing =
    "Error!  The Quorlen Security Service was not detected.  The Quorlen Server will now shutdown.";

// The warning of a missing service, with the reason a start failed with
// below it, so the operator can put it right.
std::string SecurityServiceMissingText(const std::string& reason);

}  // namespace quorlen
