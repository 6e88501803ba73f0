#pragma once
// The switches of QorlnSrvDefaults, the program that prepares a store's
// installation below the system root: which processors it reaches and how.
// One table holds every switch with its value and help text; the usage text
// is drawn from it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/installation/default_installation.h"

namespace quorlen {

struct TDefaultInstallRequest {
  // The installation a fresh root gets; the port and the merchant's values
  // given as switches (`given`) also change an installation that exists.
  TDefaultInstallation installation;
  TInstallationChanges given;
  std::optional<bool> training;  // the headless server's unit in training mode
  bool serverOptionsWritten = false;  // written already, by root before the run became the root's owner
  TDefaultFirstProcessor firstProcessor;  // a device, a host, or neither
  TDefaultEFSNet efsnet;                  // a service location, or none
  std::string giftWebUrl;
  std::string caBundle;  // for every HTTPS or TLS endpoint given; empty: the system's
  bool force = false;
};

// Reads the switches (without the program's name). False with `error` set
// when a switch is unknown or lacks its value, a value is out of range or
// holds a control character, or the switches do not go together.
[[nodiscard]] bool ParseDefaultInstallSwitches(const std::vector<std::string>& args, TDefaultInstallRequest& request,
                                               std::string& error);

// The usage text: the synopsis and one line or more per switch.
std::string DefaultInstallUsage(const std::string& program);

// Run by root on a system root that belongs to another user (the service's,
// as the package makes it), the rest of the run is made as that user and
// their groups, so every file and folder it writes is theirs. "" when that is
// done or not needed; else why it could not be, for the run to stop on.
std::string BecomeRootOwner();

// Writes the installation (unless one exists and `force` is off) and the
// processors the request names; each step is told to `say` as one line.
// Raises EQuorlenError when a file cannot be written.
void ApplyDefaultInstallRequest(const TDefaultInstallRequest& request,
                                const std::function<void(const std::string&)>& say);

}  // namespace quorlen
