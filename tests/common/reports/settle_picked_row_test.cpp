// The void or force the owner made for a call of unknown outcome picked in
// the picker settles the row picked, not its newest look-alike: two open rows
// of the same card, amount and merchant, the older one picked. The picked row
// reads SETTLED with what settled it, that void settles no other row, and the
// reversal of the picked row is no longer due. A name that does not fit an
// open row the void or force could settle anyway settles nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/reports/open_unknown_outcomes.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/settle_picked_row.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/common/reports/report_fixture.h"

namespace quorlen::testing {
namespace {

constexpr const char* kPurchase = "1";
constexpr const char* kReturn = "4";
constexpr const char* kVoid = "6";
constexpr const char* kOlder = "03/02/26 09:00:00";

class SettlePickedRowTest : public ReportTest {
 protected:
  // Two calls of 12.50 whose outcome nobody knows, their reversal due, then
  // the owner's void of the item the statement gives (as KdrCom stored it).
  void StoreTwoLookAlikes(const std::string& type = kPurchase) {
    for (const char* time : {"09:00:00", "09:30:00"}) {
      Store(UnknownOutcomeRow(Row(time, type, "", "1250"), kNoUsableAnswer, ReversalDueNote("1")));
    }
    Store(Row("10:00:00", kVoid, "50", "1250"));
  }

  static TPickedRowSettle VoidOfTheOlder() {
    TPickedRowSettle settle;
    settle.Mark = kOlder;
    settle.Account = kReportCard;
    settle.Cents = 1250;
    settle.MerchantID = "MID-1";
    settle.ItemNo = "50";
    settle.BatchNo = "7";
    return settle;
  }

  // The descriptions of the rows of unknown outcome, oldest first.
  static std::vector<std::string> Descriptions() {
    TQVDatabase database;
    database.Exec("select DESCRIPTION from QVTRANSACTION where RESULTCODE = ? order by QVID", {kOutcomeUnknownCode});
    std::vector<std::string> texts;
    while (database.Next()) texts.push_back(database.Column(1).AsString());
    return texts;
  }

  // The ids of the rows of unknown outcome, oldest first.
  static std::vector<std::string> UnknownIds() {
    TQVDatabase database;
    database.Exec("select QVID from QVTRANSACTION where RESULTCODE = ? order by QVID", {kOutcomeUnknownCode});
    std::vector<std::string> ids;
    while (database.Next()) ids.push_back(database.Column(1).AsString());
    return ids;
  }

  static std::string Settle(const TPickedRowSettle& settle) {
    TQVDatabase database;
    return SettlePickedRow(database, settle);
  }
};

TEST_F(SettlePickedRowTest, TheOlderOfTwoLookAlikesPickedIsSettledAndTheNewerStaysOpen) {
  StoreTwoLookAlikes();
  const std::vector<std::string> before = Descriptions();
  const std::vector<std::string> ids = UnknownIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Settle(VoidOfTheOlder()), ids[0]);
  const std::vector<std::string> after = Descriptions();
  ASSERT_EQ(after.size(), 2u);
  // What came of its reversal stays, the settle note after it.
  EXPECT_EQ(after[0], std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer + "; " + ReversalDueNote("1") +
                          "; settled by a void, item 50");
  EXPECT_EQ(after[1], before[1]);
  // Once only: the row settled is no longer open.
  EXPECT_EQ(Settle(VoidOfTheOlder()), "");

  // The reversal of the older is no longer due; the newer's is.
  TQVDatabase database;
  ASSERT_TRUE(PrepareDueReversalRows(database));
  const auto now = std::chrono::seconds(1800000000);
  EXPECT_EQ(DueReversalRowIds(database, 1, now, std::chrono::seconds(600), true, 10),
            std::vector<std::int64_t>{std::stoll(ids[1])});

