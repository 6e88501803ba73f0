/*
 * Checks CheckUserRight, which decides from a name, a password and a right's index whether access
 * is granted, using the users stored on disk. Each test writes its users first and then asks, so
 * the whole path from stored string to decision is covered. The manager's record in the first slot
 * can switch security off for everyone; otherwise the first slot whose name and password match
 * decides by its flags. A temporary user is a further way in, open only when the setup file allows
 * it.
 */
#include "common/users/user_rights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/monitor_setup.h"
#include "common/users/security.h"
#include "common/users/temporary_login.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"
#include "tests/support/user_records.h"

namespace quorlen {
namespace {

using testing::FixClock;
using testing::TempRootTest;

class UserRightTest : public TempRootTest {
 protected:
  // The testing:: prefix is needed: this member hides the free function of the same name.
  void WriteUsers(const std::vector<TSecurity*>& users) { testing::WriteUsers(root_, users); }
  // The tests rely on these users being enabled and without rights, so each sets just the flag it
  // is about or clears EnableUser.
  static TSecurity Named(const std::string& name, const std::string& password) {
    return testing::NamedUser(name, password);
  }

  void EnableTemporaryLogIn() {
    ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(),
                                "[SECURITY]\r\nENABLETEMPORARYLOGIN=1\r\n"));
  }
};

TEST_F(UserRightTest, SecurityOffGrantsEverything) {
  TSecurity manager = Named("BOSS", "pw");
  manager.EnableAllUserSecurity = false;
  WriteUsers({&manager});
  // Runs past both ends on purpose: with security off even an index that names no right is
  // granted, and the name and password are not looked at.
  for (int right = -1; right <= RightCount; ++right) {
    EXPECT_TRUE(CheckUserRight("", "", right)) << right;
    EXPECT_TRUE(CheckUserRight("nobody", "x", right)) << right;
  }
}

TEST_F(UserRightTest, NoUsersStoredMeansNobodyGetsIn) {
  for (const char* name : {"", "(No USER)", "BOSS"}) {
    // The name is passed as the password too, because the placeholder of an empty slot carries (No
    // USER) in both fields and would match itself.
    EXPECT_FALSE(CheckUserRight(name, name, 2)) << name;
  }
}

TEST_F(UserRightTest, EachIndexNamesItsRight) {
  struct Right {
    int index;
    bool TSecurity::*flag;
  };
  // Index 11 is left out because it names no right. The numbers are what callers pass, so a
  // changed order would silently grant a different right.
  const Right rights[] = {
      {0, &TSecurity::ServerOfflineProcessing}, {1, &TSecurity::ServerProcessOfflineFiles},
      {2, &TSecurity::ServerSetup},             {3, &TSecurity::Reports},
      {4, &TSecurity::Settlement},              {5, &TSecurity::Setup},
      {6, &TSecurity::TransactionLookup},       {7, &TSecurity::TransPurchase},
      {8, &TSecurity::TransReturn},             {9, &TSecurity::TransForce},
      {10, &TSecurity::TransVoid},              {12, &TSecurity::TransCheck},
      {13, &TSecurity::CheckForUpdates},        {14, &TSecurity::Processor},
      {15, &TSecurity::AllMIDs},                {16, &TSecurity::ServerPurge},
      {17, &TSecurity::ServerEncKey},
  };
  for (const Right& r : rights) {
    TSecurity manager = Named("BOSS", "pw");
    TSecurity clerk = Named("ANN", "secret");
    clerk.*r.flag = true;
    WriteUsers({&manager, &clerk});
    for (int right = -1; right <= RightCount; ++right) {
      // One flag is set, so exactly one index may be granted; a right tied to the wrong flag fails
      // at two indexes, its own and the other.
      EXPECT_EQ(CheckUserRight("ANN", "secret", right), right == r.index)
          << "flag of " << r.index << ", asked " << right;
    }
    EXPECT_FALSE(CheckUserRight("ANN", "wrong", r.index));
  }
}

