// The answer check over crafted last and current rows, and over rows stored
// in a real transaction database.
#include "KDRCom/com/validate_transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "KDRCom/storage/transaction_row.h"
#include "platform/system_root.h"
#include "tests/support/running_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

CTranData Row(const std::string& type, const std::string& verbiage, const std::string& amount,
              const std::string& batchTotal, const std::string& batch = "7", const std::string& item = "4",
              const std::string& dateTime = "2006-12-08 13:45:01") {
  CTranData row;
  row.TRANTYPE = type;
  row.DESCRIPTION = verbiage;
  row.AMT = amount;
  row.BATCHAMT = batchTotal;
  row.BATCHNO = batch;
  row.ITEMNO = item;
  row.DATE_TIME = dateTime;
  return row;
}

// The last row: an approved purchase of 1000 that brought batch 7 to 5000.
const CTranData kLast = Row("1", "AP", "1000", "5000", "7", "3", "2006-12-08 13:40:00");

TEST(ValidateBatchAmtTest, ExpectedTotalsFollowTheTypeAndTheAnswer) {
  struct Case {
    const char* name;
    CTranData last;
    CTranData current;
    bool returnVoid;
    bool ok;
    std::optional<std::int64_t> difference;
  };
  const Case cases[] = {
      {"new batch", kLast, Row("1", "AP", "1000", "3000", "8"), false, true, std::nullopt},
      {"no last row", CTranData(), Row("1", "AP", "1000", "3000"), false, true, std::nullopt},
      {"approved purchase adds", kLast, Row("1", "AP", "1000", "6000"), false, true, 0},
      {"approved purchase, total unchanged", kLast, Row("1", "AP", "1000", "5000"), false, false, 1000},
      {"APPROVED and AP BATCH MISMATCH are approvals", kLast, Row("2", "APPROVED", "700", "5700"), false, true, 0},
      {"AP BATCH MISMATCH", kLast, Row("100", "AP BATCH MISMATCH", "700", "5700"), false, true, 0},
      {"approved in lower case is a decline", kLast, Row("1", "approved", "1000", "5000"), false, true, 0},
      {"declined purchase keeps the total", kLast, Row("1", "DECLINED", "1000", "5000"), false, true, 0},
      {"approved return subtracts", kLast, Row("4", "AP", "1000", "4000"), false, true, 0},
      {"approved return, total unchanged", kLast, Row("5", "AP", "1000", "5000"), false, false, -1000},
      {"declined return keeps the total", kLast, Row("104", "DECLINED", "1000", "5000"), false, true, 0},
      {"a total of 0 passes", kLast, Row("1", "AP", "1000", "0"), false, true, 6000},
      {"an empty total passes", kLast, Row("1", "AP", "1000", ""), false, true, 6000},
      {"a non-numeric total passes", kLast, Row("1", "AP", "1000", "n/a"), false, true, 6000},
      {"adjustment passes at once", kLast, Row("9", "AP", "1000", "1"), false, true, std::nullopt},
      {"partial reversal passes at once", kLast, Row("8", "AP", "1000", "1"), false, true, std::nullopt},
      // The force, the completion and their overrides are items like a sale.
      {"force override adds", kLast, Row("11", "AP", "1000", "6000"), false, true, 0},
      {"force override, total unchanged", kLast, Row("11", "AP", "1000", "5000"), false, false, 1000},
      {"completion adds", kLast, Row("12", "AP", "1000", "6000"), false, true, 0},
      {"completion, total unchanged", kLast, Row("12", "AP", "1000", "5000"), false, false, 1000},
      {"completion override adds", kLast, Row("999", "AP", "1000", "6000"), false, true, 0},
      {"declined completion keeps the total", kLast, Row("12", "DECLINED", "1000", "5000"), false, true, 0},
      {"a completion without a total passes", kLast, Row("12", "AP", "1000", "0"), false, true, 6000},
      // Funds held outside the batch.
      {"pre-authorisation keeps the total", kLast, Row("7", "AP", "1000", "5000"), false, true, 0},
      // A void takes its item out: a sale's lowers the total, a return's raises it.
      {"void of a sale lowers", kLast, Row("6", "AP", "1000", "4000"), false, true, 0},
      {"void of a sale, raised total", kLast, Row("6", "AP", "1000", "6000"), false, false, -2000},
      {"void of an approved return raises", kLast, Row("6", "AP", "1000", "6000"), true, true, 0},
      {"void of an approved return, lowered total", kLast, Row("6", "AP", "1000", "4000"), true, false, 2000},
      // The host gives a credit's amount with its sign: the kind, not the
      // sign, says which way it moves the total.
      {"a signed return lowers", kLast, Row("4", "AP", "-1000", "4000"), false, true, 0},
      {"a signed debit return lowers", kLast, Row("101", "AP", "-250", "4750"), false, true, 0},
      {"a signed void of a return raises", kLast, Row("6", "AP", "-1000", "6000"), true, true, 0},
      {"a signed void of a sale lowers", kLast, Row("6", "AP", "-1000", "4000"), false, true, 0},
      {"a signed return, total unchanged", kLast, Row("4", "AP", "-1000", "5000"), false, false, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTranData current = c.current;
    current.IsReturnVoid = c.returnVoid;
    std::optional<std::int64_t> difference;
    EXPECT_EQ(CValidateTransaction().ValidateBatchAmt(c.last, current, difference), c.ok);
    EXPECT_EQ(difference, c.difference);
  }
}

class ValidateTransactionTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    db_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    db_->VerifyAndUpgrade();
    ASSERT_TRUE(service_.Running());
  }

  static void Store(CTranData row) {
    if (row.RESULTCODE.empty()) row.RESULTCODE = row.DESCRIPTION == "AP" ? "000" : "005";
    ASSERT_TRUE(CDatabase().AddRecordData(row));
  }

  const testing::RunningKeyService service_;
  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(ValidateTransactionTest, CheckTransactionNamesEachLossOfStep) {
  struct Case {
    const char* name;
    CTranData last;
    CTranData current;
    int result;
  };
  const CTranData approvedItem9 = Row("1", "AP", "500", "9000", "7", "9", "2006-12-08 09:00:00");
  const Case cases[] = {
      {"consistent total", kLast, Row("1", "AP", "1000", "6000"), 0},
      // Time, batch and amount of the last row again: no repeat, only a total
      // that lacks the last sale.
      {"the last row's time, batch and amount again", kLast,
       Row("1", "AP", "1000", "5000", "7", "3", "2006-12-08 13:40:00"), kPreviousTranReversed},
      {"the last row's time, batch and amount, the total following", kLast,
       Row("1", "AP", "1000", "6000", "7", "4", "2006-12-08 13:40:00"), 0},
      {"a completion after a sale of the same amount", kLast, Row("12", "AP", "1000", "6000", "7", "4",
       "2006-12-08 13:40:00"), 0},
      {"a total that lacks the completion before", Row("12", "AP", "1000", "5000"), Row("1", "AP", "700", "4700"),
       kPreviousTranReversed},
      {"amounts compare as texts", kLast, Row("1", "AP", "01000", "5000", "7", "3", "2006-12-08 13:40:00"),
       kPreviousTranReversed},
      {"the previous transaction reversed", kLast, Row("1", "AP", "1000", "5000"), kPreviousTranReversed},
      {"a total that does not follow, nothing else", kLast, Row("1", "AP", "1000", "5500"), 0},
      {"AP DUPE of the last item", kLast, Row("1", "AP DUPE", "1000", "6000", "7", "3"), 0},
      {"AP DUPE of an item not stored", kLast, Row("1", "AP DUPE", "1000", "6000", "7", "5"), kDupeNotStored},
      {"AP DUPE of a stored approved item", kLast, Row("1", "AP DUPE", "500", "5500", "7", "9"), 0},
      {"AP DUPE in a new batch", kLast, Row("1", "AP DUPE", "1000", "1000", "8", "1"), kDupeNotStored},
      {"AP DUPE after a short last date", Row("1", "AP", "1000", "5000", "7", "3", "2006-12"),
       Row("1", "AP DUPE", "1000", "6000", "7", "5"), 0},
      {"AP DUPE and a blank is no duplicate", kLast, Row("1", "AP DUPE ", "1000", "6000", "7", "5"), 0},
      {"AP DUPE of an adjustment has no difference", kLast, Row("9", "AP DUPE", "1000", "5000", "7", "5"),
       kDupeNotStored},
      {"a host date holding a quote", kLast, Row("1", "AP DUPE", "1000", "6000", "7", "5", "2006-'2-08 13:45:01"),
       kDupeNotStored},
      // An ordinary return after a sale: its amount signed or not, it never
      // reads as the sale lacking from the total.
      {"a return of half the sale", kLast, Row("4", "AP", "-500", "4500"), 0},
      {"a return of the whole sale", kLast, Row("4", "AP", "-1000", "4000"), 0},
      {"a return larger than the sale", kLast, Row("5", "AP", "-2500", "2500"), 0},
      // A host that started its total again after the batch's only sale.
      {"a total started again lacks the sale", Row("1", "AP", "1000", "1000"), Row("1", "AP", "600", "600"),
       kPreviousTranReversed},
      {"a total started again before a return", Row("1", "AP", "1000", "1000"), Row("4", "AP", "-400", "-400"),
       kPreviousTranReversed},
      {"a last row already marked still counts", Row("1", "AP; not in the host's batch total", "1000", "5000"),
       Row("1", "AP", "600", "5600", "7", "5"), 0},
      // Only what the last row moved can lack: a declined last row moved nothing.
      {"a declined last row never lacks", Row("1", "DECLINED", "1000", "5000"), Row("1", "AP", "600", "5000"), 0},
      {"the last return lacking", Row("4", "AP", "-400", "4600"), Row("1", "AP", "600", "5600", "7", "5"),
       kPreviousTranReversed},
  };
  Store(approvedItem9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CValidateTransaction().CheckTransaction(c.last, c.current), c.result);
  }
  db_->Exec("select count(*) from qvtransaction");
  ASSERT_TRUE(db_->First());
  EXPECT_EQ(db_->Column(1).AsString(), "1");
}

