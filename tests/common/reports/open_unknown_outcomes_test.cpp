// Which rows of unknown outcome the owner still has to settle: a reversed one
// is done, and a later void or force of the same card, amount and merchant
// settles one, unless the void takes back a row the store has (a sale run
// again). The totals count only the open ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/reports/open_unknown_outcomes.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_tran_totals.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/common/reports/report_fixture.h"

namespace quorlen::testing {
namespace {

constexpr const char* kPurchase = "1";
constexpr const char* kForce = "3";
constexpr const char* kReturn = "4";
constexpr const char* kVoid = "6";

class OpenUnknownOutcomesTest : public ReportTest {
 protected:
  static TQVTransactionValues Unknown(const std::string& time, const std::string& type, const std::string& cents,
                                      const std::string& reason = "H32 Connection Timed out") {
    return UnknownOutcomeRow(Row(time, type, "", cents), reason);
  }
  // The owner's void of the item the processor's statement gives.
  static TQVTransactionValues Void(const std::string& time, const std::string& item, const std::string& cents) {
    return Row(time, kVoid, item, cents);
  }
  static TQVTransactionValues OtherCard(TQVTransactionValues row) {
    row.ACCOUNT = "5454545454545454";
    row.ACCOUNTX = "XXXXXXXXXXXX5454";
    return row;
  }
  static TQVTransactionValues Declined(TQVTransactionValues row) {
    row.RESULTCODE = "005";
    row.DESCRIPTION = "DECLINED";
    return row;
  }
};

TEST_F(OpenUnknownOutcomesTest, AVoidOrForceThatNamesTheCallSettlesIt) {
  const struct {
    const char* name;
    std::vector<TQVTransactionValues> rows;
    std::vector<bool> open;  // per row of unknown outcome, in order
  } cases[] = {
      {"nothing settles it", {Unknown("09:00:00", kPurchase, "1250")}, {true}},
      {"reversed", {Unknown("09:00:00", kPurchase, "1250", "H32 Connection Timed out; reversed")}, {false}},
      {"declined reversal stays",
       {Unknown("09:00:00", kPurchase, "1250", "H32; reversal declined (05)")},
       {true}},
      {"void of the statement's item", {Unknown("09:00:00", kPurchase, "1250"), Void("10:00:00", "50", "1250")}, {false}},
      {"plain force with the statement's approval",
       {Unknown("09:00:00", kPurchase, "1250"), Row("10:00:00", kForce, "51", "1250")},
       {false}},
      {"void of the sale run again voids that sale",
       {Unknown("09:00:00", kPurchase, "1250"), Row("09:05:00", kPurchase, "5", "1250"), Void("10:00:00", "5", "1250")},
       {true}},
      {"void of another amount", {Unknown("09:00:00", kPurchase, "1250"), Void("10:00:00", "50", "1200")}, {true}},
      {"void of another card", {Unknown("09:00:00", kPurchase, "1250"), OtherCard(Void("10:00:00", "50", "1250"))}, {true}},
      {"void before the call", {Void("08:00:00", "50", "1250"), Unknown("09:00:00", kPurchase, "1250")}, {true}},
      {"declined void", {Unknown("09:00:00", kPurchase, "1250"), Declined(Void("10:00:00", "50", "1250"))}, {true}},
      {"one void settles one call, the nearest",
       {Unknown("09:00:00", kPurchase, "1250"), Unknown("09:30:00", kPurchase, "1250"), Void("10:00:00", "50", "1250")},
       {true, false}},
      {"a return is voided, never forced",
       {Unknown("09:00:00", kReturn, "1250"), Row("10:00:00", kForce, "51", "1250"), Void("11:00:00", "52", "1250")},
       {false}},
      {"a force settles no return", {Unknown("09:00:00", kReturn, "1250"), Row("10:00:00", kForce, "51", "1250")}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase().Exec("delete from QVTRANSACTION");
    for (const TQVTransactionValues& row : c.rows) Store(row);
    TReportDetailItems detail;
    detail.Load("Date Range", {}, Day(2), Day(2));
    ASSERT_EQ(detail.Count(), static_cast<int>(c.rows.size()));
    const TOpenUnknownOutcomes unknown(detail);
    std::vector<bool> open;
    int64_t count = 0;
    for (int i = 0; i < detail.Count(); ++i) {
      if (!IsUnknownOutcomeRow(detail.GetColumn(i))) continue;
      open.push_back(unknown.IsOpen(i));
      EXPECT_FALSE(unknown.IsOpen(i) && unknown.IsSettled(i));
      count += unknown.IsOpen(i) ? 1 : 0;
    }
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(unknown.Count(), count);
    TReportTranTotals totals;
    totals.Load("Date Range", {}, Day(2), Day(2));
    EXPECT_EQ(totals.UnknownLeftOut(), count);
  }
}

TEST_F(OpenUnknownOutcomesTest, TheOrderTheDetailIsSortedInDoesNotMatter) {
  Store(Unknown("09:00:00", kPurchase, "1250"));
  Store(Void("10:00:00", "50", "1250"));
  Store(Unknown("11:00:00", kPurchase, "1250"));
  TReportDetailItems detail;
  detail.Load("Date Range", {}, Day(2), Day(2));
  // Sorted by the action code, then the time, backwards in neither: the void first.
  detail.Sort(5, -1, -1);
  const TOpenUnknownOutcomes unknown(detail);
  EXPECT_EQ(unknown.Count(), 1);
  for (int i = 0; i < detail.Count(); ++i) {
    const TReportDetailItemsColumn& row = detail.GetColumn(i);
    if (!IsUnknownOutcomeRow(row)) continue;
    EXPECT_EQ(unknown.IsSettled(i), row[dcTIME] == "090000") << row[dcTIME];
    EXPECT_EQ(unknown.IsOpen(i), row[dcTIME] == "110000") << row[dcTIME];
  }
}

// A settled row reads so wherever its state shows, with what settled it,
// whether the detail came from the database or from the server's packet; the
// open one beside it keeps its own state.
TEST_F(OpenUnknownOutcomesTest, ASettledRowReadsSettledWithWhatSettledIt) {
  Store(Unknown("09:00:00", kPurchase, "1250"));
  Store(Unknown("09:30:00", kForce, "700"));
  Store(Void("10:00:00", "50", "1250"));
  Store(Row("10:30:00", kForce, "51", "700"));
  Store(Unknown("11:00:00", kPurchase, "1250", "H32; reversal due (tried 1)"));
  TReportDetailItems detail;
  detail.Load("Date Range", {}, Day(2), Day(2));
  ForceDirectories(root_.File("Tran"));
  ASSERT_TRUE(detail.SaveAsDataPacket("C:\\Tran\\", "SETTLED", "QVXMLANS"));
  TReportDetailItems fromPacket;
  ASSERT_TRUE(fromPacket.LoadFromDataPacket(root_.File("Tran/SETTLED.QVXMLANS")));
  for (TReportDetailItems* items : {&detail, &fromPacket}) {
    std::vector<std::string> results;
    std::vector<std::string> notes;
    for (int i = 0; i < items->Count(); ++i) {
      const TReportDetailItemsColumn& row = items->GetColumn(i);
      if (!IsUnknownOutcomeRow(row)) continue;
      results.push_back(DetailResultText(row));
      notes.push_back(DetailStateNote(row));
    }
    EXPECT_EQ(results, (std::vector<std::string>{kSettledState, kSettledState, "REVERSAL DUE"}));
    EXPECT_EQ(notes, (std::vector<std::string>{"settled by a void, item 50", "settled by a force, approval A51", ""}));
    std::vector<std::string> lines;
    ASSERT_TRUE(items->PrintToStrings(lines, ""));
    const auto has = [&](const std::string& text) {
      return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("  settled by a void, item 50"));
    EXPECT_TRUE(has("  settled by a force, approval A51"));
    for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
  }
  // The packet carries no field of its own for it: its rows are the host's and ours.
  EXPECT_EQ(root_.Read("Tran/SETTLED.QVXMLANS").find("settled"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::testing
