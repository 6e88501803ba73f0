#pragma once
// The users' rights as the setup's Security page shows them and as its audit
// entries name them, and the security step of the setup's save, without
// widgets.
#include <string>
#include <vector>

#include "common/users/security.h"

namespace quorlen {

// The two check lists of the page.
enum class TRightsList { Server, StandAlone };

struct TSecurityRight {
  TRightsList list;
  const char* caption;  // the item of its list
  bool TSecurity::*member;
};

// Every right, each list's items in the order the list shows them.
const std::vector<TSecurityRight>& SecurityRights();

// The right the stand-alone "All" leaves as it is.
inline constexpr const char* kShowFullCCNumbersItem = "Display full CC# in TWL Item Detail rpt";

// "The following security settings are enabled for <User>:\n..." with a line
// per right the user has.
std::string SecurityChangeText(const TSecurity& user);

// The audit step of the setup's save: the full-card-number warnings and
// entries, the state entries by the remembered states (which follow), and one
// entry per changed user, whose two change flags are then cleared.
void AuditSecuritySave(TUserList& users, bool& fullCardNumberSaved, bool& securityEnabledSaved);

// Security turned on where it was off: a Manager who holds no right at all
// gets every right but the full card numbers, so that turning security on
// never leaves the store without a user who can reach Setup. True when it
// granted them.
bool GrantManagerFirstRights(TUserList& users);

// Whether some user who can log in holds the server's Setup right: without
// one, security on would lock everyone out.
bool SetupRightHeld(const TUserList& users);

inline constexpr const char* kNoSetupRight =
    "User security cannot be enabled while no enabled user has the \"Setup\" right of the Quorlen Server "
    "Security list.  Without it no one could open Setup again.  Give the Manager (or another enabled user) the "
    "\"Setup\" right, or turn user security off.";

inline constexpr const char* kSecurityCaption = "Quorlen Server Setup";

}  // namespace quorlen
