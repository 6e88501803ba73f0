/*
 * Turns a user's name, password and rights into a security string and back, and moves users
 * between the merchant settings and their list. Writing goes from the fields through PlainText,
 * which lays them out at fixed positions and appends a checksum, to the cipher or the older XOR
 * coding. Reading runs the other way, and ReadPlainText uses the fields only when the checksum
 * agrees. The slot functions at the end work on strings held in the settings object;
 * ValidateAndConvert works directly on the settings file.
 */
#include "common/users/security.h"

#include <array>
#include <cctype>
#include <string_view>

#include "common/crypto/key_material.h"
#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/users/temporary_login.h"
#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Layout of the plain security string (positions from 1).
constexpr int kUserCodePos = 3;
// The text fields follow one another without gaps: name length at 5 and 6, name at 7 to 21,
// password length at 22 and 23, password at 24 to 38, then the switches from 39. Moving or
// widening one shifts the rest and makes stored strings unreadable.
constexpr int kNameLengthPos = 5;
constexpr int kNamePos = 7;
constexpr int kPasswordLengthPos = 22;
constexpr int kPasswordPos = 24;
constexpr int kTextFieldLength = 15;
constexpr int kEnableAllPos = 39;
// The number of places the checksum covers, and so also the zero-based index at which its text
// starts.
constexpr int kLayoutLength = 94;        // the checksum follows from 95
constexpr int kLayoutLengthOlder = 79;   // the older format: checksum from 80
// Positions 78 and 79, the purge and encryption-key rights, lie beyond it and are written as "0"
// in the older format.
constexpr int kLastFlagPosOlder = 77;    // the older format writes "0" after it

// Fixed start value of the checksum; every program of the system uses it.
constexpr uint32_t kChecksumStart = 0x1D4F2A93u;

// Ties a place in the layout to a member, so that writing, reading and GrantEveryRight share one
// table. A new right needs a row with an unused position no higher than 94, or it would run into
// the checksum.
struct FlagPosition {
  int position;
  bool TSecurity::*flag;
};

// Every stored flag but EnableAllUserSecurity (position 39), which reads
// differently. Positions not listed hold "0".
constexpr auto kFlagPositions = std::to_array<FlagPosition>({
    {40, &TSecurity::EnableUser},
    {41, &TSecurity::ServerOfflineProcessing},
    {42, &TSecurity::ServerProcessOfflineFiles},
    {43, &TSecurity::ServerSetup},
    {44, &TSecurity::Reports},
    {45, &TSecurity::Settlement},
    {46, &TSecurity::Setup},
    {47, &TSecurity::TransactionLookup},
    {48, &TSecurity::TransPurchase},
    {49, &TSecurity::TransReturn},
    {50, &TSecurity::TransForce},
    {51, &TSecurity::TransVoid},
    {52, &TSecurity::TransCheck},
    {53, &TSecurity::TransDebitPurchase},
    {54, &TSecurity::TransDebitReturn},
    {55, &TSecurity::TransPreAuth},
    {56, &TSecurity::TransAdjustment},
    {62, &TSecurity::TransGiftIssue},
    {63, &TSecurity::TransGiftActivate},
    {64, &TSecurity::TransGiftPurchase},
    {65, &TSecurity::TransGiftBalance},
    {66, &TSecurity::TransGiftVoid},
    {67, &TSecurity::TransGiftReturn},
    {68, &TSecurity::TransGiftMultiIssue},
    {69, &TSecurity::TransGiftCombineAccounts},
    {70, &TSecurity::TransGiftAdjustment},
    {72, &TSecurity::TransGiftReplaceAccount},
    {73, &TSecurity::TransGiftMultiIssueValue},
    {74, &TSecurity::Processor},
    {75, &TSecurity::CheckForUpdates},
    {76, &TSecurity::ShowFullCCNumbers},
    {77, &TSecurity::AllMIDs},
    {78, &TSecurity::ServerPurge},
    {79, &TSecurity::ServerEncKey},
});

const char* Flag(bool value) { return value ? "1" : "0"; }

// Takes positions from 1. A place outside the text reads as "0", which means an unset flag.
char CharAt(const std::string& text, int position) {
  return position >= 1 && position <= static_cast<int>(text.size()) ? text[position - 1] : '0';
}

// Reads `length` bytes, so the text must be at least that long. The sum is written as a signed
// decimal: 0xFFFFFFFF becomes "-1", not "4294967295". Changing the sign handling would make stored
// strings fail their check.
std::string ChecksumText(const std::string& text, int length) {
  const uint32_t sum = TSecurity::Checksum(text.data(), static_cast<size_t>(length));
  return std::to_string(static_cast<int32_t>(sum));
}

