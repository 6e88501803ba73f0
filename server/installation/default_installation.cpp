#include "server/installation/default_installation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/system/ou_reg.h"
#include "common/users/security.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/modem_line.h"
#include "platform/system_root.h"
#include "server/processing/processor_numbers.h"

namespace quorlen {

namespace {

constexpr const char* kInstallKey = "SOFTWARE\\Quorlen";
constexpr const char* kIpLinkSection = "IP LINK";

// A store key of 32 hex digits: a run against a simulated service needs no
// known one, and a shared built-in key would be one more secret in the open.
std::string RandomStoreKey() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    key += part;
  }
  return key;
}

// Names the device of a modem line in "<root>/etc/modems.ini".
void WriteModemLine(const std::string& lineName, const std::string& device) {
  TMemIniFile lines(ModemLinesFile());
  lines.WriteString(lineName, "DEVICE", device);
  if (!lines.UpdateFile()) throw EQuorlenError("Cannot write " + ModemLinesFile());
}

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
    reg.WriteString("INSTALLDIR", MapPath(installation.installDir));
  }
  ForceDirectories(MapPath(installation.installDir));
  ForceDirectories(MapPath(installation.transactionDir));
  ForceDirectories(MapPath(installation.merchantFolder));
  ForceDirectories(MapPath("C:\\TWL"));
  ForceDirectories(MapPath(installation.installDir + "\\History"));
  ForceDirectories(MapPath(installation.installDir + "\\LocalTran"));

  TMonitorSetup server;
  server.TransactionDir = MapPath(installation.transactionDir);
  server.IPPort = std::to_string(installation.ipPort);
  server.LogDetailToFile = true;
  server.LogFileName = MapPath(installation.logFileName);
  server.Save();

  TVSKKDRini merchants;
  merchants.TransactionDir = MapPath(installation.transactionDir);
  merchants.UseLocalModem = true;
  // The Connection page offers 1 to 5 attempts: a new root starts with one, not a blank box.
  if (merchants.DialAttempts.empty()) merchants.DialAttempts = "1";
  while (merchants.MerchantCount > 0) merchants.DeleteMerchant(0);
  merchants.AddMerchant(installation.merchantId, installation.bankId, MapPath(installation.merchantFolder), "R");
  TUserList users = LoadUsers(merchants);
  users[0].EnableAllUserSecurity = false;
  StoreUsers(merchants, users);
  merchants.Save();
  return true;
}

void ChangeInstallation(const TInstallationChanges& changes) {
  if (changes.ipPort) {
    TMonitorSetup server;
    server.IPPort = std::to_string(*changes.ipPort);
    server.Save();
  }
  if (!changes.merchantId && !changes.bankId && !changes.merchantFolder) return;
  TVSKKDRini merchants;
  if (merchants.MerchantCount == 0) throw EQuorlenError("The installation has no merchant to change");
  const std::string folder =
      changes.merchantFolder ? MapPath(*changes.merchantFolder) : merchants.GetTransactionFolder(0);
  ForceDirectories(MapPath(folder));
  if (!merchants.ModifyMerchant(0, changes.merchantId.value_or(merchants.GetMerchantID(0)),
                                changes.bankId.value_or(merchants.GetBankID(0)), folder, merchants.GetMarketType(0)))
    throw EQuorlenError("The first merchant cannot be changed");
  merchants.Save();
}

std::string ServerOptionsFile() {
  const char* given = std::getenv(kServerOptionsFileVariable);
  return given != nullptr && *given != '\0' ? std::string(given) : std::string(kServerOptionsFile);
}

void WriteServerOptions(bool training) {
  const std::string text =
      "# The headless server's options (quorlen-server.service), written by quorlen-setup as root.\n"
      "QUORLEN_SERVER_OPTIONS=" + std::string(training ? "/T" : "") + "\n";
  const std::string file = ServerOptionsFile();
  const std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos && slash > 0) (void)ForceDirectories(file.substr(0, slash), 0755);
  // Read by the service manager as the service's environment: root's to
  // write, never in a folder of the group, which could put anything there.
  if (!WriteFileAtomic(file, text, 0644)) {
    throw EQuorlenError("Cannot write " + file + ": " + std::strerror(errno) +
                        " (the headless server's options are root's: run quorlen-setup --training as root)");
  }
}

