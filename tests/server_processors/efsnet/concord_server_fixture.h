#pragma once
// The real QorlnSrv with EFSNet as its credit-card processor and two stores,
// each with a transaction folder of its own, beside the simulated EFSNet
// service: the tests drop request files into the stores' folders and read
// the answers, the stored rows and the service's record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/base/text_helpers.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/store/qv_database.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {

inline constexpr const char* kCard = "4111111111111111";
inline constexpr const char* kKey1 = "K3y-0f-the-st0re";
inline constexpr const char* kKey2 = "K3y-0f-st0re-tw0";
inline const std::string kStore1 = "Quorlen/Transactions/Store1/";
inline const std::string kStore2 = "Quorlen/Transactions/Store2/";

class ConcordServerTest : public RealServerTest {
 protected:
  // The default installation with EFSNet as its credit-card processor and two
  // stores, each with a transaction folder of its own.
  // `listener`: the stores are merchants of the request listener too.
  // `gift`: EFSNet is the gift-card processor too.
  void Install(const EfsNetService& service, bool listener = false, bool gift = false) {
    PrepareDefaultInstallation(installation_);
    TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    merchant.WriteString("PROCESSOR", "CREDITCARD", "CONCORD");
    if (gift) {
      merchant.WriteString("PROCESSOR", "GIFTCARD", "CONCORD");
      // Its line is dropped before every gift request.
      const pid_t registration = Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("kdrcom.out"));
      ASSERT_EQ(WaitExit(registration), 0);
    }
    ASSERT_TRUE(merchant.UpdateFile());
    ForceDirectories(root_.File(kStore1));
    ForceDirectories(root_.File(kStore2));
    root_.Write("Quorlen/Concord.ini", "[SETUP]\r\nCABUNDLE=" + TestCaBundle() +
                                           "\r\nCONNECTTIMEOUT=5\r\nCALLTIMEOUT=10\r\nSERVERLOCATION=" +
                                           service.DescriptionUrl() + "\r\n");
    TConcordINI settings;
    settings.AddStore("STORE-0042", kKey1, "C:\\Quorlen\\Transactions\\Store1");
    settings.AddStore("STORE-0077", kKey2, "C:\\Quorlen\\Transactions\\Store2");
    settings.Save();
    if (listener) {
      TMonitorSetup server;
      server.MultiMerchantCount = 2;
      server.MultiMerchant[0].MerchantID = "STORE-0042";
      server.MultiMerchant[1].MerchantID = "STORE-0077";
      server.Save();
    }
    // The service's record of what it received is the processor's side, not the system's.
    pointOfSaleRequests_.push_back("efsnet-record.xml");
    training_ = false;
    StartKeyService();
    LaunchServer();
  }

  std::string Stored(const std::string& column, const std::string& where) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    // Read while the server may write: its reversals go beside its requests.
    database.ExecWaiting("select " + column + " from QVTRANSACTION where " + where);
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

  // The names and contents of a folder's files, for a failure's message.
  std::string Listing(const std::string& folder) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File(folder))) {
      std::string content;
      (void)ReadWholeFile(entry.path().string(), content);
      text += entry.path().filename().string() + ": " + content.substr(0, 200) + "\n";
    }
    return text;
  }

  static std::string Param(const RecordedCall& call, const std::string& name) {
    for (const auto& [n, value] : call.params) {
      if (n == name) return value;
    }
    return "<absent>";
  }
};

}  // namespace quorlen::testing