TEST_F(ValidateTransactionTest, TheLastRowIsTheNewestOfTheFirstProcessorDecrypted) {
  CTranData row;
  EXPECT_FALSE(CValidateTransaction().GetLastTran(row));
  EXPECT_TRUE(row.TRANTYPE.empty());

  CTranData purchase = kLast;
  purchase.ACCOUNT = "4111111111111111";
  purchase.ACCOUNTX = "XXXXXXXXXXXX1111";
  purchase.CHECK_CUSTOMERID = "D1234567";
  Store(purchase);
  CTranData declined = Row("4", "DECLINED", "300", "5000", "7", "4");
  Store(declined);
  // Another processor's newer row is not the first processor's last.
  CTranData other = Row("1", "AP", "999", "1", "99", "1");
  other.QVPROCESSOR = "2";
  ASSERT_TRUE(db_->InsertTransaction(other));

  ASSERT_TRUE(CValidateTransaction().GetLastTran(row));
  EXPECT_EQ(row.TRANTYPE, "4");
  EXPECT_EQ(row.AMT, "300");
  EXPECT_EQ(row.QVPROCESSOR, "1");

  ASSERT_TRUE(CValidateTransaction().GetLastApprovedTran(row));
  EXPECT_EQ(row.ITEMNO, "3");
  EXPECT_EQ(row.ACCOUNT, "4111111111111111");
  EXPECT_EQ(row.CHECK_CUSTOMERID, "D1234567");
  EXPECT_EQ(row.ACCOUNTX, "XXXXXXXXXXXX1111");
  EXPECT_EQ(row.DATE_TIME, "2006-12-08 13:40:00");
}