void PrepareDefaultEFSNet(const TDefaultInstallation& installation, const TDefaultEFSNet& efsnet) {
  TConcordINI stores;
  stores.ServerLocation = efsnet.serverLocation;
  if (stores.StoreCount == 0) stores.AddStore(efsnet.storeId, RandomStoreKey(), MapPath(installation.merchantFolder));
  stores.Save();
  // The link reads the CA it trusts straight from the file; it is no setting of the store list.
  TMemIniFile file(MapPath(stores.FileName()));
  file.WriteString("SETUP", "CABUNDLE", efsnet.caBundle);
  if (!file.UpdateFile()) throw EQuorlenError("Cannot write " + stores.FileName());

  TVSKKDRini merchants;
  merchants.CreditCardProcessor = kConcordEFSNet;
  if (efsnet.gift) merchants.GiftCardProcessor = kConcordEFSNet;
  merchants.Save();
}

void PrepareDefaultFirstProcessor(const TDefaultFirstProcessor& firstProcessor) {
  const bool modem = !firstProcessor.device.empty();
  const bool ip = !firstProcessor.ipHost.empty();
  if (modem) WriteModemLine(firstProcessor.lineName, firstProcessor.device);

  TVSKKDRini merchants;
  merchants.CreditCardProcessor = kFirstProcessor;
  merchants.CommTypePrimary = ip ? ConnTypeIP : ConnTypeModem;
  // The modem only as the back-up of the IP link: a failed connection
  // switches to it. Without a modem the IP link stays the only way.
  merchants.CommTypeSecondary = ip && !modem ? ConnTypeIP : ConnTypeModem;
  if (ip) {
    merchants.IPType = ConnTypeIPSSL;
    // One gateway: the secondary is the same host, tried once more.
    merchants.IPSSLAddressPrimary = firstProcessor.ipHost;
    merchants.IPSSLAddressSecondary = firstProcessor.ipHost;
    merchants.IPPort = std::to_string(firstProcessor.ipPort);
  }
  if (modem) {
    merchants.CCAuthPrimary = firstProcessor.phoneNumber;
    merchants.Line = firstProcessor.lineName;
    // An empty speed would be saved as an empty key, which the local server
    // reads as no speed at all and refuses the line.
    if (merchants.PrimaryModemSpeed.empty()) merchants.PrimaryModemSpeed = "1200";
  }
  // Every transaction is a call of its own, not held for the next one.
  merchants.HoldLineTime = 0;
  merchants.Save();

  // The IP link reads the CAs it trusts straight from the file; no setting of
  // the merchant list. Absent, the system's are trusted.
  TMemIniFile file(MapPath(TwlIniPath));
  if (firstProcessor.caBundle.empty()) {
    file.DeleteKey(kIpLinkSection, "CABUNDLE");
  } else {
    file.WriteString(kIpLinkSection, "CABUNDLE", firstProcessor.caBundle);
  }
  if (!file.UpdateFile()) throw EQuorlenError(std::string("Cannot write ") + TwlIniPath);
}

void PrepareDefaultGiftProcessor(const TDefaultGiftProcessor& giftProcessor) {
  const bool modem = !giftProcessor.device.empty();
  if (modem) WriteModemLine(giftProcessor.lineName, giftProcessor.device);

  const std::string giftFile = MapPath(FzIniPath);
  ForceDirectories(giftFile.substr(0, giftFile.find_last_of('/')));
  TMemIniFile gift(giftFile);
  gift.WriteString("COMMTYPE", "COMMTYPEPRIMARY", ConnTypeModem);
  if (!giftProcessor.webUrl.empty()) {
    gift.WriteString("COMMTYPE", "COMMTYPEPRIMARY", ConnTypeIP);
    gift.WriteString("COMMTYPE", "COMMTYPESECONDARY", modem ? ConnTypeModem : ConnTypeIP);
    gift.WriteString("IP SETTINGS", "PRIMARYIPURL", giftProcessor.webUrl);
    gift.WriteString("IP SETTINGS", "TESTURL", giftProcessor.webUrl);
    gift.WriteString("IP SETTINGS", "CABUNDLE", giftProcessor.caBundle);
  }
  gift.WriteString("MERCHANT DETAILS", "CLIENTID", "CLIENT1");
  gift.WriteString("MERCHANT DETAILS", "STORENUMBER", "0001");
  if (modem) {
    gift.WriteString("PHONE NUMBERS", "CCAUTHPRIMARY", giftProcessor.phoneNumber);
    gift.WriteString("MODEM SETTINGS", "LINE", giftProcessor.lineName);
  }
  gift.WriteString("MODEM SETTINGS", "HOLDLINETIME", "0");
  gift.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
  gift.WriteString("LOGFILE", "LOG", "YES");
  if (!gift.UpdateFile()) throw EQuorlenError("Cannot write " + giftFile);

  TVSKKDRini merchants;
  merchants.GiftCardProcessor = kFennick;
  merchants.Save();
}

}  // namespace quorlen
