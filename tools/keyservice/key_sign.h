#pragma once
// The sign, beside the database, of the key the installation's card data is
// under. The key's folder can be lost or put back apart from the database (a
// backup restored without it, or from before the last key change, the data
// brought to a new machine, a folder moved by hand): a service that then
// holds no key, or another one, must not let the programs take it and store
// new rows beside rows under the card data's key. The service leaves the
// check of the key it hands out beside the database, and before it hands a
// key out looks at that check (and, without one of its own, at the card
// numbers stored): a key that does not open it is not handed out, and the
// check is never written over but by a key change.
#include <string>

namespace quorlen {

// The database's path with ".keycheck" after it.
std::string KeySignPath();

// Leaves the check of the key held (encrypted as it travels) beside the
// database, the service's own file (0600), where the database's folder is
// there already (the service makes no folder of the installation's: Later,
// to be tried again). Failed: `problem` says why. Written over only by a key
// change's store: any other caller asks KeyVerdict first.
enum class TKeySign { Left, Later, Failed };
TKeySign LeaveKeySign(const std::string& encryptedKey, std::string& problem);

// Whether a key may be handed out: the key held (encrypted as it travels),
// or with "" the built-in key of a service that holds none.
//   Handed  the database's check opens under it, or there is none of the
//           service's own and one of the newest card numbers stored reads
//           under it (or none is stored); for the built-in key, most of them;
//   Lost    no key is held, but the card data is under one that was set;
//   Other   the key held is not the card data's;
//   Busy    the database cannot be read now to tell (after a short wait):
//           nothing is handed out, and the programs ask again.
// `reason` says what is so, and for Lost and Other what to restore.
struct TKeyVerdict {
  enum class TKind { Handed, Lost, Other, Busy };
  TKind kind = TKind::Handed;
  std::string reason;
};
TKeyVerdict KeyVerdict(const std::string& encryptedKey);

}  // namespace quorlen
