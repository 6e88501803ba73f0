/*
 * Checks which stored transactions become rows of the gift card detail report and how their
 * columns are turned into text. Tests insert rows through the fixture's Store, then call Load,
 * which takes no connection and finds them in the database under the test's root. Load selects by
 * processor, local date and, for a batch selection, batch number. The results are read back
 * through Row, which the Amounts helper uses, or through GetItem, which also accepts positions
 * outside the rows.
 */
#include "common/store/gift_detail_items.h"

#include <gtest/gtest.h>

#include "common/base/qv_constants.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// The time fields keep their defaults, since only the date matters for a range: the end day is
// included up to 23:59:59.
LocalDateTime Day(int year, int month, int day) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

// The database is held by pointer because it can be opened only after SetUp has made its
// directory, and its tables must be in place before the first Store.
class GiftDetailTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    db_ = std::make_unique<TQVDatabase>();
    db_->VerifyAndUpgrade();
  }

  // Type, entry and account type in v are kept when given and get defaults when empty. The result
  // code, batch, amount, processor and local time are overwritten, so setting them in v has no
  // effect.
  void Store(const std::string& processor, const std::string& local, const std::string& batch,
             const std::string& amount, TQVTransactionValues v = {}) {
    v.QVPROCESSOR = processor;
    if (v.TRANTYPE.empty()) v.TRANTYPE = "402";
    if (v.ACCOUNTENTRY.empty()) v.ACCOUNTENTRY = "S";
    if (v.ACCOUNTTYPE.empty()) v.ACCOUNTTYPE = "GFT";
    v.RESULTCODE = "0045";
    v.BATCHNO = batch;
    v.AMT = amount;
    v.DATE_TIME_LOCAL = local;
    ASSERT_TRUE(db_->InsertTransaction(v));
  }

  // Tests give each row its own amount, so the list of amounts tells which rows were loaded and in
  // what order.
  std::vector<std::string> Amounts(const TReportGCDetailItems& items) {
    std::vector<std::string> amounts;
    for (int i = 0; i < items.Count(); ++i) amounts.push_back(items.Row(i).Texts[gcAMOUNT]);
    return amounts;
  }

  const testing::NewInstallationKeyService keyService_;
  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(GiftDetailTest, RowsOfTheGiftProcessorInTheDateRange) {
  TQVTransactionValues v;
  v.TRANTYPE = "403";
  v.ACCOUNT = "6035710000001234";
  v.EXPYYMM = "2812";
  v.ITEMNO = "7";
  v.HOSTTRANSID = "T55";
  v.DESCRIPTION = "Approved";
  v.GIFT_PREVBALANCEAMT = "1,500";
  v.GIFT_BALANCEAMT = "1,250";
  // Deliberately far from the local time of 00:00:00 this row is stored with: the range is checked
  // against the local time, while the report's date and time texts come from this one.
  v.DATE_TIME = "2026-03-01 23:59:58";
  v.REGISTER = "2";
  v.CLERK = "Ann";
  v.CLERK_RAW = "ann";
  v.RECEIPTNO_RAW = "R-17";
  v.REGISTER_RAW = "02";
  Store("3", "2026-02-28 23:59:59", "12", "100");  // the day before
  Store("3", "2026-03-01 00:00:00", "12", "250", v);
  Store("1", "2026-03-01 10:00:00", "12", "300");  // first processor
  TQVTransactionValues unknownEntry;
  unknownEntry.ACCOUNTENTRY = "Z";
  Store("3", "2026-03-02 10:00:00", "12", "400", unknownEntry);  // entry code without a name
  Store("3", "2026-03-03 23:59:59", "12", "500");
  Store("3", "2026-03-04 00:00:00", "12", "600");  // the day after

  TReportGCDetailItems items;
  items.Load(CaptionDateRange, {}, Day(2026, 3, 1), Day(2026, 3, 3));
  ASSERT_EQ(Amounts(items), (std::vector<std::string>{"250", "500"}));
  const TReportGCDetailRow& row = items.Row(0);
  EXPECT_EQ(row.RowNumber, 1);
  // Commas are removed from the balances, "1,500" becoming "1500", and the date and time lose
  // their separators. Type 403 and entry S appear as names, while the result code stays as stored.
  const std::array<std::string, gcTextCount> expected = {
      "", "SV TRANSACTION VOID", "Swiped", "0045", "12", "7", "T55", "Approved", "6035710000001234", "2812",
      "250", "1500", "1250", "20260301", "235958", "2", "Ann", "ann", "R-17", "02"};
  EXPECT_EQ(row.Texts, expected);
  // Numbers run over the rows kept, so the fifth row stored is number 2 here.
  EXPECT_EQ(items.Row(1).RowNumber, 2);
}

