// The key's folder moved away while the server and the key service are down,
// both started again, with the real programs and the first processor's
// simulated host: no sale is stored under the built-in key; card sales are
// declined saying what to restore, told once in the trace and the audit; and
// once the folder is back the sales go under the owner's key again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr const char* kOwnersKey = "the owner's key";

std::string Sale(const std::string& amount) {
  return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
         "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>3012</EXPIRATION><AMOUNT>" +
         amount + "</AMOUNT><ZIP>55555</ZIP><ADDRESS>1 MAIN ST</ADDRESS><CV>123</CV></TRANSACTION></QVTRANSACTION>";
}

class LostKeySaleTest : public testing::RealServerTest {
 protected:
  // The card numbers stored, in row order.
  static std::vector<std::string> Accounts() {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.ExecWaiting("select ACCOUNT from QVTRANSACTION where ACCOUNT is not null and ACCOUNT <> '' order by QVID");
    std::vector<std::string> accounts;
    while (database.Next()) accounts.push_back(database.Column(1).AsString());
    return accounts;
  }
  // Every stored card number reads under the owner's key.
  static void ExpectAllUnderTheOwnersKey(std::size_t rows) {
    const std::vector<std::string> accounts = Accounts();
    EXPECT_EQ(accounts.size(), rows);
    for (const std::string& account : accounts) {
      std::string plain;
      EXPECT_TRUE(TQVEncrypt(kOwnersKey).TryDecryptString(account, plain) && plain == "4111111111111111");
    }
  }
  void StopBoth() {
    StopProcesses();
    testing::KillProgramsOfThisRoot("KdrCom");
  }
  void StartBoth() {
    StartKeyService();
    LaunchServer();
  }
  int Count(const std::string& text, const std::string& of) {
    int n = 0;
    for (std::size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
    return n;
  }
};

TEST_F(LostKeySaleTest, SalesAreDeclinedUntilTheKeyFolderIsBackAndNeverStoredUnderTheBuiltInKey) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"tls": "host"})");
  ASSERT_NE(host.Port(), 0);
  const pid_t defaults = testing::Start(
      {testing::BuildDir() + "/server/shell/QorlnSrvDefaults", "--ip", "127.0.0.1:" + std::to_string(host.Port()),
       "--ca-bundle", testing::SourceDir() + "/tests/peers/tls/ca.pem"},
      root_.File("defaults.out"));
  ASSERT_EQ(testing::WaitExit(defaults), 0) << root_.Read("defaults.out");
  ASSERT_EQ(testing::WaitExit(testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("register.out"))), 0);
  training_ = false;
  ASSERT_TRUE(testing::HoldKey(kOwnersKey));
  StartBoth();
  WriteRequest(kMerchant + "SALE1.QVR", Sale("12.00"));
  EXPECT_NE(Answer(kMerchant + "SALE1.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << Log();
  ExpectAllUnderTheOwnersKey(1);

  // Root moves the folder away while both are down.
  StopBoth();
  const std::string folder = testing::KeyServiceFolder();
  const std::string aside = root_.File("keyservice.backup");
  ASSERT_EQ(::rename(folder.c_str(), aside.c_str()), 0);
  StartBoth();
  for (const char* name : {"SALE2", "SALE3"}) {
    SCOPED_TRACE(name);
    WriteRequest(kMerchant + name + ".QVR", Sale("13.00"));
    const std::string answer = Answer(kMerchant + name + ".QVA");
    EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("restore the keyservice folder from the backup"), std::string::npos) << answer;
  }
  ExpectAllUnderTheOwnersKey(1);
  EXPECT_EQ(host.Details("message").size(), 1u) << "a declined sale reached the host";
  // Told once in the trace and once in the audit, whatever number of sales.
  EXPECT_EQ(Count(Log(), "ERROR: ProcessTransaction- The card data key cannot be read: the key service holds no key"), 1)
      << Log();
  int audited = 0;
  int keyServiceSaid = 0;
  for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
    std::string text;
    for (const std::string& field : entry.strings) text += field + "\t";
    // Each declined sale has its own entry as every request has; the episode one.
    if (text.find("the key service holds no key but the card data is stored under one - restore the keyservice folder "
                  "from the backup; requests with card data are declined") != std::string::npos)
      ++audited;
    if (entry.source == KeyServiceProgramName && text.find(", holding no key: ") != std::string::npos)
      ++keyServiceSaid;
    // The server's look at whether its key service runs is a request it answers.
    EXPECT_EQ(text.find("no complete request"), std::string::npos) << text;
    EXPECT_EQ(text.find("refused a connection"), std::string::npos) << text;
  }
  EXPECT_EQ(audited, 1);
  EXPECT_EQ(keyServiceSaid, 1);

  // The folder put back as the README says: both stopped, the folder restored, both started.
  StopBoth();
  std::filesystem::remove_all(folder);
  ASSERT_EQ(::rename(aside.c_str(), folder.c_str()), 0);
  StartBoth();
  WriteRequest(kMerchant + "SALE4.QVR", Sale("14.00"));
  EXPECT_NE(Answer(kMerchant + "SALE4.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << Log();
  ExpectAllUnderTheOwnersKey(2);
}

}  // namespace
}  // namespace quorlen