TEST_F(ValidateTransactionTest, AVoidCountsByWhetherItCancelledAnApprovedReturn) {
  // Batch 7 stands at 5000 after a purchase of 2000; the void's item 3 is
  // an approved return of the same card, merchant and bank, or not.
  CTranData last = Row("1", "AP", "2000", "5000", "7", "2");
  last.MERCHANTID = "M1";
  last.BANKID = "B1";
  CTranData voidRow = Row("6", "AP", "1000", "4000", "7", "3");
  voidRow.MERCHANTID = "M1";
  voidRow.BANKID = "B1";
  voidRow.ACCOUNTX = "XXXXXXXXXXXX1111";
  CTranData ret = voidRow;
  ret.TRANTYPE = "4";
  ret.BATCHAMT = "3000";
  ret.ACCOUNT = "4111111111111111";

  Store(last);
  // As a void of a sale, 4000 follows: the voided item leaves the total.
  EXPECT_EQ(CValidateTransaction().Validate(voidRow), 0);

  CTranData otherCard = ret;
  otherCard.ACCOUNTX = "XXXXXXXXXXXX2222";
  Store(otherCard);
  Store(last);
  EXPECT_EQ(CValidateTransaction().Validate(voidRow), 0);

  Store(ret);
  CTranData lastAgain = last;
  lastAgain.BATCHAMT = "5000";
  Store(lastAgain);
  // As the void of an approved return it raises the total to 6000: 4000
  // lacks exactly the last purchase of 2000.
  CTranData lastRead;
  EXPECT_EQ(CValidateTransaction().Validate(voidRow, &lastRead), kPreviousTranReversed);
  EXPECT_EQ(lastRead.AMT, "2000");
  voidRow.BATCHAMT = "6000";
  EXPECT_EQ(CValidateTransaction().Validate(voidRow), 0);
  // The stored row read back carries its own mark.
  Store(voidRow);
  CTranData read;
  ASSERT_TRUE(CValidateTransaction().GetLastTran(read));
  EXPECT_TRUE(read.IsReturnVoid);
}

TEST_F(ValidateTransactionTest, AMissingColumnFailsTheReader) {
  Store(kLast);
  db_->Exec("alter table qvtransaction rename column TERMINALID to TERMINAL_GONE");
  CTranData row;
  EXPECT_THROW((void)CValidateTransaction().GetLastTran(row), std::exception);
}

}  // namespace
}  // namespace quorlen
