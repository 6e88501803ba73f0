// The installation that a first "make run" prepares.
#include "common/settings/monitor_setup.h"
#include "common/users/security.h"
#include "common/system/system_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "server/shell/default_installation.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using DefaultInstallationTest = testing::TempRootTest;

TEST_F(DefaultInstallationTest, OneMerchantAPortWithoutPrivilegesAndAManagerWithoutLogIn) {
  ASSERT_FALSE(InstallationExists());
  TDefaultInstallation installation;
  ASSERT_TRUE(PrepareDefaultInstallation(installation));
  EXPECT_TRUE(InstallationExists());
  EXPECT_EQ(InstallDir(), root_.File("Quorlen"));

  TMonitorSetup server;
  EXPECT_EQ(server.TransactionDir, "C:\\Quorlen\\Transactions");
  EXPECT_GE(std::stoi(server.IPPort), 1024);
  EXPECT_TRUE(server.LogDetailToFile);
  EXPECT_FALSE(server.LogFileName.empty());

  TVSKKDRini merchants;
  ASSERT_EQ(merchants.MerchantCount, 1);
  EXPECT_EQ(merchants.GetBankID(0), "213500");
  EXPECT_TRUE(DirectoryExists(MapPath(merchants.GetTransactionFolder(0))));
  EXPECT_TRUE(merchants.UseLocalModem);
  const TUserList users = LoadUsers(merchants);
  EXPECT_FALSE(users[0].EnableAllUserSecurity);
}

TEST_F(DefaultInstallationTest, AnExistingInstallationIsLeftAsItIs) {
  TDefaultInstallation installation;
  ASSERT_TRUE(PrepareDefaultInstallation(installation));
  {
    TVSKKDRini merchants;
    merchants.AddMerchant("2", "025600", "C:\\Quorlen\\Transactions\\Merchant2", "R");
    merchants.Save();
  }
  EXPECT_FALSE(PrepareDefaultInstallation(installation));
  EXPECT_EQ(TVSKKDRini().MerchantCount, 2);
}

}  // namespace
}  // namespace quorlen
