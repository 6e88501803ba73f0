/*
 * Checks how a TSecurity record becomes a stored string and is read back, and which strings are
 * refused. SecurityString lays the slot code, name, password and flags out at fixed places,
 * appends a checksum and enciphers the result; SetSecurityString reverses this, and a string that
 * fails leaves a placeholder without rights. The loops over kStoredFlags tie the tests to that
 * layout, so a stored flag missing from the table goes unchecked. The later tests cover the older
 * hex format, its conversion in the INI file and the six slots held in the merchant settings.
 */
#include "common/users/security.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/users/temporary_login.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// The pointer to member lets one loop set or read any flag in the table as user.*f.flag, while the
// name serves the failure messages.
struct NamedFlag {
  const char* name;
  bool TSecurity::*flag;
  // Counted from 1 while the string counts from 0: position 39 is plain[38].
  int position;  // where the plain string keeps it
};

// Every flag the string stores, with its place in the layout.
const auto kStoredFlags = std::to_array<NamedFlag>({
    {"EnableAllUserSecurity", &TSecurity::EnableAllUserSecurity, 39},
    {"EnableUser", &TSecurity::EnableUser, 40},
    {"ServerOfflineProcessing", &TSecurity::ServerOfflineProcessing, 41},
    {"ServerProcessOfflineFiles", &TSecurity::ServerProcessOfflineFiles, 42},
    {"ServerSetup", &TSecurity::ServerSetup, 43},
    {"Reports", &TSecurity::Reports, 44},
    {"Settlement", &TSecurity::Settlement, 45},
    {"Setup", &TSecurity::Setup, 46},
    {"TransactionLookup", &TSecurity::TransactionLookup, 47},
    {"TransPurchase", &TSecurity::TransPurchase, 48},
    {"TransReturn", &TSecurity::TransReturn, 49},
    {"TransForce", &TSecurity::TransForce, 50},
    {"TransVoid", &TSecurity::TransVoid, 51},
    {"TransCheck", &TSecurity::TransCheck, 52},
    {"TransDebitPurchase", &TSecurity::TransDebitPurchase, 53},
    {"TransDebitReturn", &TSecurity::TransDebitReturn, 54},
    {"TransPreAuth", &TSecurity::TransPreAuth, 55},
    {"TransAdjustment", &TSecurity::TransAdjustment, 56},
    {"TransGiftIssue", &TSecurity::TransGiftIssue, 62},
    {"TransGiftActivate", &TSecurity::TransGiftActivate, 63},
    {"TransGiftPurchase", &TSecurity::TransGiftPurchase, 64},
    {"TransGiftBalance", &TSecurity::TransGiftBalance, 65},
    {"TransGiftVoid", &TSecurity::TransGiftVoid, 66},
    {"TransGiftReturn", &TSecurity::TransGiftReturn, 67},
    {"TransGiftMultiIssue", &TSecurity::TransGiftMultiIssue, 68},
    {"TransGiftCombineAccounts", &TSecurity::TransGiftCombineAccounts, 69},
    {"TransGiftAdjustment", &TSecurity::TransGiftAdjustment, 70},
    {"TransGiftReplaceAccount", &TSecurity::TransGiftReplaceAccount, 72},
    {"TransGiftMultiIssueValue", &TSecurity::TransGiftMultiIssueValue, 73},
    {"Processor", &TSecurity::Processor, 74},
    {"CheckForUpdates", &TSecurity::CheckForUpdates, 75},
    {"ShowFullCCNumbers", &TSecurity::ShowFullCCNumbers, 76},
    {"AllMIDs", &TSecurity::AllMIDs, 77},
    {"ServerPurge", &TSecurity::ServerPurge, 78},
    {"ServerEncKey", &TSecurity::ServerEncKey, 79},
});

