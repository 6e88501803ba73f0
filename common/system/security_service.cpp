#include "common/system/security_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/system/system_helpers.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/event_log.h"
#include "platform/access_check.h"
#include "platform/user_name.h"
#include "platform/ascii_text.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

const std::string kUnit = std::string(KeyServiceProgramName) + ".service";
constexpr std::chrono::milliseconds kStartLimit{10000};
// A key service answers at once; whoever holds the port without answering is
// not waited for long.
constexpr std::chrono::milliseconds kProbeLimit{2000};

struct UnitPlace {
  bool user;           // a unit of the user's own service manager
  std::string folder;  // where such a unit file lies
};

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

const char* Systemctl() {
  for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}

// Said in the trace and in the event log of the program (the server's, or
// "Quorlen Server" for its tools), whatever the window shows.
void LogDistrust(const std::string& text) {
  TransactLog(true, 0, "ERROR: " + text);
  const TEventSource source(SysEventLog() != nullptr ? SysEventLog()->SourceName() : std::string("Quorlen Server"));
  (void)source.Report(TEventType::Error, 0, 0, {text});
}

// Who may start this root's key service: root, or the user the root belongs
// to (a root prepared for one user). On the system's root (the package's,
// the service user's) its unit runs the service; a member of the root's group
// never starts one, which would run as the member, outlive the member's
// program and keep the unit's service off its port.
std::string StartRefusal() {
  struct stat root {};
  if (::geteuid() == 0 || ::stat(QuorlenRoot().c_str(), &root) != 0 || root.st_uid == ::geteuid()) return {};
  return "The " + std::string(KeyServiceProgramName) + " key service of " + QuorlenRoot() +
         " is not running; it is started only as its owner " + UserNameOf(root.st_uid) + " (" + kUnit +
         "), not by " + ProcessUserName() + ".";
}

}  // namespace

TKeyServicePeer FindKeyServicePeer() {
  TKeyServicePeer peer;
  std::string reply;
  bool connected = false;
  const bool answered = KeyServiceExchange(KeyServiceRequest(ServiceInfoCommand), reply, kProbeLimit, &connected);
  if (!connected) return peer;
  if (!answered && !KeyServiceDistrust().empty()) {
    peer.kind = TKeyServicePeer::TKind::Foreign;
    peer.distrust = KeyServiceDistrust();
    return peer;
  }
  if (!answered || reply.find('|') == std::string::npos) {
    peer.kind = TKeyServicePeer::TKind::Unknown;
    return peer;
  }
  peer.processId = reply.substr(0, reply.find('|'));
  peer.root = reply.substr(reply.find('|') + 1);
  peer.kind = SameFolder(peer.root, QuorlenRoot()) ? TKeyServicePeer::TKind::ThisRoot
                                                   : TKeyServicePeer::TKind::OtherRoot;
  return peer;
}

std::string KeyServicePeerReason(const TKeyServicePeer& peer) {
  const std::string where = std::string(KeyServiceAddress) + ":" + std::to_string(KeyServicePort());
  switch (peer.kind) {
    case TKeyServicePeer::TKind::OtherRoot:
      return std::string(KeyServiceProgramName) + " process " + peer.processId + " of the system root " + peer.root +
             " answers on " + where + "; this system root is " + QuorlenRoot() +
             ".  Stop that service, or give one of the two roots another port (" + KeyServicePortVariable + ").";
    case TKeyServicePeer::TKind::Foreign:
      return "The " + std::string(KeyServiceProgramName) + " key service is not trusted: " + peer.distrust +
             ".  Stop that process and start this installation's service.";
    case TKeyServicePeer::TKind::Unknown:
      return "Another program answers on " + where + ", the port of the " + KeyServiceProgramName +
             " key service.  Stop it, or give this system root another port (" + KeyServicePortVariable + ").";
    default:
      return {};
  }
}

bool IsSecurityServiceRunning() { return TNamedLock::IsHeld(KeyServiceLockName); }

std::string StartSecurityService() {
  try {
    return StartSecurityService(ProgramPath(KeyServiceProgramName));
  } catch (...) {
    return {};
  }
}

std::string StartSecurityService(const std::string& program) {
  try {
    std::vector<std::string> argv;
    if (const char* systemctl = Systemctl()) {
      for (const UnitPlace& place : UnitPlaces()) {
        if (!FileExists(JoinPath(place.folder, kUnit))) continue;
        argv = {systemctl};
        if (place.user) argv.push_back("--user");
        argv.insert(argv.end(), {"start", kUnit});
        break;
      }
    }
    if (argv.empty()) {
      if (::access(program.c_str(), X_OK) != 0) return {};
      // "--daemon" returns once the service listens, or says why it could not.
      argv = {program, "--daemon"};
    }
    const TCapturedRun run = RunCaptured(argv, "", kStartLimit);
    if (run.started && run.exitCode == 0) return {};
    if (!run.started) return std::string(KeyServiceProgramName) + ": " + argv[0] + " could not be started";
    if (run.timedOut) {
      return std::string(KeyServiceProgramName) + ": no answer from " + argv[0] + " within " +
             std::to_string(kStartLimit.count() / 1000) + " s";
    }
    // The service prints its reason prefixed with its name; systemctl's
    // message names the unit.
    const std::string said = Trim(run.err.empty() ? run.out : run.err);
    if (!said.empty()) return said;
    return std::string(KeyServiceProgramName) + ": ended with status " + std::to_string(run.exitCode);
  } catch (...) {
    return {};
  }
}

TSecurityServiceCheck EnsureSecurityService(std::chrono::milliseconds wait) {
  TSecurityServiceCheck check;
  const TKeyServicePeer peer = FindKeyServicePeer();
  if (peer.kind == TKeyServicePeer::TKind::Foreign) {
    check.reason = KeyServicePeerReason(peer);
    LogDistrust(check.reason);
    return check;
  }
  check.running = IsSecurityServiceRunning();
  if (check.running) return check;
  if (peer.kind == TKeyServicePeer::TKind::ThisRoot) {
    check.running = true;
    return check;
  }
  if (peer.kind != TKeyServicePeer::TKind::None) {
    check.reason = KeyServicePeerReason(peer);
    return check;
  }
  check.reason = StartRefusal();
  if (!check.reason.empty()) return check;
  check.reason = StartSecurityService();
  check.running = IsSecurityServiceRunning();
  if (check.running) return check;
  std::this_thread::sleep_for(wait);
  check.running = IsSecurityServiceRunning();
  return check;
}

std::string SecurityServiceMissingText(const std::string& reason) {
  if (reason.empty()) return kSecurityServiceMissing;
  return std::string(kSecurityServiceMissing) + "\n\n" + reason;
}

}  // namespace quorlen
