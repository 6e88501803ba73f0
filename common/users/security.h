#pragma once
// One user of an installation: log-in name and password, the switch that lets
// the user log in, the installation-wide switch of user security (the
// Manager's counts) and one flag per right. The merchant settings keep six of
// them as security strings: a fixed layout of name, password, switches,
// rights and a checksum, enciphered as a whole, so that an altered or foreign
// entry is recognised and grants nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorlen {

// What an entry that fails its check loads as, for both name and password.
inline constexpr const char* NoUserText = "(No USER)";

class TSecurity {
 public:
  TSecurity() = default;

  bool EnableAllUserSecurity = true;
  bool EnableUser = false;
  std::string UserName;  // at most 15 characters are stored
  std::string Password;  // at most 15 characters are stored
  bool ServerOfflineProcessing = false;
  bool ServerProcessOfflineFiles = false;
  bool ServerSetup = false;
  bool ServerPurge = false;
  bool ServerEncKey = false;
  bool Reports = false;
  bool Settlement = false;
  bool TransactionLookup = false;
  bool Setup = false;
  bool TransPurchase = false;
  bool TransReturn = false;
  bool TransForce = false;
  bool TransPreAuth = false;
  bool TransVoid = false;
  bool TransCheck = false;
  bool TransDebitPurchase = false;
  bool TransDebitReturn = false;
  bool TransAdjustment = false;
  bool TransGiftActivate = false;
  bool TransGiftIssue = false;
  bool TransGiftPurchase = false;
  bool TransGiftReturn = false;
  bool TransGiftAdjustment = false;
  bool TransGiftVoid = false;
  bool TransGiftBalance = false;
  bool TransGiftCombineAccounts = false;
  bool TransGiftReplaceAccount = false;
  bool TransGiftMultiIssue = false;
  bool TransGiftMultiIssueValue = false;
  bool CheckForUpdates = false;
  bool ShowFullCCNumbers = false;
  bool AllMIDs = false;
  bool Processor = false;
  // Flags for the callers; this class never sets them.
  bool SecurityChanged = false;
  bool PasswordChanged = false;

  // The slot's name: "Manager" or "User 1" .. "User 5".
  const std::string& User() const { return user_; }
  // "MANAGER" in any case gives "Manager"; a text beginning with "USER" in any
  // case gives "User " and its sixth character when that is a digit 0..5,
  // otherwise "User 1"; any other text leaves the name as it is.
  void SetUser(const std::string& value);

  // The enciphered security string of the current format.
  std::string SecurityString() const;
  // Reads a stored string. One that is empty, altered, enciphered under
  // another key or of another layout loads as "(No USER)" with every right and
  // EnableUser off, and User "User 1"; EnableAllUserSecurity keeps its value.
  void SetSecurityString(const std::string& value);

  // Whether the two would be stored alike: the same name, password, switches
  // and rights (a security string is enciphered afresh each time, so the
  // strings themselves never compare).
  bool StoresAs(const TSecurity& other) const { return PlainText(false) == other.PlainText(false); }

  // Every stored flag set: EnableUser and every right. EnableAllUserSecurity,
  // the name and the password stay as they are.
  void GrantEveryRight();

  // The older format: XOR-to-hex coded under the users' scramble key, without
  // the purge and encryption-key rights.
  std::string SecurityString_v1() const;
  void SetSecurityString_v1(const std::string& value);

  // Rewrites users stored in the older format (keys "U1".."U6" of "SECURITY"
  // in the first processor's settings file) as "USER1".."USER6" of the
  // current one. Does nothing when "U1" is empty. Raises EQuorlenError when the
  // file cannot be written.
  static void ValidateAndConvert();

  // CRC-32 (reflected polynomial 0xEDB88320, least significant bit first)
  // from this system's own start value, not inverted at the end.
  static uint32_t Checksum(const char* bytes, std::size_t length);

 private:
  std::string PlainText(bool olderFormat) const;
  void ReadPlainText(const std::string& plain, bool olderFormat);

  std::string user_;
};

// The name of slot n (1..6): "Manager", "User 1" .. "User 5".
std::string UserSlotName(int n);

class TVSKKDRini;

// The six users of the merchant settings, the Manager first. The settings keep
// them as stored security strings; these two read and write them.
using TUserList = std::array<TSecurity, 6>;
TUserList LoadUsers(const TVSKKDRini& settings);
// User n (1..6) as stored, with the administrator's switch-off applied.
TSecurity StoredUser(const TVSKKDRini& settings, int n);
// Names each user after its slot and stores its security string in the
// settings (written to the file by the settings' Save); the strings then
// hold security's state, so the administrator's switch-off is dropped.
void StoreUsers(TVSKKDRini& settings, TUserList& users);
// The same for the users that differ from `loaded` (as LoadUsers gave them):
// a user nobody changed keeps its stored string. While the administrator's
// switch-off stands, a change stores all six, as their strings must then say
// what security's state is. False when none differed: nothing was stored.
bool StoreChangedUsers(TVSKKDRini& settings, TUserList& users, const TUserList& loaded);

}  // namespace quorlen
