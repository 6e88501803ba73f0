/*
 * Writes what a first run needs: the install directory in the registry, the folders, the server
 * and merchant settings and, if asked for, an EFSNet store. PrepareDefaultInstallation lays this
 * base; PrepareDefaultEFSNet creates no folder or registry value and leaves those to it.
 */
#include "server/shell/default_installation.h"

#include <cstdio>
#include <random>

#include "common/base/qv_exception.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/system/ou_reg.h"
#include "common/users/security.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kInstallKey = "SOFTWARE\\Quorlen";
constexpr unsigned char kConcordEFSNet = 1;

// A store key of 32 hex digits: a run against a simulated service needs no
// known one, and a shared built-in key would be one more secret in the open.
std::string RandomStoreKey() {
  std::random_device random;
  std::string key;
  // Four parts of eight digits make the 32. Padding keeps the length fixed: 0x1a2b becomes
  // "00001a2b", and the ninth char holds the terminator.
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    key += part;
  }
  return key;
}

}  // namespace

// Needs both the key and a non-empty INSTALLDIR. An exception counts as no installation.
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
  // With force set, an existing installation is written over.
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
  // The list was emptied first, so a forced second run still ends with this single merchant.
  merchants.AddMerchant(installation.merchantId, installation.bankId, installation.merchantFolder, "R");
  TUserList users = LoadUsers(merchants);
  users[0].EnableAllUserSecurity = false;
  // The users are put back into the merchant settings before Save, which is what writes them out.
  StoreUsers(merchants, users);
  merchants.Save();
  return true;
}

void PrepareDefaultEFSNet(const TDefaultInstallation& installation, const TDefaultEFSNet& efsnet) {
  TConcordINI stores;
  stores.ServerLocation = efsnet.serverLocation;
  // An existing store keeps its key; a random one is made just for an empty list.
  if (stores.StoreCount == 0) stores.AddStore(efsnet.storeId, RandomStoreKey(), installation.merchantFolder);
  // Saved before the file is opened again below, so that the copy held in memory includes the
  // stores when UpdateFile writes it back.
  stores.Save();
  // The link reads the CA it trusts straight from the file; it is no setting of the store list.
  TMemIniFile file(MapPath(stores.FileName()));
  file.WriteString("SETUP", "CABUNDLE", efsnet.caBundle);
  if (!file.UpdateFile()) throw EQuorlenError("Cannot write " + stores.FileName());

  TVSKKDRini merchants;
  merchants.CreditCardProcessor = kConcordEFSNet;
  merchants.Save();
}

}  // namespace quorlen
