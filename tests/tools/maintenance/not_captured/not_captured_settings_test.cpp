/*
 * Checks how the tool's settings come out of its two INI files: which main file the local file
 * selects, the defaults when nothing is there, the bank ID found for a merchant ID, and the users
 * decoded from their scrambled entries. Each test writes the INI text first and makes its settings
 * object afterwards. User entries are built in steps: a plain text of 79 characters, its checksum
 * appended, then the whole scrambled to hex. A test damages one character either before the
 * checksum is made, to test a single field, or after it, to test the checksum itself.
 */
#include "tools/maintenance/not_captured/not_captured_settings.h"

#include <cstdint>
#include <map>
#include <string>

#include "common/crypto/key_material.h"
#include "common/users/temporary_login.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;

class NotCapturedSettingsTest : public SettingsTest {
 protected:
  // This is the main file the tool falls back to without a "Quorlen.ini", so tests that use it
  // must not write a local file.
  void WriteMain(const std::string& text) { root_.Write("TWL/DezOri.INI", text); }
};

// Which main file the tool reads and the values it relies on, by the local
// file (the shared model gives the folder without its quotes).
TEST_F(NotCapturedSettingsTest, TheLocalFileChoosesTheMainFile) {
  // The case without a local file has to come first: nothing removes the "Quorlen.ini" that a case
  // writes, so it would still be there for later cases.
  struct Case {
    const char* name;
    const char* local;  // nullptr: no "Quorlen.ini"
    bool useLocalModem;
    const char* mainFile;
    const char* transactionDir;
    int timeout;
  } cases[] = {
      {"no local file", nullptr, true, "C:\\TWL\\DezOri.INI", "", 90},
      {"local mode off, the folder in double quotes",
       "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=\"C:\\Quorlen\\Srv\"\r\n"
       "[GENERAL]\r\nTRANSACTIONTIMEOUT=45\r\n",
       false, "C:\\Quorlen\\Srv\\DezOri.INI", "C:\\Quorlen\\Srv", 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.local != nullptr) WriteInstalled("Quorlen.ini", c.local);
    const TNotCapturedSettings settings;
    EXPECT_EQ(settings.UseLocalModem(), c.useLocalModem);
    EXPECT_EQ(settings.MainFileName(), c.mainFile);
    EXPECT_EQ(settings.TransactionDir(), c.transactionDir);
    EXPECT_EQ(settings.TransactionTimeout(), c.timeout);
  }
}

TEST_F(NotCapturedSettingsTest, AMissingMainFileGivesEveryDefault) {
  const TNotCapturedSettings settings;
  EXPECT_EQ(settings.MerchantCount(), 0);
  EXPECT_EQ(settings.GetMerchantID(0), "");
  EXPECT_EQ(settings.GetBankID(0), "");
  // The same name and version "0" come back for an entry whose checksum fails, so a caller cannot
  // tell a missing user from a refused one.
  for (int n = 0; n < TNotCapturedSettings::kUserCount; ++n) {
    EXPECT_EQ(settings.User(n).security.UserName, "(No USER)") << n;
    EXPECT_EQ(settings.User(n).formatVersion, "0") << n;
  }
  // The static lookup needs no settings object, and it too gives an empty ID when the main file is
  // missing.
  EXPECT_EQ(TNotCapturedSettings::BankIDOfMerchant("M1"), "");
}

// Merchants n = 1..count, merchant n with the given ID at the given positions
// and "MID<n>" elsewhere; bank IDs "BANK<n>".
std::string Merchants(int count, const std::map<int, std::string>& ids) {
  // Merchants(3, {{2, "SHARED"}, {3, "SHARED"}}) gives the merchant IDs MID1, SHARED, SHARED with
  // BANK1, BANK2, BANK3, so the bank ID returned tells which position matched.
  std::string text = "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=" + std::to_string(count) + "\r\n";
  for (int n = 1; n <= count; ++n) {
    const auto id = ids.find(n);
    text += "MERCHANTID" + std::to_string(n) + "=" + (id != ids.end() ? id->second : "MID" + std::to_string(n)) +
            "\r\nBANKID" + std::to_string(n) + "=BANK" + std::to_string(n) + "\r\n";
  }
  return text;
}