// EXPECT_TRUE records a failed decryption but lets the test go on, so the text returned may be too
// short to index. SecurityStringLayout asserts the size first for that reason.
std::string Decipher(const std::string& stored) {
  TQVEncrypt cipher(DefaultKeyScrambled());
  std::string plain;
  EXPECT_TRUE(cipher.TryDecryptString(stored, plain));
  return plain;
}

// The pass phrase is a parameter so that a test can seal altered text under the right key, or good
// text under a wrong one.
std::string Encipher(const std::string& plain, const std::string& passphrase) {
  TQVEncrypt cipher(passphrase);
  return cipher.EncryptString(plain);
}

void ExpectNoUser(const TSecurity& user) {
  EXPECT_EQ(user.User(), "User 1");
  EXPECT_EQ(user.UserName, "(No USER)");
  EXPECT_EQ(user.Password, "(No USER)");
  for (const NamedFlag& f : kStoredFlags) {
    // A refused string leaves this flag as the record had it, so it has no fixed value to expect
    // here; a caller that cares compares it with what it set before.
    if (f.flag == &TSecurity::EnableAllUserSecurity) continue;
    EXPECT_FALSE(user.*f.flag) << f.name;
  }
}

// The lengths matter to the layout test: BOSS is stored with length 04 and Secret1 with 07. A
// change here has to be carried into the literals the tests compare with.
TSecurity Manager() {
  TSecurity user;
  user.SetUser("Manager");
  user.UserName = "BOSS";
  user.Password = "Secret1";
  user.EnableUser = true;
  user.Reports = true;
  return user;
}

// One flag differs from all the others in each pass, with both values. Two flags sharing a place
// or swapped on reading would show up as a mismatch on one of them.
TEST_F(TempRootTest, SecurityStringRoundTripsEachFlagAlone) {
  for (const NamedFlag& f : kStoredFlags) {
    for (const bool value : {true, false}) {
      TSecurity written;
      written.UserName = "clerk";
      written.Password = "pw";
      for (const NamedFlag& g : kStoredFlags) written.*g.flag = !value;
      written.*f.flag = value;

      TSecurity read;
      // Starts from the opposite value, so a match afterwards can come only from the string and
      // not from what the record held before.
      read.EnableAllUserSecurity = !written.EnableAllUserSecurity;
      read.SetSecurityString(written.SecurityString());
      for (const NamedFlag& g : kStoredFlags) {
        EXPECT_EQ(read.*g.flag, written.*g.flag) << "set " << f.name << "=" << value
                                                 << ", read " << g.name;
      }
      EXPECT_EQ(read.UserName, "clerk");
      EXPECT_EQ(read.Password, "pw");
    }
  }
}

TEST_F(TempRootTest, SecurityStringLayout) {
  TSecurity user = Manager();
  user.ServerPurge = true;
  const std::string plain = Decipher(user.SecurityString());
  // Stops here if the text is short, because the lines below index up to place 94 and take the
  // checksum from what follows it.
  ASSERT_GT(plain.size(), 94u);
  EXPECT_EQ(plain.substr(0, 4), "01M1");
  EXPECT_EQ(plain.substr(4, 2), "04");
  // Names are filled up with zeros to 15 characters; the two digits before them tell how many
  // count.
  EXPECT_EQ(plain.substr(6, 15), "BOSS00000000000");
  EXPECT_EQ(plain.substr(21, 2), "07");
  EXPECT_EQ(plain.substr(23, 15), "Secret100000000");
  for (const NamedFlag& f : kStoredFlags) {
    EXPECT_EQ(plain[f.position - 1], user.*f.flag ? '1' : '0') << f.name;
  }
  // Places without a flag in the table are written as zero, such as 71, which lies between the
  // flags at 70 and 72.
  for (int p : {57, 58, 59, 60, 61, 71, 80, 94}) EXPECT_EQ(plain[p - 1], '0') << p;
  // The checksum covers the 94 characters before it and is written as a signed decimal number, so
  // a sum of 4294967295 would appear as -1.
  const uint32_t sum = TSecurity::Checksum(plain.data(), 94);
  EXPECT_EQ(plain.substr(94), std::to_string(static_cast<int32_t>(sum)));

  TSecurity clerk;
  clerk.SetUser("User 3");
  // The slot code follows the two leading digits: M1 for the manager, C and the number for the
  // others.
  EXPECT_EQ(Decipher(clerk.SecurityString()).substr(2, 2), "C3");
}

