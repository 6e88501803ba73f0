#pragma once
// The stored Manager of an installation whose user security is on: enabled
// and holding the server's Setup right, so that the setup may save with
// security on (it refuses when no one could reach Setup again).
#include <string>

#include "common/users/security.h"

namespace quorlen::testing {

inline std::string ManagerWithSetupRight() {
  TSecurity manager;
  manager.SetUser("Manager");
  manager.EnableUser = true;
  manager.ServerSetup = true;
  return manager.SecurityString();
}

// "[SECURITY]" with that Manager, as "DezOri.INI" holds it.
inline std::string SecuritySectionWithManager() {
  return "[SECURITY]\r\nUSER1=" + ManagerWithSetupRight() + "\r\n";
}

}  // namespace quorlen::testing
