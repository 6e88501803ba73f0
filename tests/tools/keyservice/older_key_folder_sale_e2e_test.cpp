// The key service's folder put back from a copy taken before the last key
// change, with the real programs and the first processor's simulated host:
// no sale is stored under the older key; card sales are declined saying that
// the service holds a key other than the card data's, told once in the trace
// and the audit; and once the newer folder is back, while everything runs,
// the sales go on under the card data's key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "tests/tools/keyservice/key_sale_fixture.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {
namespace {

constexpr const char* kOlder = "the key before the change";
constexpr const char* kNewer = "the key after the change";

class OlderKeyFolderSaleTest : public testing::KeySaleTest {
 protected:
  // What a key change does with the rows: each card number under the new key.
  static void ReEncryptRows(const std::string& from, const std::string& to) {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.ExecWaiting("select QVID, ACCOUNT from QVTRANSACTION where ACCOUNT is not null and ACCOUNT <> ''");
    std::vector<std::pair<long long, std::string>> rows;
    while (database.Next()) {
      // One column object serves every read: each value copied before the next.
      const long long id = database.Column(1).AsInteger();
      rows.emplace_back(id, database.Column(2).AsString());
    }
    for (auto& [id, account] : rows) {
      const std::string plain = TQVEncrypt(from).DecryptString(account);
      database.ExecWaiting("update QVTRANSACTION set ACCOUNT = ? where QVID = ?",
                           {TQVEncrypt(to).EncryptString(plain), id});
    }
  }
  std::string Sign() const {
    std::string text;
    (void)ReadWholeFile(TQVDatabase::GetDatabasePath() + ".keycheck", text);
    return Unterminated(text);
  }
};

TEST_F(OlderKeyFolderSaleTest, SalesAreDeclinedUnderTheOlderFolderAndGoOnOnceTheNewerIsBack) {
  ASSERT_NO_FATAL_FAILURE(PrepareHost());
  ASSERT_TRUE(testing::HoldKey(kOlder));
  StartBoth();
  EXPECT_TRUE(Approved(SaleAnswer("SALE1"))) << Log();
  ExpectAllUnder(kOlder, 1);
  StopBoth();
  const std::string older = root_.File("keyservice.older");
  KeepKeyFolder(older);

  // The key change: the rows under the new key, and the new key stored.
  ReEncryptRows(kOlder, kNewer);
  ExpectAllUnder(kNewer, 1);
  StartKeyService();
  ASSERT_TRUE(TEncryptionKey().StoreKey(kNewer));
  ASSERT_TRUE(OpensAsKeyCheck(Sign(), kNewer));
  LaunchServer();
  EXPECT_TRUE(Approved(SaleAnswer("SALE2"))) << Log();
  ExpectAllUnder(kNewer, 2);
  StopBoth();
  const std::string newer = root_.File("keyservice.newer");
  KeepKeyFolder(newer);

  // The older folder put back as the guide restores, both started again.
  ASSERT_NO_FATAL_FAILURE(PutKeyFolderBack(older));
  StartBoth();
  for (const char* name : {"SALE3", "SALE4"}) {
    SCOPED_TRACE(name);
    const std::string answer = SaleAnswer(name, "13.00");
    EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
    EXPECT_NE(answer.find(kKeyServiceOtherKeyText), std::string::npos) << answer;
  }
  ExpectAllUnder(kNewer, 2);
  EXPECT_TRUE(OpensAsKeyCheck(Sign(), kNewer)) << "the older key's check was written over the card data's";
  EXPECT_EQ(host_->Details("message").size(), 2u) << "a declined sale reached the host";
  EXPECT_EQ(testing::Occurrences(Log(), std::string("ERROR: ProcessTransaction- ") + kKeyServiceOtherKeyText), 1)
      << Log();
  const std::string audit = Audit();
  EXPECT_EQ(testing::Occurrences(audit, std::string(kKeyServiceOtherKeyText) +
                                            "; requests with card data are declined"),
            1)
      << audit;
  EXPECT_EQ(testing::Occurrences(audit, "holding a key it does not hand out"), 1) << audit;

  // The newer folder put back while everything runs: the next sale goes on.
  ASSERT_NO_FATAL_FAILURE(PutKeyFolderBack(newer));
  EXPECT_TRUE(Approved(SaleAnswer("SALE5", "14.00"))) << Log();
  ExpectAllUnder(kNewer, 3);
  EXPECT_EQ(host_->Details("message").size(), 3u);
}

}  // namespace
}  // namespace quorlen
