/*
 * Gets the key service running and judges success by the lock it holds, not by the result of a
 * start command. EnsureSecurityService looks at the lock, lets StartSecurityService try a systemd
 * unit or else the program itself, and looks again.
 */
#include "server/shell/security_service.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "common/encryption_key.h"
#include "common/system_helpers.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

const std::string kUnit = std::string(KeyServiceProgramName) + ".service";

struct UnitPlace {
  bool user;           // a unit of the user's own service manager
  std::string folder;  // where such a unit file lies
};

// Root gets the system folders, another user only the folder of their own units. An empty
// XDG_CONFIG_HOME counts as unset; without HOME as well the list stays empty and the program is
// started directly.
std::vector<UnitPlace> UnitPlaces() {
  std::vector<UnitPlace> places;
  if (::geteuid() == 0) {
    for (const char* folder : {"/etc/systemd/system", "/lib/systemd/system", "/usr/lib/systemd/system"}) {
      places.push_back({false, folder});
    }
  } else {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && *config != '\0') places.push_back({true, JoinPath(config, "systemd/user")});
    else if (home != nullptr) places.push_back({true, JoinPath(home, ".config/systemd/user")});
  }
  return places;
}

// Null when neither path can be executed, which also leads to the direct start.
const char* Systemctl() {
  for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

}  // namespace

bool IsSecurityServiceRunning() { return TNamedLock::IsHeld(KeyServiceLockName); }

void StartSecurityService() {
  try {
    if (const char* systemctl = Systemctl()) {
      for (const UnitPlace& place : UnitPlaces()) {
        if (!FileExists(JoinPath(place.folder, kUnit))) continue;
        std::vector<std::string> argv = {systemctl};
        if (place.user) argv.push_back("--user");
        argv.insert(argv.end(), {"start", kUnit});
        RunCaptured(argv, "", std::chrono::seconds(10));
        // The first unit found settles the matter: even if systemctl fails, the program is not
        // started directly as well.
        return;
      }
    }
    const std::string program = ProgramPath(KeyServiceProgramName);
    if (::access(program.c_str(), X_OK) != 0) return;
    // "--daemon" returns once the service listens, so the check that follows
    // sees it.
    RunCaptured({program, "--daemon"}, "", std::chrono::seconds(10));
  } catch (...) {
  }
}

// The wait is spent in full and only once: with the default, a service that takes its lock after
// 300 ms still costs the whole second.
bool EnsureSecurityService(std::chrono::milliseconds wait) {
  if (IsSecurityServiceRunning()) return true;
  StartSecurityService();
  if (IsSecurityServiceRunning()) return true;
  std::this_thread::sleep_for(wait);
  return IsSecurityServiceRunning();
}

}  // namespace quorlen