  // The detail, from the database and from the server's packet, shows the
  // older settled by that void and the newer still open.
  TReportDetailItems detail;
  detail.Load("Date Range", {}, Day(2), Day(2));
  ForceDirectories(root_.File("Tran"));
  ASSERT_TRUE(detail.SaveAsDataPacket("C:\\Tran\\", "PICKED", "QVXMLANS"));
  TReportDetailItems fromPacket;
  ASSERT_TRUE(fromPacket.LoadFromDataPacket(root_.File("Tran/PICKED.QVXMLANS")));
  for (TReportDetailItems* items : {&detail, &fromPacket}) {
    const TOpenUnknownOutcomes unknown(*items);
    EXPECT_EQ(unknown.Count(), 1);
    std::vector<std::string> results;
    for (int i = 0; i < items->Count(); ++i) {
      const TReportDetailItemsColumn& row = items->GetColumn(i);
      if (!IsUnknownOutcomeRow(row)) continue;
      results.push_back(DetailResultText(row) + "/" + DetailStateNote(row));
      EXPECT_EQ(unknown.IsOpen(i), row[dcTIME] == "093000") << row[dcTIME];
    }
    EXPECT_EQ(results, (std::vector<std::string>{"SETTLED/settled by a void, item 50", "REVERSAL DUE/"}));
    std::vector<std::string> lines;
    ASSERT_TRUE(items->PrintToStrings(lines, ""));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  settled by a void, item 50"), 1);
  }
}

// Names that fit an open row the void or force may settle, each settling the
// row named: a force with its approval code, a merchant id in another case,
// the newer of the two, a return voided.
TEST_F(SettlePickedRowTest, ValidNamesSettleTheRowTheyName) {
  const struct {
    const char* name;
    const char* type;
    std::function<void(TPickedRowSettle&)> change;
    std::vector<std::string> notes;  // the last note of each row of unknown outcome
  } cases[] = {
      {"a void of the older", kPurchase, [](TPickedRowSettle&) {},
       {"settled by a void, item 50", ReversalDueNote("1")}},
      {"a force of the older",
       kPurchase,
       [](TPickedRowSettle& s) {
         s.IsVoid = false;
         s.ApprovalCode = "123456";
       },
       {"settled by a force, approval 123456", ReversalDueNote("1")}},
      {"the merchant id in another case", kPurchase, [](TPickedRowSettle& s) { s.MerchantID = " mid-1"; },
       {"settled by a void, item 50", ReversalDueNote("1")}},
      {"the newer", kPurchase, [](TPickedRowSettle& s) { s.Mark = "03/02/26 09:30:00"; },
       {ReversalDueNote("1"), "settled by a void, item 50"}},
      {"a return voided", kReturn, [](TPickedRowSettle&) {},
       {"settled by a void, item 50", ReversalDueNote("1")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase().Exec("delete from QVTRANSACTION");
    StoreTwoLookAlikes(c.type);
    TPickedRowSettle settle = VoidOfTheOlder();
    c.change(settle);
    EXPECT_FALSE(Settle(settle).empty());
    std::vector<std::string> notes;
    for (const std::string& text : Descriptions()) notes.push_back(text.substr(text.rfind("; ") + 2));
    EXPECT_EQ(notes, c.notes);
  }
}

// Names and settles that fit no open row settle nothing and change no row.
TEST_F(SettlePickedRowTest, ANameThatFitsNoOpenRowSettlesNothing) {
  const auto settleOlderFirst = [] {
    TQVDatabase database;
    ASSERT_FALSE(SettlePickedRow(database, VoidOfTheOlder()).empty());
  };
  const auto reverseOlder = [] {
    TQVDatabase().Exec("update QVTRANSACTION set DESCRIPTION = ? where QVID = ?",
                       {std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer + "; " + ReversedNote(),
                        UnknownIds().front()});
  };
  const struct {
    const char* name;
    std::function<void(TPickedRowSettle&)> change;
    std::function<void()> before = [] {};
  } cases[] = {
      {"no name", [](TPickedRowSettle& s) { s.Mark.clear(); }},
      {"a time no row was made at", [](TPickedRowSettle& s) { s.Mark = "03/02/26 08:59:59"; }},
      {"the date alone", [](TPickedRowSettle& s) { s.Mark = "03/02/26"; }},
      {"a NUL inside", [](TPickedRowSettle& s) { s.Mark = std::string("03/02/26\0 09:00:00", 18); }},
      {"a NUL after", [](TPickedRowSettle& s) { s.Mark += std::string(1, '\0'); }},
      {"oversize", [](TPickedRowSettle& s) { s.Mark += std::string(100000, '9'); }},
      {"SQL in the name", [](TPickedRowSettle& s) { s.Mark = "' or 1=1 --"; }},
      {"another card", [](TPickedRowSettle& s) { s.Account = "5454545454545454"; }},
      {"no card", [](TPickedRowSettle& s) { s.Account.clear(); }},
      {"another amount", [](TPickedRowSettle& s) { s.Cents = 1200; }},
      {"no amount", [](TPickedRowSettle& s) { s.Cents = -1; }},
      {"another merchant", [](TPickedRowSettle& s) { s.MerchantID = "MID-2"; }},
      {"no merchant", [](TPickedRowSettle& s) { s.MerchantID.clear(); }},
      {"a void of an item the store holds approved",
       [](TPickedRowSettle&) {},
       [] { Store(Row("09:45:00", kPurchase, "50", "1250")); }},
      {"the row picked was reversed meanwhile", [](TPickedRowSettle&) {}, reverseOlder},
      {"the row picked was settled already", [](TPickedRowSettle&) {}, settleOlderFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase().Exec("delete from QVTRANSACTION");
    StoreTwoLookAlikes();
    c.before();
    const std::vector<std::string> before = Descriptions();
    TPickedRowSettle settle = VoidOfTheOlder();
    c.change(settle);
    EXPECT_EQ(Settle(settle), "");
    EXPECT_EQ(Descriptions(), before);
  }
  // A force stands for no return.
  TQVDatabase().Exec("delete from QVTRANSACTION");
  StoreTwoLookAlikes(kReturn);
  const std::vector<std::string> before = Descriptions();
  TPickedRowSettle force = VoidOfTheOlder();
  force.IsVoid = false;
  force.ApprovalCode = "123456";
  EXPECT_EQ(Settle(force), "");
  EXPECT_EQ(Descriptions(), before);
}

}  // namespace
}  // namespace quorlen::testing