TEST_F(TempRootTest, SecurityStringNamesAtTheirLimits) {
  struct Case {
    std::string name;
    std::string readBack;
  };
  // The stored length keeps real zeros apart from the filling: CLERK100 is read back whole, where
  // trimming zeros would leave CLERK1. A name of 17 characters is cut to the 15 that fit.
  for (const Case& c : {Case{"", ""}, Case{"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
                        Case{"CLERK100", "CLERK100"}, Case{"0000", "0000"},
                        Case{"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNO"}}) {
    TSecurity written;
    written.UserName = c.name;
    written.Password = c.name;
    const std::string plain = Decipher(written.SecurityString());
    EXPECT_EQ(plain.size() > 94, true);
    TSecurity read;
    read.SetSecurityString(written.SecurityString());
    EXPECT_EQ(read.UserName, c.readBack) << c.name;
    EXPECT_EQ(read.Password, c.readBack) << c.name;
  }
  TSecurity empty;
  // An empty name is length 00 and fifteen zeros of filling, 17 zeros together.
  EXPECT_EQ(Decipher(empty.SecurityString()).substr(4, 17), "00000000000000000");
}

// A manager's string turns the record for User 4 into the manager, but the string of User 2 leaves
// User 5 as it was. Code that loads a clerk's string has to set the slot itself.
TEST_F(TempRootTest, UserIsTakenFromTheStringOnlyForTheManager) {
  TSecurity read;
  read.SetUser("User 4");
  read.SetSecurityString(Manager().SecurityString());
  EXPECT_EQ(read.User(), "Manager");

  TSecurity clerk;
  clerk.SetUser("User 2");
  TSecurity other;
  other.SetUser("User 5");
  other.SetSecurityString(clerk.SecurityString());
  EXPECT_EQ(other.User(), "User 5");
}

TEST_F(TempRootTest, DamagedOrForeignStringsLoadAsNoUser) {
  TSecurity source = Manager();
  // With all flags set in the source, one that slipped through from a refused string would be seen
  // as true in ExpectNoUser.
  for (const NamedFlag& f : kStoredFlags) source.*f.flag = true;
  const std::string plain = Decipher(source.SecurityString());

  std::string changedName = plain;
  // Index 7 is the second letter of the name, so BOSS becomes BXSS while its length stays right.
  changedName[7] = 'X';
  std::string changedFlag = plain;
  // Index 50 is place 51, TransVoid, which was 1 in the source.
  changedFlag[50] = '0';
  std::string changedChecksum = plain;
  // Picks a digit that surely differs from the one present; a fixed digit could leave the checksum
  // unchanged.
  changedChecksum.back() = changedChecksum.back() == '1' ? '2' : '1';
  const std::string key = DefaultKeyScrambled();

  struct Case {
    const char* what;
    std::string stored;
  };
  // The first three are enciphered again under the right key, so decryption succeeds and the
  // checksum has to reveal the change. The others fail before that or hold no text in this format.
  for (const Case& c : {Case{"name changed", Encipher(changedName, key)},
                        Case{"flag changed", Encipher(changedFlag, key)},
                        Case{"checksum changed", Encipher(changedChecksum, key)},
                        Case{"other pass phrase", Encipher(plain, "another pass phrase")},
                        Case{"plain text", plain},
                        Case{"older format", source.SecurityString_v1()},
                        Case{"empty", ""}}) {
    for (const bool enableAll : {true, false}) {
      TSecurity read;
      // Set to the manager so that the change back to User 1, which ExpectNoUser looks for, is
      // visible.
      read.SetUser("Manager");
      read.EnableAllUserSecurity = enableAll;
      read.SetSecurityString(c.stored);
      ExpectNoUser(read);
      EXPECT_EQ(read.EnableAllUserSecurity, enableAll) << c.what;
    }
  }
}

TEST(SecurityUser, SetUserNamesTheSlots) {
  struct Case {
    const char* before;
    const char* value;
    const char* after;
  };
  // Letter case is ignored but the spelling kept is fixed. On a fresh record, User 6 lies past the
  // last slot and User x has no digit, so both end as User 1. Boss and Use do not begin with user
  // and leave User 3 standing.
  for (const Case& c : {Case{"", "manager", "Manager"}, Case{"", "MANAGER", "Manager"},
                        Case{"", "user 0", "User 0"}, Case{"", "USER 5", "User 5"},
                        Case{"", "User 6", "User 1"}, Case{"", "User1", "User 1"},
                        Case{"", "user", "User 1"}, Case{"", "User x", "User 1"},
                        Case{"User 3", "Boss", "User 3"}, Case{"User 3", "Use", "User 3"},
                        Case{"Manager", "", "Manager"}}) {
    TSecurity user;
    user.SetUser(c.before);
    user.SetUser(c.value);
    EXPECT_EQ(user.User(), c.after) << c.value;
  }
  // Slots count from 1 with the manager first, so slot 6 is User 5.
  EXPECT_EQ(UserSlotName(1), "Manager");
  EXPECT_EQ(UserSlotName(6), "User 5");
}

TEST_F(TempRootTest, OlderFormatRoundTripsWithoutTheNewRights) {
  TSecurity written = Manager();
  written.ServerPurge = true;
  written.ServerEncKey = true;
  written.AllMIDs = true;
  const std::string older = written.SecurityString_v1();
  EXPECT_EQ(older.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  const std::string plain = XorDecodeFromHex(older, UserScrambleKey());
  // Indexes 77 and 78 are the places of ServerPurge and ServerEncKey; the older format writes zero
  // there although both are set, while AllMIDs just before them is kept.
  EXPECT_EQ(plain.substr(77, 2), "00");
  // Here the checksum follows directly after place 79, not after 94 as in the newer string.
  const uint32_t sum = TSecurity::Checksum(plain.data(), 79);
  EXPECT_EQ(plain.substr(79), std::to_string(static_cast<int32_t>(sum)));

  TSecurity read;
  read.SetSecurityString_v1(older);
  EXPECT_EQ(read.UserName, "BOSS");
  EXPECT_EQ(read.Password, "Secret1");
  EXPECT_TRUE(read.AllMIDs);
  EXPECT_TRUE(read.Reports);
  EXPECT_FALSE(read.ServerPurge);
  EXPECT_FALSE(read.ServerEncKey);

  std::string changed = plain;
  changed.back() = changed.back() == '1' ? '2' : '1';
  TSecurity damaged;
  damaged.SetSecurityString_v1(XorEncodeToHex(changed, UserScrambleKey()));
  ExpectNoUser(damaged);
}

// U1 to U6 become USER1 to USER6. U3, U5 and U6 are absent and U4 is damaged, yet six new entries
// must exist, the old keys must be gone and the other section must be kept.
TEST_F(TempRootTest, ValidateAndConvertRewritesOlderUsers) {
  TSecurity manager = Manager();
  TSecurity clerk;
  clerk.SetUser("User 1");
  clerk.UserName = "ANN";
  clerk.Password = "pw";
  clerk.EnableUser = true;
  clerk.TransPurchase = true;
  clerk.EnableAllUserSecurity = false;
  root_.Write("TWL/DezOri.INI", "[SECURITY]\r\nU1=" + manager.SecurityString_v1() + "\r\nU2=" +
                                    clerk.SecurityString_v1() + "\r\nU4=garbage\r\n"
                                    "[OTHER]\r\nKEEP=1\r\n");
  TSecurity::ValidateAndConvert();

  TMemIniFile ini(root_.File("TWL/DezOri.INI"));
  for (int n = 1; n <= 6; ++n) {
    EXPECT_FALSE(ini.ValueExists("SECURITY", "U" + std::to_string(n))) << n;
    EXPECT_TRUE(ini.ValueExists("SECURITY", "USER" + std::to_string(n))) << n;
  }
  EXPECT_EQ(ini.ReadString("OTHER", "KEEP", ""), "1");
  TSecurity user;
  user.SetSecurityString(ini.ReadString("SECURITY", "USER1", ""));
  EXPECT_EQ(user.UserName, "BOSS");
  EXPECT_TRUE(user.Reports);
  user.SetSecurityString(ini.ReadString("SECURITY", "USER2", ""));
  EXPECT_EQ(user.UserName, "ANN");
  EXPECT_TRUE(user.TransPurchase);
  EXPECT_FALSE(user.EnableAllUserSecurity);
  // A missing or damaged older entry becomes a valid entry that grants nothing.
  TSecurity missing;
  missing.SetSecurityString(ini.ReadString("SECURITY", "USER4", ""));
  EXPECT_EQ(missing.UserName, "(No USER)");
  EXPECT_FALSE(missing.EnableUser);
  // The placeholder alone would prove little, since an empty or garbage entry also loads as one.
  // Deciphering shows that a real string was written.
  EXPECT_EQ(Decipher(ini.ReadString("SECURITY", "USER4", "")).substr(0, 2), "01");
}

// An empty U1 stops the conversion even though U2 holds something. Comparing the whole text also
// catches a rewrite that changes nothing but the layout.
TEST_F(TempRootTest, ValidateAndConvertDoesNothingWithoutTheFirstUser) {
  const std::string text = "[SECURITY]\r\nU1=\r\nU2=ABCDEF\r\n";
  root_.Write("TWL/DezOri.INI", text);
  TSecurity::ValidateAndConvert();
  EXPECT_EQ(root_.Read("TWL/DezOri.INI"), text);
}

TEST_F(TempRootTest, MerchantSettingsHoldTheSixUsers) {
  {
    TVSKKDRini settings(false);
    TUserList users = LoadUsers(settings);
    // Nothing stored yet: every slot is the placeholder, security on.
    for (const TSecurity& user : users) {
      EXPECT_EQ(user.UserName, "(No USER)");
      EXPECT_FALSE(user.EnableUser);
    }
    EXPECT_TRUE(users[0].EnableAllUserSecurity);
    // The list counts from 0, so index 0 is slot 1, the manager, and index 3 is User 3.
    users[0] = Manager();
    users[3].UserName = "CLERK3";
    users[3].Password = "pw3";
    users[3].EnableUser = true;
    users[3].TransVoid = true;
    users[3].SetUser("Manager");  // the slot decides the name when stored
    StoreUsers(settings, users);
    // StoreUsers writes the slot names back into the caller's list as well as into the settings.
    EXPECT_EQ(users[3].User(), "User 3");
    // Without the save the second settings object, which loads afresh below, would not find the
    // users.
    settings.Save();
  }
  const TVSKKDRini settings(false);
  const TUserList users = LoadUsers(settings);
  EXPECT_EQ(users[0].User(), "Manager");
  EXPECT_EQ(users[0].UserName, "BOSS");
  EXPECT_TRUE(users[0].Reports);
  EXPECT_EQ(users[3].UserName, "CLERK3");
  EXPECT_TRUE(users[3].TransVoid);
  EXPECT_EQ(Decipher(settings.Users[3]).substr(2, 2), "C3");
  EXPECT_EQ(users[5].UserName, "(No USER)");
}

}  // namespace
}  // namespace quorlen
