#pragma once
// Card sales through the real programs (QorlnSrv, KdrCom and the key service
// VURazodiru) to the first processor's simulated host over IP, on a root of
// the test's own: what the key service hands out decides where each sale's
// card number goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen::testing {

inline const std::string kSaleMerchant = "Quorlen/Transactions/Merchant1/";
inline constexpr const char* kSaleCard = "4111111111111111";

inline std::string CardSale(const std::string& amount) {
  return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
         "<ACCOUNT>" + std::string(kSaleCard) + "</ACCOUNT><EXPIRATION>3012</EXPIRATION><AMOUNT>" +
         amount + "</AMOUNT><ZIP>55555</ZIP><ADDRESS>1 MAIN ST</ADDRESS><CV>123</CV></TRANSACTION></QVTRANSACTION>";
}

inline int Occurrences(const std::string& text, const std::string& of) {
  int n = 0;
  for (std::size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
  return n;
}

class KeySaleTest : public RealServerTest {
 protected:
  // The installation pointed at the simulated host, KdrCom registered; the
  // key service and the server are the test's to start.
  void PrepareHost() {
    host_ = std::make_unique<TarnwellIpHost>(root_.File("ip-host"), R"({"tls": "host"})");
    ASSERT_NE(host_->Port(), 0);
    const pid_t defaults =
        Start({BuildDir() + "/server/shell/QorlnSrvDefaults", "--ip", "127.0.0.1:" + std::to_string(host_->Port()),
               "--ca-bundle", SourceDir() + "/tests/peers/tls/ca.pem"},
              root_.File("defaults.out"));
    ASSERT_EQ(WaitExit(defaults), 0) << root_.Read("defaults.out");
    ASSERT_EQ(WaitExit(Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("register.out"))), 0);
    training_ = false;
  }
  // The card numbers stored, in row order.
  static std::vector<std::string> Accounts() {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.ExecWaiting("select ACCOUNT from QVTRANSACTION where ACCOUNT is not null and ACCOUNT <> '' order by QVID");
    std::vector<std::string> accounts;
    while (database.Next()) accounts.push_back(database.Column(1).AsString());
    return accounts;
  }
  // Every stored card number reads under `key`.
  static void ExpectAllUnder(const std::string& key, std::size_t rows) {
    const std::vector<std::string> accounts = Accounts();
    EXPECT_EQ(accounts.size(), rows);
    for (const std::string& account : accounts) {
      std::string plain;
      EXPECT_TRUE(TQVEncrypt(key).TryDecryptString(account, plain) && plain == kSaleCard);
    }
  }
  void StopBoth() {
    StopProcesses();
    KillProgramsOfThisRoot("KdrCom");
  }
  void StartBoth() {
    StartKeyService();
    LaunchServer();
  }
  // The point of sale's answer to a sale dropped now.
  std::string SaleAnswer(const std::string& name, const std::string& amount = "12.00") {
    WriteRequest(kSaleMerchant + name + ".QVR", CardSale(amount));
    return Answer(kSaleMerchant + name + ".QVA");
  }
  static bool Approved(const std::string& answer) {
    return answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
  }
  // Every audit entry's texts, one line each.
  std::string Audit() const {
    std::string all;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      all += entry.source + ":";
      for (const std::string& field : entry.strings) all += "\t" + field;
      all += "\n";
    }
    return all;
  }
  // A copy of the key service's folder, and one put back as the
  // administrator's guide restores it (the service's own modes).
  void KeepKeyFolder(const std::string& where) {
    std::filesystem::copy(KeyServiceFolder(), where, std::filesystem::copy_options::recursive);
  }
  void PutKeyFolderBack(const std::string& kept) {
    std::filesystem::remove_all(KeyServiceFolder());
    std::filesystem::copy(kept, KeyServiceFolder(), std::filesystem::copy_options::recursive);
    ASSERT_EQ(::chmod(KeyServiceFolder().c_str(), 0700), 0);
    for (const auto& file : std::filesystem::directory_iterator(KeyServiceFolder()))
      ASSERT_EQ(::chmod(file.path().c_str(), 0600), 0);
  }

  std::unique_ptr<TarnwellIpHost> host_;
};

}  // namespace quorlen::testing
