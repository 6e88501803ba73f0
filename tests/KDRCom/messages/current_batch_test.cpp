// The current batch as the partial reversal finds it: the newest record with a
// batch amount in the card and check file or the debit file, and, since
// KdrCom no longer writes those files, the newest approved first-processor
// row of the database when they give none.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/KDRCom/messages/response_fixtures.h"

namespace quorlen::testing {
namespace {

// A card and check record: item, batch, batch amount and time at positions 6, 7, 8 and 10.
std::string CardRecord(const std::string& batch, const std::string& amount, const std::string& time) {
  return "3.1 ,CC Purchase , 4111 , 1225 , 000 , AP , 1 , " + batch + " , " + amount + " , 061208 , " + time +
         " , A , 123456 , 1000\r\n";
}
// A debit record: batch, batch amount and time at positions 6, 7 and 9.
std::string DebitRecord(const std::string& batch, const std::string& amount, const std::string& time) {
  return "3.1 ,DB Purchase , 41AB , 2512 , AP , 5 , " + batch + " , " + amount + " , 061208 , " + time +
         " , 000 , 1000 , 01 , 123 , 456 , 1 , C1 , u1 ,  u2 ,  u3 , M1 , B1 , XXXX1111 , VIS , 20061208 , " +
         time + "\r\n";
}

class CurrentBatchTest : public ResponseTest {
 protected:
  // Rows of the first processor and others; only the first one counts.
  void StoreRows() {
    db_->Exec(
        "insert into QVTRANSACTION (QVID, QVPROCESSOR, RESULTCODE, BATCHNO) values "
        "(1, 1, '000', '0041'), (2, 1, '000', '0042'), (3, 1, '005', '0099'), (4, 2, '000', '0077'), "
        "(5, 1, '000', NULL), (6, 1, '000', '')");
  }
  static std::pair<std::string, std::string> CurrentBatch() {
    CAdmClrHostResp response("", "", "", "");
    std::pair<std::string, std::string> batch;
    response.GetCurrentBatchAmtAndNoFromFiles(batch.first, batch.second);
    return batch;
  }
};

TEST_F(CurrentBatchTest, NewestRecordWithABatchAmountWins) {
  struct Case {
    const char* name;
    std::string card, debit;
    std::string batchNo, batchAmt;
  };
  const Case cases[] = {
      {"blank batch amounts are passed over",
       CardRecord("0041", "1500", "101000") + CardRecord("0042", "   ", "101100"), "", "0041", "1500"},
      {"the only file with records", "", DebitRecord("0050", "3000", "090000"), "0050", "3000"},
      {"equal times go to the card file", CardRecord("0042", "1500", "101500"),
       DebitRecord("0050", "3000", "101500"), "0042", "1500"},
      {"a later debit record wins", CardRecord("0042", "1500", "101500"), DebitRecord("0050", "3000", "101501"),
       "0050", "3000"},
      {"a later card record wins", CardRecord("0042", "1500", "101502") + CardRecord("0043", " ", "101600"),
       DebitRecord("0050", "3000", "101501") + DebitRecord("0051", "", "101700"), "0042", "1500"},
  };
  for (const Case& c : cases) {
    root_.Write("TWL/CC_CHFile.dat", c.card);
    root_.Write("TWL/DC_TRANSFile.dat", c.debit);
    EXPECT_EQ(CurrentBatch(), std::make_pair(c.batchNo, c.batchAmt)) << c.name;
  }
  // A database row does not replace a batch the files give.
  StoreRows();
  EXPECT_EQ(CurrentBatch().first, "0042");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(CurrentBatchTest, FilesWithoutABatchLeaveItToTheDatabase) {
  EXPECT_EQ(CurrentBatch(), std::make_pair(std::string(), std::string()));
  // Missing files are created empty.
  struct stat info {};
  for (const char* file : {"TWL/CC_CHFile.dat", "TWL/DC_TRANSFile.dat"}) {
    ASSERT_EQ(::stat(root_.File(file).c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_size, 0) << file;
  }
  // Rolled-over files hold nothing: the newest approved first-processor row with a batch number gives it.
  StoreRows();
  EXPECT_EQ(CurrentBatch(), std::make_pair(std::string("0042"), std::string()));
  // Records without a batch amount give no batch either.
  root_.Write("TWL/CC_CHFile.dat", CardRecord("0099", " ", "101000"));
  EXPECT_EQ(CurrentBatch().first, "0042");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(CurrentBatchTest, PartialReversalRowTakesTheCurrentBatch) {
  const auto reversalRow = [] {
    CCReversalResp response("CC Partial Reversal", Answer("L1|REVERSED|061208134501000|1500"), "", "", "");
    auto request = PartialReversal{}.Make();
    const CTranData row = response.GetTransactionRecord(*request);
    EXPECT_EQ(response.GetAmount2(), "");
    return row;
  };
  EXPECT_EQ(reversalRow().BATCHNO, "");
  StoreRows();
  EXPECT_EQ(reversalRow().BATCHNO, "0042");
  root_.Write("TWL/CC_CHFile.dat", CardRecord("0043", "1500", "101000"));
  const CTranData row = reversalRow();
  EXPECT_EQ(row.BATCHNO, "0043");
  EXPECT_EQ(row.BATCHAMT, "");
  EXPECT_EQ(row.AMT, "1500");
  EXPECT_EQ(row.AMT2, "");
  EXPECT_EQ(row.AUTHCHAR, "");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(CurrentBatchTest, UnreadableDatabaseIsLoggedAndGivesNoBatch) {
  db_.reset();
  ASSERT_EQ(::unlink(TQVDatabase::GetDatabasePath().c_str()), 0);
  ASSERT_EQ(::rmdir(root_.File("Quorlen/History").c_str()), 0);
  EXPECT_EQ(CurrentBatch(), std::make_pair(std::string(), std::string()));
  EXPECT_NE(ErrorLog().find("Error in CResponse::GetCurrentBatchAmtAndNoFromFiles: "), std::string::npos)
      << ErrorLog();
}

}  // namespace
}  // namespace quorlen::testing
