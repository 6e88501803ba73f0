/*
 * Checks the XOR hex coding and the temporary user, whose name and password are derived from the
 * merchant number, the day and a secret of the installation. The first derivation creates the
 * secret in the key material file and later ones read it from there, so equal input gives equal
 * results. Accepting such a user also needs the switch in the monitor setup file and leaves an
 * entry in the event log. The tests fix the clock first, because the day is part of the result.
 */
#include "common/users/temporary_login.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "common/crypto/key_material.h"
#include "common/settings/monitor_setup.h"
#include "common/system/sys_event_log.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::FixClock;
using testing::TempRootTest;

TEST(XorHex, EncodesEachByteAsTwoDigits) {
  EXPECT_EQ(XorEncodeToHex("", "key"), "");
  // A is 41 hex and B is 42; XOR with 01 gives 40 and 43.
  EXPECT_EQ(XorEncodeToHex("AB", "\x01"), "4043");
  EXPECT_EQ(XorEncodeToHex("AAA", "\x01\x02"), "404340");  // the key starts again
  EXPECT_EQ(XorEncodeToHex("\xFF", "\x0F"), "F0");
  // The text is longer than the key, so the key wraps around. The bytes 80 and FF must still give
  // two digits each where char is signed.
  const std::string text = "01M104BOSS00000000000 ~\x7F\x80\xFF";
  const std::string key = "510W!R%ty!hwYE,I";
  const std::string coded = XorEncodeToHex(text, key);
  EXPECT_EQ(coded.size(), text.size() * 2);
  EXPECT_EQ(coded.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(XorDecodeFromHex(coded, key), text);
}

// Damage yields the part decoded so far and no error, so a caller needs its own check, such as the
// checksum in the older user strings.
TEST(XorHex, DecodingStopsAtDamage) {
  EXPECT_EQ(XorDecodeFromHex("4043", "\x01"), "AB");
  EXPECT_EQ(XorDecodeFromHex("4043", "\x01"), XorDecodeFromHex("4043", "\x01"));
  // The pair 40 decodes to A, then g is no hex digit and decoding ends; in the next line the last
  // digit lacks its partner and is dropped.
  EXPECT_EQ(XorDecodeFromHex("40g3", "\x01"), "A");
  EXPECT_EQ(XorDecodeFromHex("404", "\x01"), "A");
  EXPECT_EQ(XorDecodeFromHex("", "\x01"), "");
}

bool IsUpperHex12(const std::string& text) {
  if (text.size() != 12) return false;
  for (const char c : text) {
    // The cast is needed because isdigit is undefined for negative values, which a signed char can
    // hold.
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
  }
  return true;
}

class TemporaryLogInTest : public TempRootTest {
 protected:
  void Enable(bool on) {
    // Replaces the whole setup file. A failed ASSERT_TRUE leaves only this helper, and the calling
    // test runs on.
    ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(),
                                std::string("[SECURITY]\r\nENABLETEMPORARYLOGIN=") +
                                    (on ? "1" : "0") + "\r\n"));
  }
};

TEST_F(TemporaryLogInTest, DerivedPerMerchantAndDay) {
  FixClock(2026, 12, 13, 9);
  std::string name;
  std::string password;
  GetTemporaryUserLogIn("123456789", name, password);
  EXPECT_TRUE(IsUpperHex12(name)) << name;
  EXPECT_TRUE(IsUpperHex12(password)) << password;
  EXPECT_NE(name, password);

  std::string again;
  std::string againPassword;
  // The last second of the same day still gives the same user; midnight, set further down, gives a
  // new one.
  FixClock(2026, 12, 13, 23, 59, 59);
  GetTemporaryUserLogIn("123456789", again, againPassword);
  EXPECT_EQ(again, name);
  EXPECT_EQ(againPassword, password);

  FixClock(2026, 12, 14, 0);
  GetTemporaryUserLogIn("123456789", again, againPassword);
  EXPECT_NE(again, name);
  EXPECT_NE(againPassword, password);

  // Back to the first day, so that the merchant number is the only difference left.
  FixClock(2026, 12, 13, 9);
  GetTemporaryUserLogIn("987654321", again, againPassword);
  EXPECT_NE(again, name);
}