TEST_F(GiftDetailTest, AccountThatDoesNotDecryptCleanlyShowsAsZeros) {
  Store("3", "2026-03-01 10:00:00", "12", "100");
  // Direct SQL goes round the insert, leaving text in the column that is no proper encrypted
  // number. The row must still be listed, with sixteen zeros as its account.
  db_->Exec("update QVTRANSACTION set ACCOUNT = 'ab~cd'");
  TReportGCDetailItems items;
  items.Load(CaptionDateRange, {}, Day(2026, 3, 1), Day(2026, 3, 1));
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.Row(0).Texts[gcACCOUNT], "0000000000000000");
}

TEST_F(GiftDetailTest, BatchSelectionKeepsTheListedBatches) {
  Store("3", "2026-03-01 10:00:01", "12", "100");
  Store("3", "2026-03-01 10:00:02", "0012", "200");
  Store("3", "2026-03-01 10:00:03", "13", "300");
  Store("3", "2026-03-01 10:00:04", "A7", "400");
  Store("3", "2026-03-01 10:00:05", "", "500");
  const auto from = Day(2026, 3, 1);
  TReportGCDetailItems items;

  // Numeric batches match by value, so "0012" finds both "12" and "0012"; "A7" below is matched
  // although it is no number.
  items.Load(CaptionBatchNumbers, {"0012"}, from, from);
  EXPECT_EQ(Amounts(items), (std::vector<std::string>{"100", "200"}));
  items.Load(CaptionBatchNumbers, {"13", "A7"}, from, from);
  EXPECT_EQ(Amounts(items), (std::vector<std::string>{"300", "400"}));
  // An empty list in a batch selection means no batches, not all of them.
  items.Load(CaptionBatchNumbers, {}, from, from);
  EXPECT_EQ(items.Count(), 0);
  // The quotes must stay part of the value: read as SQL, this condition would be true for every
  // row and the count would be 5.
  items.Load(CaptionBatchNumbers, {"1' or '1'='1"}, from, from);
  EXPECT_EQ(items.Count(), 0);
  // The batch list narrows only a batch selection; and never widens the dates.
  items.Load(CaptionDateRange, {"13"}, from, from);
  EXPECT_EQ(items.Count(), 5);
  // Batch 12 has a row on 1 March, but the range covers only 2 March.
  items.Load(CaptionBatchNumbers, {"12"}, Day(2026, 3, 2), Day(2026, 3, 2));
  EXPECT_EQ(items.Count(), 0);
}

TEST_F(GiftDetailTest, CursorIsEmptyOutsideTheRows) {
  Store("3", "2026-03-01 10:00:00", "12", "100");
  TReportGCDetailItems items;
  items.Load(CaptionDateRange, {}, Day(2026, 3, 1), Day(2026, 3, 1));
  EXPECT_EQ(items.GetItem(0)[gcAMOUNT], "100");
  // Positions count from 0, so with one row loaded -1 and 1 lie just outside on either side. Both
  // give an item whose texts are empty instead of failing.
  EXPECT_EQ(items.GetItem(-1)[gcAMOUNT], "");
  EXPECT_EQ(items.GetItem(1)[gcBATCHNUM], "");
  EXPECT_EQ(items.GetItem(1).Texts, (std::array<std::string, gcTextCount>{}));
}

TEST(GiftDetailNames, CaptionsAndBatchList) {
  EXPECT_EQ(TReportGCDetailItems::TranTypeText("400"), "SV ISSUANCE");
  EXPECT_EQ(TReportGCDetailItems::TranTypeText("413"), "SV CANCEL");
  EXPECT_EQ(TReportGCDetailItems::TranTypeText("415"), "Deactivate");
  // A type without a caption gives empty text, not its code.
  EXPECT_EQ(TReportGCDetailItems::TranTypeText("1"), "");
  // Numbers are joined as given, with leading zeros kept and no space after the comma.
  EXPECT_EQ(TReportGCDetailItems::JoinBatchList({"0012", "0013"}), "0012,0013");
  EXPECT_EQ(TReportGCDetailItems::JoinBatchList({}), "");
}

}  // namespace
}  // namespace quorlen
