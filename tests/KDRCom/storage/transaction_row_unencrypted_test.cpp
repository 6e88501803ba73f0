// Storing rows while the encryption library is missing: its own program, so
// that no earlier load of the same process hides the missing library.
#include <gtest/gtest.h>

#include <memory>

#include "KDRCom/storage/transaction_row.h"
#include "linkservers/support/videre_binding.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Points the encryption library's folder at a directory that was just created empty, then opens
// and upgrades a database for the test. The clock is fixed because the log check below compares
// complete time stamps.
class UnencryptedRowTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::FixClock(2006, 12, 8, 9, 30, 15);
    ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    ASSERT_TRUE(ForceDirectories(root_.File("programs")));
    SetVidereFolderForTesting(root_.File("programs"));
    db_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    db_->VerifyAndUpgrade();
  }
  void TearDown() override {
    // The folder is set through a free function, not a member, so it is reset here before the base
    // class tears down the root.
    SetVidereFolderForTesting("");
    testing::TempRootTest::TearDown();
  }
  // Returns -1 when the query yields no row, which keeps an empty result apart from a real count
  // or id of 0.
  int64_t Integer(const std::string& sql) {
    db_->Exec(sql);
    return db_->Next() ? db_->Column(1).AsInteger() : -1;
  }

  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(UnencryptedRowTest, CardDataThatCannotBeEncryptedIsRefusedNeverStoredAsNull) {
  // Each row carries a single card field, so a field that slipped through could not hide behind
  // the refusal of another.
  for (const auto field : {&CTranData::ACCOUNT, &CTranData::CHECK_CUSTOMERID, &CTranData::CHECK_STATECODE}) {
    CTranData row;
    row.TRANTYPE = "200";
    row.*field = "D1234567";
    CDatabase database;
    EXPECT_FALSE(database.AddRecordData(row));
  }
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 0);
  // A refused row must not use up an id either, so the counter still stands at 0 after three
  // attempts.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 0);
  const std::string stamp = "12/08/2006 09:30:15.000  Error in CDatabase::AddRecordData: Cannot encrypt ";
  std::string log;
  ASSERT_TRUE(ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), log));
  // Comparing the whole file proves one line per refused row, in loop order, and nothing else
  // logged.
  EXPECT_EQ(log, stamp + "ACCOUNT\r\n" + stamp + "CHECK_CUSTOMERID\r\n" + stamp + "CHECK_STATECODE\r\n");

  // A row without card data needs no encryption and is stored.
  CTranData totals;
  totals.TRANTYPE = "300";
  totals.SETTLE_BATCHCNT = "1";
  CDatabase database;
  EXPECT_TRUE(database.AddRecordData(totals));
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 1);
}

}  // namespace
}  // namespace quorlen
