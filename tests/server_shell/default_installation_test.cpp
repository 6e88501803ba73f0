// The installation that a first "make run" prepares, and the EFSNet processor
// that "make run-sim" adds to it.
#include <functional>
#include <string>

#include "common/efsnet/efsnet_transport.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/ou_reg.h"
#include "common/system/system_helpers.h"
#include "common/users/security.h"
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
  EXPECT_GE(std::stoi(server.IPPort), 1024);
  EXPECT_TRUE(server.LogDetailToFile);

  TVSKKDRini merchants;
  ASSERT_EQ(merchants.MerchantCount, 1);
  EXPECT_EQ(merchants.GetBankID(0), "213500");
  EXPECT_TRUE(DirectoryExists(merchants.GetTransactionFolder(0)));
  // A new root stores the paths of this machine, as a user of it sees them,
  // not drive paths that must be mapped wherever they are shown.
  TOUReg reg;
  reg.RootKey = hkey_LOCAL_MACHINE;
  reg.SetKey("SOFTWARE\\Quorlen");
  ASSERT_TRUE(reg.OpenKey(false));
  const std::pair<const char*, std::string> stored[] = {
      {"installation folder", reg.ReadString("INSTALLDIR")},
      {"server's transaction folder", server.TransactionDir},
      {"log file", server.LogFileName},
      {"merchants' transaction folder", merchants.TransactionDir},
      {"merchant folder", merchants.GetTransactionFolder(0)},
  };
  const std::string expected[] = {root_.File("Quorlen"), root_.File("Quorlen/Transactions"),
                                  root_.File("Quorlen/QorlnSrv.log"), root_.File("Quorlen/Transactions"),
                                  root_.File("Quorlen/Transactions/Merchant1")};
  for (std::size_t i = 0; i < std::size(stored); ++i) EXPECT_EQ(stored[i].second, expected[i]) << stored[i].first;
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

// An operator may still name the folder as a drive path: it is stored as this
// machine's.
TEST_F(DefaultInstallationTest, AChangedMerchantFolderIsStoredAsThisMachinesPath) {
  ASSERT_TRUE(PrepareDefaultInstallation(TDefaultInstallation{}));
  TInstallationChanges changes;
  changes.merchantFolder = "C:\\Quorlen\\Transactions\\Store7";
  ChangeInstallation(changes);
  EXPECT_EQ(TVSKKDRini().GetTransactionFolder(0), root_.File("Quorlen/Transactions/Store7"));
  EXPECT_TRUE(DirectoryExists(root_.File("Quorlen/Transactions/Store7")));
}

// Written twice, as two runs against services on different ports do: the
// second run moves the service and keeps the store and its key.
TEST_F(DefaultInstallationTest, EFSNetAsTheProcessorReadsBackAsTheLinkReadsIt) {
  TDefaultInstallation installation;
  ASSERT_TRUE(PrepareDefaultInstallation(installation));
  TDefaultEFSNet efsnet{"https://localhost:4001/efsnet.asmx?WSDL", "/opt/peers/tls/ca.pem"};
  PrepareDefaultEFSNet(installation, efsnet);
  const std::string firstKey = TConcordINI().GetStoreKey(0);
  efsnet.serverLocation = "https://localhost:4002/efsnet.asmx?WSDL";
  PrepareDefaultEFSNet(installation, efsnet);

  const TConcordINI stores;
  struct Field {
    const char* name;
    std::function<std::string()> read;
    std::string expected;
  };
  const Field fields[] = {
      {"processor", [] { return std::to_string(TVSKKDRini().CreditCardProcessor); }, "1"},
      {"service", [&] { return stores.ServerLocation; }, "https://localhost:4002/efsnet.asmx?WSDL"},
      {"trusted CA", [] { return ReadEfsNetTransport().caBundle; }, "/opt/peers/tls/ca.pem"},
      {"stores", [&] { return std::to_string(stores.StoreCount); }, "1"},
      {"store id", [&] { return stores.GetStoreID(0); }, "STORE-0001"},
      {"store folder", [&] { return stores.GetTransactionFolder(0); }, MapPath(installation.merchantFolder)},
      {"store key kept", [&] { return stores.GetStoreKey(0); }, firstKey},
      {"store key length", [&] { return std::to_string(stores.GetStoreKey(0).size()); }, "32"},
  };
  for (const Field& field : fields) {
    EXPECT_EQ(field.read(), field.expected) << field.name;
  }
  // The gift cards stay with their processor unless EFSNet is to take them too.
  EXPECT_EQ(TVSKKDRini().GiftCardProcessor, 0);
  efsnet.gift = true;
  PrepareDefaultEFSNet(installation, efsnet);
  EXPECT_EQ(TVSKKDRini().GiftCardProcessor, 1);
  // The key is kept scrambled in the file, never in clear.
  std::string file;
  ASSERT_TRUE(ReadWholeFile(root_.File("Quorlen/Concord.ini"), file));
  EXPECT_EQ(file.find(firstKey), std::string::npos);
}

}  // namespace
}  // namespace quorlen