// The stored length of a name or password; the checksum has already vouched
// for the text, so only a value the layout cannot hold is refused.
int StoredLength(const std::string& text, int position) {
  // A length of "07" gives 7 and "99" is held to 15, while a text that is not a number gives 0 and
  // so an empty field.
  int32_t length = 0;
  if (!TryTextToInt(SubText(text, position, 2), length)) return 0;
  if (length < 0) return 0;
  return length > kTextFieldLength ? kTextFieldLength : static_cast<int>(length);
}

// The string is the only place the names live, so a text too long for its 15
// places is cut rather than overflowing into the next field.
std::string FieldValue(const std::string& text) { return text.substr(0, kTextFieldLength); }

}  // namespace

uint32_t TSecurity::Checksum(const char* bytes, std::size_t length) {
  uint32_t crc = kChecksumStart;
  for (std::size_t i = 0; i < length; ++i) {
    // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // change the upper bits of the sum as well.
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

void TSecurity::SetUser(const std::string& value) {
  const std::string upper = UpperCase(value);
  if (upper == "MANAGER") {
    user_ = "Manager";
  } else if (upper.size() >= 4 && upper.compare(0, 4, "USER") == 0) {
    // Only the slots' own digits count; "User 6" or "User1" name no slot.
    if (value.size() >= 6 && value[5] >= '0' && value[5] <= '5') {
      // Built anew rather than copied, so "USER 3" and "user 3" both become "User 3".
      user_ = std::string("User ") + value[5];
    } else {
      user_ = "User 1";
    }
  }
}

std::string TSecurity::PlainText(bool olderFormat) const {
  std::string userCode = "C1";
  const std::string upper = UpperCase(user_);
  if (upper == "MANAGER") {
    userCode = "M1";
  } else if (upper.size() >= 4 && upper.compare(0, 4, "USER") == 0) {
    userCode = std::string("C") + (user_.size() >= 6 ? user_[5] : '0');
  }
  // Cut before the length is taken, so the stored length never exceeds 15 and agrees with the
  // characters in the field.
  const std::string name = FieldValue(UserName);
  const std::string password = FieldValue(Password);

  std::string text;
  text = SetFixedField(text, kUserCodePos, 2, userCode);
  text = SetFixedField(text, 1, 2, "01");
  // "BOB" is stored as "03" followed by "BOB" and twelve zeros. The length is needed because the
  // padding is "0" too, and a name or password may itself end in zeros.
  text = SetFixedField(text, kNameLengthPos, 2, PadLeft(std::to_string(name.size()), '0', 2));
  text = SetFixedField(text, kNamePos, kTextFieldLength, PadRight(name, '0', kTextFieldLength));
  text = SetFixedField(text, kPasswordLengthPos, 2,
                       PadLeft(std::to_string(password.size()), '0', 2));
  text = SetFixedField(text, kPasswordPos, kTextFieldLength,
                       PadRight(password, '0', kTextFieldLength));
  text = SetFixedField(text, kEnableAllPos, 1, Flag(EnableAllUserSecurity));
  for (const FlagPosition& f : kFlagPositions) {
    const bool value = olderFormat && f.position > kLastFlagPosOlder ? false : this->*f.flag;
    text = SetFixedField(text, f.position, 1, Flag(value));
  }
  const int length = olderFormat ? kLayoutLengthOlder : kLayoutLength;
  // Fill the unused places up to the checksum with "0".
  text = SetFixedField(text, length, 1, "0");
  // The checksum comes last because it covers all the places before it; its own text has no fixed
  // width.
  return text + ChecksumText(text, length);
}

void TSecurity::ReadPlainText(const std::string& plain, bool olderFormat) {
  const int length = olderFormat ? kLayoutLengthOlder : kLayoutLength;
  std::string text = plain;
  // The size test must come first, since ChecksumText reads `length` bytes. The whole rest of the
  // text is compared, so characters added after the checksum also make the entry invalid.
  const bool valid = static_cast<int>(text.size()) > length &&
                     text.substr(static_cast<size_t>(length)) == ChecksumText(text, length);
  if (valid) {
    const char code = CharAt(text, kUserCodePos);
    if (code == 'M') {
      user_ = "Manager";
    } else if (code == 'U') {
      user_ = std::string("User ") + CharAt(text, kUserCodePos + 1);
    }
    UserName = SubText(text, kNamePos, StoredLength(text, kNameLengthPos));
    Password = SubText(text, kPasswordPos, StoredLength(text, kPasswordLengthPos));
    // Any digit but 0 switches security on, and so does a character that is no digit. The other
    // flags go the opposite way: only 1 to 9 set them, and anything else leaves them off.
    int32_t enableAll = 1;
    if (!TryTextToInt(std::string(1, CharAt(text, kEnableAllPos)), enableAll)) enableAll = 1;
    EnableAllUserSecurity = enableAll != 0;
  } else {
    // EnableAllUserSecurity is left alone here. A fresh object has it on, so a damaged entry does
    // not by itself turn security off.
    user_ = "User 1";
    UserName = NoUserText;
    Password = NoUserText;
    // A text of zeros lets the loop below clear the flags, so a failed entry cannot keep rights
    // from an earlier read into the same object.
    text = std::string(static_cast<size_t>(length), '0');
  }
  for (const FlagPosition& f : kFlagPositions) {
    const char c = CharAt(text, f.position);
    this->*f.flag = c >= '1' && c <= '9';
  }
}

std::string TSecurity::SecurityString() const {
  TQVEncrypt cipher(DefaultKeyScrambled());
  return cipher.EncryptString(PlainText(false));
}

void TSecurity::GrantEveryRight() {
  for (const FlagPosition& entry : kFlagPositions) this->*entry.flag = true;
}

void TSecurity::SetSecurityString(const std::string& value) {
  TQVEncrypt cipher(DefaultKeyScrambled());
  std::string plain;
  // A failed decryption may leave something in `plain`. Emptying it sends the entry down the same
  // path as one with a wrong checksum.
  if (!cipher.TryDecryptString(value, plain)) plain.clear();
  ReadPlainText(plain, false);
}

std::string TSecurity::SecurityString_v1() const {
  return XorEncodeToHex(PlainText(true), UserScrambleKey());
}

void TSecurity::SetSecurityString_v1(const std::string& value) {
  // Decoding is not checked here; a damaged text is caught by the checksum test in ReadPlainText.
  ReadPlainText(XorDecodeFromHex(value, UserScrambleKey()), true);
}

void TSecurity::ValidateAndConvert() {
  const std::string path = MapPath(TwlIniPath);
  TMemIniFile ini(path);
  // An empty "U1" also marks a file already converted: the loop deletes the older keys as it goes,
  // so a second call stops here.
  if (ini.ReadString("SECURITY", "U1", "").empty()) return;
  TSecurity user;
  for (int n = 1; n <= 6; ++n) {
    const std::string older = "U" + std::to_string(n);
    // An older entry that fails its check is not skipped; it is written back in the current format
    // as "(No USER)" without rights.
    user.SetSecurityString_v1(ini.ReadString("SECURITY", older, ""));
    ini.WriteString("SECURITY", "USER" + std::to_string(n), user.SecurityString());
    ini.DeleteKey("SECURITY", older);
  }
  if (!ini.UpdateFile()) throw EQuorlenError("Unable to write " + path);
}

// Slot 1 is the Manager, so user numbers run one behind the slots: slot 2 is "User 1" and slot 6
// is "User 5".
std::string UserSlotName(int n) { return n <= 1 ? "Manager" : "User " + std::to_string(n - 1); }

TSecurity StoredUser(const TVSKKDRini& settings, int n) {
  TSecurity user;
  // Slots count from 1 and the settings' array from 0. The range of n is not checked, so the
  // caller must pass 1 to 6.
  user.SetSecurityString(settings.Users[static_cast<size_t>(n - 1)]);
  // Applied after reading, because the string carries a switch of its own that would overwrite it.
  if (settings.UserSecurityOff) user.EnableAllUserSecurity = false;
  return user;
}

TUserList LoadUsers(const TVSKKDRini& settings) {
  TUserList users;
  for (size_t i = 0; i < users.size(); ++i) users[i] = StoredUser(settings, static_cast<int>(i) + 1);
  return users;
}

void StoreUsers(TVSKKDRini& settings, TUserList& users) {
  for (size_t i = 0; i < users.size(); ++i) {
    // Named first, since the user code in the string is made from the name. The caller's list is
    // changed by this as well.
    users[i].SetUser(UserSlotName(static_cast<int>(i) + 1));
    settings.Users[i] = users[i].SecurityString();
  }
  // Has to be cleared along with the strings: while it stands, StoredUser reports security as off
  // whatever they say.
  settings.UserSecurityOff = false;
}

// `loaded` must be in the same slot order as `users`, as entries are compared index by index.
bool StoreChangedUsers(TVSKKDRini& settings, TUserList& users, const TUserList& loaded) {
  bool changed = false;
  for (size_t i = 0; i < users.size(); ++i) {
    users[i].SetUser(UserSlotName(static_cast<int>(i) + 1));
    if (users[i].StoresAs(loaded[i])) continue;
    changed = true;
    // While the switch-off stands nothing is stored inside the loop, as StoreUsers then writes all
    // six afterwards and clears it.
    if (!settings.UserSecurityOff) settings.Users[i] = users[i].SecurityString();
  }
  if (changed && settings.UserSecurityOff) StoreUsers(settings, users);
  return changed;
}

}  // namespace quorlen