TEST_F(TemporaryLogInTest, TheSecretIsMadeOnceAndKeptPrivate) {
  FixClock(2026, 12, 13);
  std::string name;
  std::string password;
  GetTemporaryUserLogIn("1", name, password);

  const std::string path = KeyMaterialFilePath();
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask removes the file type bits from st_mode; what remains must be read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const TMemIniFile ini(path);
  const std::string secret =
      ini.ReadString(TemporaryLogInSecretSection, TemporaryLogInSecretKey, "");
  EXPECT_EQ(secret.size(), 64u);
  // The key material keeps its own keys beside the secret.
  EXPECT_FALSE(ini.ReadString(KeyMaterialSection, "DefaultKeyScrambled", "").empty());

  std::string again;
  std::string againPassword;
  GetTemporaryUserLogIn("1", again, againPassword);
  EXPECT_EQ(again, name);
  // Opens the file again, since ini still holds what was read before the second derivation.
  EXPECT_EQ(TMemIniFile(path).ReadString(TemporaryLogInSecretSection, TemporaryLogInSecretKey, ""),
            secret);
}

TEST_F(TemporaryLogInTest, AnotherInstallationHasOtherUsers) {
  FixClock(2026, 12, 13);
  std::string name;
  std::string password;
  GetTemporaryUserLogIn("1", name, password);
  TMemIniFile ini(KeyMaterialFilePath());
  // Merchant and day stay the same, so a different result can come only from the secret. It has to
  // be written to disk before the next derivation reads it.
  ini.WriteString(TemporaryLogInSecretSection, TemporaryLogInSecretKey, "another secret");
  ASSERT_TRUE(ini.UpdateFile());
  std::string other;
  std::string otherPassword;
  GetTemporaryUserLogIn("1", other, otherPassword);
  EXPECT_NE(other, name);
  EXPECT_NE(otherPassword, password);
}

TEST_F(TemporaryLogInTest, AcceptedOnlyWhileSwitchedOnAndAudited) {
  FixClock(2026, 12, 13);
  const std::string eventFile = root_.File("events.log");
  ::setenv(kEventLogFileVariable, eventFile.c_str(), 1);
  TSysEventLog log("Quorlen Server");
  SetSysEventLog(&log);

  std::string name;
  std::string password;
  GetTemporaryUserLogIn("42", name, password);
  std::string lowerName = name;
  for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  // No setup file exists yet, so this shows that the switch is off by default.
  EXPECT_FALSE(IsTemporaryLogInEnabled());
  EXPECT_FALSE(AcceptTemporaryLogIn("42", name, password, "right 2"));
  Enable(false);
  EXPECT_FALSE(AcceptTemporaryLogIn("42", name, password, "right 2"));
  EXPECT_TRUE(ReadEventLogFile(eventFile).empty());

  Enable(true);
  EXPECT_TRUE(IsTemporaryLogInEnabled());
  // The name is matched without regard to letter case. This is the one call here that succeeds.
  EXPECT_TRUE(AcceptTemporaryLogIn("42", lowerName, password, "right 2"));
  EXPECT_FALSE(AcceptTemporaryLogIn("42", name, "000000000000", "right 2"));
  EXPECT_FALSE(AcceptTemporaryLogIn("43", name, password, "right 2"));
  EXPECT_FALSE(AcceptTemporaryLogIn("42", "", "", "right 2"));
  FixClock(2026, 12, 14);
  EXPECT_FALSE(AcceptTemporaryLogIn("42", name, password, "right 2"));

  const auto entries = ReadEventLogFile(eventFile);
  // log is local to this test, so the global pointer is cleared before it goes. This stands ahead
  // of the ASSERT lines because they can leave the test early.
  SetSysEventLog(nullptr);
  ::unsetenv(kEventLogFileVariable);
  // One entry for the one acceptance: neither the refusals with the switch off nor those with it
  // on are logged.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].eventId, 1u);
  EXPECT_EQ(entries[0].type, TEventType::Information);
  ASSERT_EQ(entries[0].strings.size(), 3u);
  EXPECT_EQ(entries[0].strings[0], "Temporary 1-Day User");
  EXPECT_EQ(entries[0].strings[2], "Temporary 1-Day User accepted for right 2");
  // The message tells which right was used but must not give the derived name away.
  EXPECT_EQ(entries[0].strings[2].find(name), std::string::npos);
}

}  // namespace
}  // namespace quorlen
