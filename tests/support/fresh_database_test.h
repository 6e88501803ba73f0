#pragma once
// A root of its own with a fresh transaction database in its History folder,
// and a busy wait of a few milliseconds standing in for the programs' seconds.
#include <chrono>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

// A card sale of 10.50 of the first processor as a link program journals it,
// with the reversal the server would take it back with ("" for none).
inline TQVTransactionValues JournalledSaleValues(const char* reversalNo = "") {
  TQVTransactionValues v;
  v.QVPROCESSOR = "1";
  v.TRANTYPE = "1";
  v.ACCOUNT = "4111111111111111";
  v.ACCOUNTX = "XXXXXXXXXXXX1111";
  v.AMT = "1050";
  v.REVERSALNO = reversalNo;
  return v;
}

class FreshDatabaseTest : public TempRootTest {
 protected:
  static constexpr TQVRetryPolicy kShortWait{4, std::chrono::milliseconds(5)};

  void SetUp() override {
    TempRootTest::SetUp();
    previous_ = TQVDatabase::DefaultRetryPolicy();
    TQVDatabase::SetDefaultRetryPolicy(kShortWait);
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    path_ = root_.File("History/tran.qdb");
    TQVDatabase(path_).VerifyAndUpgrade();
  }
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(previous_);
    TempRootTest::TearDown();
  }

  static TQVTransactionValues JournalledSale(const char* reversalNo = "") { return JournalledSaleValues(reversalNo); }

  // One column of the stored rows, in id order.
  std::vector<std::string> Stored(const char* column) {
    TQVDatabase database(path_);
    database.Exec(std::string("select ") + column + " from QVTRANSACTION order by QVID");
    std::vector<std::string> values;
    while (database.Next()) values.push_back(database.Column(1).AsString());
    return values;
  }

  TQVRetryPolicy previous_;
  std::string path_;
};

}  // namespace quorlen::testing