// The match is exact in case, the lowest position wins, and the search ends after merchant 100.
TEST_F(NotCapturedSettingsTest, BankIDOfMerchantTakesTheFirstOfTheFirstHundred) {
  struct Case {
    const char* name;
    std::string main;
    const char* merchantId;
    const char* bankId;
  } cases[] = {
      {"two merchants share the ID", Merchants(3, {{2, "SHARED"}, {3, "SHARED"}}), "SHARED", "BANK2"},
      {"the ID differs in case", Merchants(2, {{2, "shared"}}), "SHARED", ""},
      {"the only match is merchant 101", Merchants(101, {{101, "LATE"}}), "LATE", ""},
      {"merchant 100 is still looked at", Merchants(101, {{100, "LAST"}}), "LAST", "BANK100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMain(c.main);
    EXPECT_EQ(TNotCapturedSettings::BankIDOfMerchant(c.merchantId), c.bankId);
  }
  // The last case's file is still in place. It declares 101 merchants, yet the count is held at
  // the maximum. GetMerchantID counts from 0, so index 100 would be merchant 101, whose "MID101"
  // is not kept; merchant 100, "LAST", is at index 99.
  const TNotCapturedSettings settings;
  EXPECT_EQ(settings.MerchantCount(), TNotCapturedSettings::kMaxMerchants);
  EXPECT_EQ(settings.GetMerchantID(100), "");
}

// A plain text with its checksum made anew.
std::string WithChecksum(std::string plain) {
  // Cuts off an old checksum, or fills a short text with NULs, so the sum always covers exactly 79
  // characters. Its signed decimal text starts at position 80 and has no fixed length.
  plain.resize(79);
  return plain + std::to_string(static_cast<int32_t>(TSecurity::Checksum(plain.data(), 79)));
}

// A plain text with its checksum made anew, scrambled as it is stored.
std::string Stored(const std::string& plain) { return XorEncodeToHex(WithChecksum(plain), UserScrambleKey()); }

// The first-format text of a user: name, password, EnableAllUserSecurity,
// and the rights it sets.
std::string OlderPlain(const std::string& name, const std::string& password) {
  TSecurity user;
  user.SetUser("User 1");
  user.UserName = name;
  user.Password = password;
  // False on purpose: a refused entry comes back with true, so false in the result shows that the
  // stored value was really read.
  user.EnableAllUserSecurity = false;
  user.EnableUser = true;
  user.Reports = true;
  user.TransForce = true;
  user.ShowFullCCNumbers = true;
  // A numbered user of the first format: 'U' and the user's number.
  return WithChecksum(XorDecodeFromHex(user.SecurityString_v1(), UserScrambleKey()).replace(2, 2, "U1"));
}


// Positions count from 1, so position 39 is index 38. The checksum is not touched here; pass the
// result through Stored to get a valid entry.
std::string WithChar(std::string text, int position, char c) {
  text[static_cast<std::size_t>(position - 1)] = c;
  return text;
}

TEST_F(NotCapturedSettingsTest, UsersAreTheFirstFormatEntriesOfTheMainFile) {
  const std::string plain = OlderPlain("CLERK", "pw9");
  // Swaps the last checksum digit for a different one: '1' becomes '2', anything else becomes '1'.
  // The text is then scrambled directly, since Stored would make the checksum right again.
  std::string oneDigitChanged = plain;
  oneDigitChanged.back() = oneDigitChanged.back() == '1' ? '2' : '1';
  struct Case {
    const char* name;
    const char* key;
    std::string stored;
    const char* user;
    const char* userName;
    const char* password;
    bool enableAll;
    // Expected value of all four rights that OlderPlain sets.
    bool rights;
    const char* version;
  } cases[] = {
      {"a valid entry", "U1", Stored(plain), "User 1", "CLERK", "pw9", false, true, "01"},
      {"one checksum digit changed", "U1", XorEncodeToHex(oneDigitChanged, UserScrambleKey()), "User 1",
       "(No USER)", "(No USER)", true, false, "0"},
      {"stored under USER1 only", "USER1", Stored(plain), "User 1", "(No USER)", "(No USER)", true, false, "0"},
      {"a non-digit at position 39", "U1", Stored(WithChar(plain, 39, 'x')), "User 1", "CLERK", "pw9", true, true,
       "01"},
      {"a manager", "U1", Stored(WithChar(plain, 3, 'M')), "Manager", "CLERK", "pw9", false, true, "01"},
      {"a name length that is no number", "U1", Stored(WithChar(plain, 5, 'x')), "User 1", "", "pw9", false, true,
       "01"},
  };
  // A bad checksum refuses the whole entry, while a bad field with a good checksum costs only that
  // field: an 'x' at position 39 turns EnableAllUserSecurity on, and an 'x' at position 5 empties
  // the name but leaves the password readable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMain(std::string("[SECURITY]\r\n") + c.key + "=" + c.stored + "\r\n");
    const TNotCapturedSettings settings;
    const TNotCapturedUser& user = settings.User(0);
    EXPECT_EQ(user.security.User(), c.user);
    EXPECT_EQ(user.security.UserName, c.userName);
    EXPECT_EQ(user.security.Password, c.password);
    EXPECT_EQ(user.security.EnableAllUserSecurity, c.enableAll);
    EXPECT_EQ(user.security.EnableUser, c.rights);
    EXPECT_EQ(user.security.Reports, c.rights);
    EXPECT_EQ(user.security.TransForce, c.rights);
    EXPECT_EQ(user.security.ShowFullCCNumbers, c.rights);
    EXPECT_FALSE(user.security.TransPurchase);
    EXPECT_FALSE(user.security.AllMIDs);
    EXPECT_EQ(user.formatVersion, c.version);
    // Only the first user's key was written, so the next user must keep the defaults.
    EXPECT_EQ(settings.User(1).security.UserName, "(No USER)");
  }
}

// Position 77 holds a right of the shared layout that the tool's users lack.
TEST_F(NotCapturedSettingsTest, PositionSeventySevenIsNotRead) {
  // Position 77 lies within the 79 summed characters, so Stored has to renew the checksum;
  // otherwise the entry would be refused and AllMIDs would be false for the wrong reason.
  const std::string plain = OlderPlain("CLERK", "pw9");
  const TNotCapturedUser user = ReadNotCapturedUser(Stored(WithChar(plain, 77, '1')));
  EXPECT_EQ(user.security.UserName, "CLERK");
  EXPECT_FALSE(user.security.AllMIDs);
  // The user keeps the checksum as the text that follows the first 79 decoded characters.
  EXPECT_EQ(user.checksumText, XorDecodeFromHex(Stored(WithChar(plain, 77, '1')), UserScrambleKey()).substr(79));
}

}  // namespace
}  // namespace quorlen
