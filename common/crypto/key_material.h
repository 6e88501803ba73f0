#pragma once
// The key material in force: the default card-data pass phrase (scrambled),
// the keys of the three XOR scramblers and the local servers' pass phrase. The
// built-in values only seed the installation's own file,
// $QUORLEN_ROOT/etc/keys.ini (its owner and the root's group, mode 0640), created with
// them when it is missing; from then on the file decides,
// so an installation can change its keys without a new build. Every program
// of one installation reads the same file, so they agree with each other.
//
// A key that is missing or empty in the file falls back to its built-in value.
// Values are written in double quotes so that blanks at either end survive; a
// value read back loses one pair of enclosing quotes.
#include <string>

namespace quorlen {

// Section of keys.ini that holds the keys; the key names are the functions' names.
inline constexpr const char* KeyMaterialSection = "Keys";

// 88 hexadecimal digits: the default pass phrase as ScrambleHex writes it.
std::string DefaultKeyScrambled();
// Key of TQVEncrypt::ScrambleHex / UnscrambleHex.
std::string ScrambleHexKey();
// Key of TQVEncrypt::ScrambleRecordHex / UnscrambleRecordHex.
std::string RecordScrambleKey();
// Key of the users' old record coding.
std::string UserScrambleKey();
// The local servers' stored pass phrase (44 printable characters).
std::string LocalServerPassPhrase();
// The access value (PAS) of the gift-card processor's query interface.
std::string GiftWebAccessValue();
// The access value of the terminal's request-file log view, scrambled
// (TQVEncrypt::ScrambleHex); unscrambled only for each comparison.
std::string RequestFileLogAccessScrambled();

// Path of the file the values come from.
std::string KeyMaterialFilePath();

}  // namespace quorlen
