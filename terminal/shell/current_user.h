#pragma once
// Who is logged in at this terminal, as one process-wide state: nobody, one
// of the six listed users, everyone with full rights (user security off), or
// the temporary one-day user. The report, settlement and look-up windows read
// the rights they apply through CurrentUserRights and never index a record by
// themselves, so the temporary user can never reach a seventh record.
#include "common/users/security.h"

namespace quorlen {

class TVSKKDRini;

enum class TCurrentUserKind { None, Listed, SecurityOff, Temporary };

TCurrentUserKind CurrentUserKind();
// The listed user's position 1..6. It is 1 at start and stays as it was when
// a log-in is cancelled, security is off or the temporary user logs in.
int CurrentUserNumber();

// Start-up: nobody logged in, record 1 current.
void ResetCurrentUser();
void SetCurrentUserListed(int number);  // 1..6; anything else is ignored
void SetCurrentUserSecurityOff();
void SetCurrentUserTemporary();
// A cancelled log-in: nobody, the number kept.
void SetCurrentUserNone();

// The rights the screens apply: the record of CurrentUserNumber, except for
// the temporary user, who has every right (all merchants included) but never
// sees full card numbers, and for everyone while user security is off, who
// may choose among all merchants but sees card numbers masked, as the screens
// treat security off. The installation's user-security switch is taken from
// the first record in both cases, as everywhere else.
TSecurity CurrentUserRights(const TVSKKDRini& settings);
// The same from the settings as they are on disk now.
TSecurity CurrentUserRights();

}  // namespace quorlen
