#pragma once
// The sign, beside the database, that the installation's card data is under
// a key of its own. The key's folder can be lost apart from the database (a
// backup restored without it, the data brought to a new machine, a folder
// moved by hand): a service that then finds no key must not let the programs
// take the built-in key and store new rows beside rows under the lost one.
// While it holds a key the service leaves that key's check beside the
// database; holding none, it looks at that check and at the card numbers
// stored, and where either is under another key it says the key is lost.
#include <string>

namespace quorlen {

// The database's path with ".keycheck" after it.
std::string KeySignPath();

// Leaves the check of the key held (encrypted as it travels) beside the
// database, the service's own file (0600), where the database's folder is
// there already (the service makes no folder of the installation's: Later,
// to be tried again). Failed: `problem` says why.
enum class TKeySign { Left, Later, Failed };
TKeySign LeaveKeySign(const std::string& encryptedKey, std::string& problem);

// Why the built-in key must not be taken though the service holds no key:
// the check beside the database is of another key, or the card numbers
// stored do not read under it; the reason names what to restore. "" when
// the built-in key is the installation's (a new installation, or one whose
// key was never set).
std::string BuiltInKeyRefusal();

}  // namespace quorlen