TEST_F(UserRightTest, IndexesWithoutARightAreNeverGranted) {
  TSecurity manager = Named("BOSS", "pw");
  // TransPreAuth is set as well although the table above gives it no index, so a lookup that
  // wrongly led to it would be noticed.
  manager.ServerOfflineProcessing = manager.ServerProcessOfflineFiles = manager.ServerSetup =
      manager.Reports = manager.Settlement = manager.Setup = manager.TransactionLookup =
          manager.TransPurchase = manager.TransReturn = manager.TransForce = manager.TransVoid =
              manager.TransCheck = manager.CheckForUpdates = manager.Processor = manager.AllMIDs =
                  manager.ServerPurge = manager.ServerEncKey = manager.TransPreAuth = true;
  WriteUsers({&manager});
  // Shows first that the name and password match, so the refusals below come from the index and
  // not from a failed log-in.
  EXPECT_TRUE(CheckUserRight("BOSS", "pw", 2));
  for (const int right : {11, 18, -1, 1000}) EXPECT_FALSE(CheckUserRight("BOSS", "pw", right));
}

// Ann with Secret and ANN with SECRET count as the same user. The earlier slot holds Settlement,
// index 4, and the later one Reports, index 3, so 3 is refused although the later record has it.
TEST_F(UserRightTest, MatchingIgnoresCaseAndTheFirstSlotDecides) {
  TSecurity manager = Named("BOSS", "pw");
  TSecurity first = Named("Ann", "Secret");
  TSecurity second = Named("ANN", "SECRET");
  second.Reports = true;
  first.Settlement = true;
  WriteUsers({&manager, &first, &second});
  EXPECT_FALSE(CheckUserRight("ann", "secret", 3));
  EXPECT_TRUE(CheckUserRight("aNN", "sEcReT", 4));

  first.EnableUser = false;
  WriteUsers({&manager, &first, &second});
  // The disabled user still decides: the later slot is not consulted.
  EXPECT_FALSE(CheckUserRight("ANN", "SECRET", 3));
  EXPECT_FALSE(CheckUserRight("ANN", "SECRET", 4));
}

// Name, password and flag are all right here; the cleared EnableUser is the only reason for the
// refusal.
TEST_F(UserRightTest, DisabledUserGetsNothing) {
  TSecurity manager = Named("BOSS", "pw");
  TSecurity clerk = Named("ANN", "secret");
  clerk.EnableUser = false;
  clerk.ServerSetup = true;
  WriteUsers({&manager, &clerk});
  EXPECT_FALSE(CheckUserRight("ANN", "secret", 2));
}

TEST_F(UserRightTest, DamagedEntriesGrantNothingToTheirPlaceholder) {
  TSecurity manager = Named("BOSS", "pw");
  WriteUsers({&manager});
  // The appended line counts as a user entry only if the section with the users is the last in the
  // file.
  root_.Write("TWL/DezOri.INI", root_.Read("TWL/DezOri.INI") + "USER2=garbage\r\n");
  EXPECT_FALSE(CheckUserRight("(No USER)", "(No USER)", 2));
}

TEST_F(UserRightTest, TemporaryUserOnlyWhenSwitchedOn) {
  FixClock(2026, 12, 13);
  TSecurity manager = Named("BOSS", "pw");
  TSecurity clerk = Named("ANN", "secret");
  WriteUsers({&manager, &clerk});
  std::string name;
  std::string password;
  // CheckUserRight is given no merchant number, so this one has to match the number it finds for
  // itself; a user derived for another merchant would be refused.
  GetTemporaryUserLogIn("700100200", name, password);

  for (int right = 0; right <= RightCount; ++right) {
    EXPECT_FALSE(CheckUserRight(name, password, right)) << right;
  }
  EnableTemporaryLogIn();
  // The same name and password were refused a moment ago, so the switch alone makes the
  // difference. No flags are consulted for this user: each index asked is granted.
  for (int right = 0; right <= RightCount; ++right) {
    EXPECT_TRUE(CheckUserRight(name, password, right)) << right;
  }
  EXPECT_FALSE(CheckUserRight(name, "wrong", 2));
  // It adds rights and never removes one.
  EXPECT_FALSE(CheckUserRight("ANN", "secret", 2));
  // The switch is still on, but the user was derived for the day before and is no longer accepted.
  FixClock(2026, 12, 14);
  EXPECT_FALSE(CheckUserRight(name, password, 2));
}

}  // namespace
}  // namespace quorlen
