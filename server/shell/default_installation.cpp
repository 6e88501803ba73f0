#include "server/shell/default_installation.h"

#include "common/settings/monitor_setup.h"
#include "common/system/ou_reg.h"
#include "common/users/security.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kInstallKey = "SOFTWARE\\Quorlen";

}  // namespace

bool InstallationExists() {
  try {
    TOUReg reg;
    reg.RootKey = hkey_LOCAL_MACHINE;
    reg.SetKey(kInstallKey);
    reg.AccessMask.key_ALL_ACCESS = false;
    reg.AccessMask.key_READ = true;
    return reg.OpenKey(false) && !reg.ReadString("INSTALLDIR").empty();
  } catch (...) {
    return false;
  }
}

bool PrepareDefaultInstallation(const TDefaultInstallation& installation, bool force) {
  if (InstallationExists() && !force) return false;
  {
    TOUReg reg;
    reg.RootKey = hkey_LOCAL_MACHINE;
    reg.SetKey(kInstallKey);
    reg.OpenKey(true);
    reg.WriteString("INSTALLDIR", installation.installDir);
  }
  ForceDirectories(MapPath(installation.installDir));
  ForceDirectories(MapPath(installation.transactionDir));
  ForceDirectories(MapPath(installation.merchantFolder));
  ForceDirectories(MapPath("C:\\TWL"));
  ForceDirectories(MapPath(installation.installDir + "\\History"));
  ForceDirectories(MapPath(installation.installDir + "\\LocalTran"));

  TMonitorSetup server;
  server.TransactionDir = installation.transactionDir;
  server.IPPort = std::to_string(installation.ipPort);
  server.LogDetailToFile = true;
  server.LogFileName = installation.logFileName;
  server.Save();

  TVSKKDRini merchants;
  merchants.TransactionDir = installation.transactionDir;
  merchants.UseLocalModem = true;
  while (merchants.MerchantCount > 0) merchants.DeleteMerchant(0);
  merchants.AddMerchant(installation.merchantId, installation.bankId, installation.merchantFolder, "R");
  TUserList users = LoadUsers(merchants);
  users[0].EnableAllUserSecurity = false;
  StoreUsers(merchants, users);
  merchants.Save();
  return true;
}

}  // namespace quorlen
