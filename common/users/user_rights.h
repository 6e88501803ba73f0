#pragma once
// Whether a person who typed a user name and a password may use one right.
// Rights are numbered as the server's commands ask for them:
//   0 ServerOfflineProcessing   1 ServerProcessOfflineFiles   2 ServerSetup
//   3 Reports                   4 Settlement                  5 Setup
//   6 TransactionLookup         7 TransPurchase               8 TransReturn
//   9 TransForce               10 TransVoid                  11 (no user has it)
//  12 TransCheck               13 CheckForUpdates            14 Processor
//  15 AllMIDs                  16 ServerPurge                17 ServerEncKey
#include <string>

namespace quorlen {

class TSecurity;

inline constexpr int RightCount = 18;

// The flag that index `right` names; nullptr for an index no user can hold.
bool TSecurity::*UserRightFlag(int right);

// Reads the users afresh. With user security off (the Manager's switch)
// everything is granted. Otherwise the first of the six users whose name and
// password match (without regard to case) decides: nothing while it is not
// enabled, else its flag of the right. Today's temporary user, while the
// installation allows it, gets every right; each such use is audited.
bool CheckUserRight(const std::string& userName, const std::string& password, int right);

}  // namespace quorlen
