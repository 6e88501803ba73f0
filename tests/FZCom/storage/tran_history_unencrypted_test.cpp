// Storing gift rows while the encryption library is missing: its own program,
// so that no earlier load of the same process hides the missing library.
#include <gtest/gtest.h>

#include <memory>

#include "FZCom/storage/tran_history.h"
#include "common/base/qv_exception.h"
#include "linkservers/support/videre_binding.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class UnencryptedGiftRowTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    ASSERT_TRUE(ForceDirectories(root_.File("programs")));
    SetVidereFolderForTesting(root_.File("programs"));
    db_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    db_->VerifyAndUpgrade();
  }
  void TearDown() override {
    SetVidereFolderForTesting("");
    testing::TempRootTest::TearDown();
  }
  int64_t Integer(const std::string& sql) {
    db_->Exec(sql);
    return db_->Next() ? db_->Column(1).AsInteger() : -1;
  }

  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(UnencryptedGiftRowTest, CardDataThatCannotBeEncryptedIsRefusedNeverStoredAsNull) {
  for (const auto field : {&CFZTranData::ACCOUNT, &CFZTranData::CHECK_CUSTOMERID, &CFZTranData::CHECK_STATECODE}) {
    CFZTranData record;
    record.TRANTYPE = "406";
    record.*field = "6035710000001234";
    CFZTranHistory history;
    EXPECT_THROW(history.AddRecord(record), EQuorlenError);
  }
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 0);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 0);

  // A row without card data needs no encryption and is stored.
  CFZTranData closeOut;
  closeOut.TRANTYPE = "411";
  CFZTranHistory history;
  EXPECT_TRUE(history.AddRecord(closeOut));
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 1);
}

}  // namespace
}  // namespace quorlen
