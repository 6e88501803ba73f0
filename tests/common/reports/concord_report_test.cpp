// The EFSNet host report against the simulated service: what it sends, the
// rows it keeps, its failures with their reasons, the settlement rows of the
// totals, the store it connects to and the order of its rows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/reports/concord_report.h"
#include "common/reports/report_busy_cursor.h"
#include "common/system/concord_status.h"
#include "tests/common/reports/concord_report_fixture.h"

namespace quorlen {
namespace {

using testing::ConcordReportTest;
using testing::kStoreId;
using testing::kStoreKey;
using testing::Row;
using testing::TotalsScript;
using testing::TransactionsScript;

// Every one of the 43 elements, each with a text of its own.
std::string FullRow() {
  std::vector<std::pair<std::string, std::string>> elements;
  // The text names its own element, so a value copied into the wrong field is caught by the
  // comparison, for example "v-TransactionAmount" turning up in TransactionID.
  for (const auto& element : kConcordTransElements) elements.emplace_back(element.name, std::string("v-") + element.name);
  return Row(elements);
}

// Reads the types through GetTotalsItem in the report's present order, so the same helper shows
// both which rows exist and how SortBy has arranged them.
std::vector<std::string> TotalsTypes(TConcordReport& report) {
  std::vector<std::string> types;
  for (int i = 0; i < report.RowCount; ++i) types.push_back(report.GetTotalsItem(i)->TransactionType);
  return types;
}

TEST_F(ConcordReportTest, RunSendsTheCriteriaAndKeepsOneRowPerAnswerRow) {
  // The second row carries just two elements, so the fields it leaves out must come back empty and
  // must not keep the texts of the full row before it.
  Serve(TransactionsScript(FullRow() + ", " + Row({{"TransactionID", "T2"}, {"TransactionAmount", "9.00"}})));
  TConcordReport report;
  Quiet(report);
  report.BeginDate = "070105";
  report.EndDate = "070107";
  report.SearchCashierNumber = "12";
  report.SearchApprovalCode = "AP1";
  report.SetStoreId(kStoreId);
  ASSERT_TRUE(report.Run()) << report.ResultText;
  EXPECT_EQ(report.ResultText, "SUCCESS");
  EXPECT_EQ(report.RowKind, 1);
  ASSERT_EQ(report.RowCount, 2);

  // The call is copied here because RunTotals below makes a newer one, and LastCall then answers
  // with that.
  const testing::RecordedCall call = service_->LastCall();
  EXPECT_EQ(call.method, "QueryTransactions");
  // The call holds 49 parameters: store id, store key and program version, then the delivery
  // method, the 42 search texts and three more at the end.
  ASSERT_EQ(call.params.size(), 3u + 1 + 42 + 3);
  EXPECT_EQ(call.params[0].second, kStoreId);
  EXPECT_EQ(call.params[1].second, kStoreKey);
  EXPECT_EQ(call.params[2].second, "Quorlen v6.1.2");
  EXPECT_EQ(call.params[3].second, "FileDelivery");
  // Search texts count from 1 and follow four leading parameters, so text n is at index 3 + n: the
  // begin date, text 5, is params[8], and the approval code, text 39, is params[42]. The criteria
  // that were not set must still be sent as empty texts, or the later ones would move to other
  // positions.
  for (int position = 1; position <= 42; ++position) {
    const std::string expected = position == 5 ? "070105" : position == 6 ? "070107" : position == 13 ? "12"
                                 : position == 39 ? "AP1" : "";
    EXPECT_EQ(call.params[static_cast<std::size_t>(3 + position)].second, expected) << "search text " << position;
  }

  const TConcordTransRptColumn& full = *report.GetTransItem(0);
  // The element table pairs a name with a pointer to the member that holds its text, so this one
  // loop covers the whole row.
  for (const auto& element : kConcordTransElements) EXPECT_EQ(full.*element.text, std::string("v-") + element.name);
  const TConcordTransRptColumn& partial = *report.GetTransItem(1);
  EXPECT_EQ(partial.TransactionID, "T2");
  EXPECT_EQ(partial.TransactionAmount, "9.00");
  EXPECT_EQ(partial.AccountNumber, "");
  EXPECT_EQ(partial.CVVResponseCode, "");
  EXPECT_EQ(report.GetTransItem(2)->TransactionID, "") << "out of range: a cleared cursor";
  EXPECT_EQ(report.GetTransItem(-1)->StoreID, "");

  // The totals query goes out with the same criteria.
  ASSERT_TRUE(report.RunTotals()) << report.ResultText;
  EXPECT_EQ(service_->LastCall().method, "QueryTransactionTotals");
  // Text 13, the cashier number, has the same index in the totals call as in the transactions
  // call.
  EXPECT_EQ(service_->LastCall().params[3 + 13].second, "12");
}

// An answer without rows must stay apart from a failure: Run returns true and reading row 0 gives
// empty texts. SetStoreId is not called here, so Run has to pick the store itself.
TEST_F(ConcordReportTest, NoTransactionsIsASuccessWithoutRows) {
  Serve(TransactionsScript(""));
  TConcordReport report;
  Quiet(report);
  ASSERT_TRUE(report.Run()) << report.ResultText;
  EXPECT_EQ(report.ResultText, "SUCCESS");
  EXPECT_EQ(report.RowCount, 0);
  EXPECT_EQ(report.GetTransItem(0)->TransactionID, "");
  EXPECT_EQ(report.StoreId, kStoreId) << "the first store when none is chosen";
}

TEST_F(ConcordReportTest, TenThousandRowsAreRead) {
  // The count makes the service repeat the one scripted row, which keeps the script short while
  // the report still has to read all 10000. Index 9999 is the last of them.
  Serve(TransactionsScript(Row({{"TransactionID", "T"}, {"TransactionAmount", "1.00"}}), R"(, "count": 10000)"));
  TConcordReport report;
  Quiet(report);
  ASSERT_TRUE(report.Run()) << report.ResultText;
  EXPECT_EQ(report.RowCount, 10000);
  EXPECT_EQ(report.GetTransItem(9999)->TransactionAmount, "1.00");
}

// Each case: the service's script, the stores of "Concord.ini", whether the
// totals query runs, and the result text it must leave.
TEST_F(ConcordReportTest, FailuresSayWhy) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::pair<std::string, std::string>> stores;
    bool totals;
    // An empty text here means that the exact wording is not fixed: the loop then accepts any
    // reason that is neither empty nor "SUCCESS".
    std::string resultText;
  };
  // The same fault is used for both queries because they report it differently: Run puts "Timeout
  // - " before the fault text, while RunTotals leaves the text as it came.
  const std::string lost = R"({"answers": {"*": [{"fail": "fault", "faultstring": "The system cannot locate the object specified."}]}})";
  const Case cases[] = {
      {"invalid store", R"({"answers": {"*": [{"code": 1031}]}})", {{kStoreId, kStoreKey}}, false, "Invalid StoreID"},
      {"answer file never served", R"({"answers": {"*": [{"file": {"name": "n.xml", "never": true}}]}})",
       {{kStoreId, kStoreKey}}, false, "Process timed out"},
      {"lost object, transactions", lost, {{kStoreId, kStoreKey}}, false,
       "Timeout - The system cannot locate the object specified."},
      {"lost object, totals", lost, {{kStoreId, kStoreKey}}, true, "The system cannot locate the object specified."},
      {"empty store id", "{}", {{"", kStoreKey}}, false, "Initialization information has not been provided"},
      {"totals amount not a number",
       TotalsScript(Row({{"TransactionType", "CreditCardCharge"}, {"TransactionCount", "1"}, {"ApprovedAmount", "abc"}})),
       {{kStoreId, kStoreKey}}, true, "The EFSNet totals of CreditCardCharge hold an amount that is not a number: abc"},
      {"answer file not XML", R"({"answers": {"*": [{"file": {"name": "x.xml", "not_xml": true}}]}})",
       {{kStoreId, kStoreKey}}, false, ""},
  };
  // Each case gets a newly scripted service and a new report, so neither rows nor a result text
  // can carry over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Serve(c.script, c.stores);
    TConcordReport report;
    Quiet(report);
    // Each reading of the clock is a minute later: the 300-second limit
    // passes after a few tries of a file that never comes.
    report.MonotonicClock = [tick = std::make_shared<std::atomic<int>>(0)] {
      return std::chrono::steady_clock::time_point(std::chrono::minutes((*tick)++));
    };
    // A success text is planted first, so a query that fails without setting its reason is caught
    // by the checks below.
    report.ResultText = "SUCCESS";
    const bool ok = c.totals ? report.RunTotals() : report.Run();
    EXPECT_FALSE(ok);
    EXPECT_EQ(report.RowCount, 0);
    if (c.resultText.empty()) {
      EXPECT_NE(report.ResultText, "SUCCESS");
      EXPECT_FALSE(report.ResultText.empty());
    } else {
      EXPECT_EQ(report.ResultText, c.resultText);
    }
  }
  EXPECT_LT(fileWaits_, 30) << "the time limit ended the tries of the file never served";
}

// What the status window and the hourglass were asked to do.
struct TShownLog {
  // Window and cursor write into one list, so their order relative to each other can be checked. A
  // leading slash marks the end of what the same word began.
  std::vector<std::string> events;
};
// Holds a reference to the log, not a copy, so the log must outlive the time this window is
// installed.
class TRecordingWindow : public TStatusWindow {
 public:
  explicit TRecordingWindow(TShownLog& log) : log_(log) {}
  void Create(const std::string&) override { log_.events.push_back("window"); }
  // Left out of the log, so the expected events hold no entry between the creation of the window
  // and its release.
  void Show() override {}
  void Free() override { log_.events.push_back("/window"); }

 private:
  TShownLog& log_;
};
class TRecordingCursor : public TBusyCursor {
 public:
  explicit TRecordingCursor(TShownLog& log) : log_(log) {}
  void Begin() override { log_.events.push_back("busy"); }
  void End() override { log_.events.push_back("/busy"); }

 private:
  TShownLog& log_;
};

TEST_F(ConcordReportTest, TheStatusWindowAndTheHourglassEndOnEveryPath) {
  // The first transactions query fails with code 1031 and the next ones succeed, while the totals
  // query fails later, on an amount that is not a number. This covers a refusal by the service, a
  // failure while reading the rows, and success.
  Serve(R"({"answers": {"QueryTransactions": [{"code": 1031}, {}],
      "QueryTransactionTotals": [{"file": {"name": "a.xml", "totals": [{"TransactionType": "CreditCardCharge", "ApprovedAmount": "abc"}]}}]}})");
  TShownLog log;
  const auto previousWindow = SetConcordStatusWindow(std::make_shared<TRecordingWindow>(log));
  const auto previousCursor = SetReportBusyCursor(std::make_shared<TRecordingCursor>(log));
  TConcordReport report;
  Quiet(report);
  report.ShowStatus = true;
  EXPECT_FALSE(report.Run());
  EXPECT_FALSE(report.RunTotals());
  EXPECT_TRUE(report.Run()) << report.ResultText;
  report.ShowStatus = false;
  EXPECT_TRUE(report.Run());
  // The recorders refer to a log local to this test, so the earlier window and cursor go back
  // before it ends. The checks above are EXPECTs for that reason to hold: a failing ASSERT would
  // return at once and leave the recorders installed with a dead reference.
  SetConcordStatusWindow(previousWindow);
  SetReportBusyCursor(previousCursor);
  // The hourglass encloses the window: it starts before the window is created and ends after the
  // window is freed.
  const std::vector<std::string> shown = {"busy", "window", "/window", "/busy"};
  std::vector<std::string> expected;
  // Three runs show the status, two failed and one successful, and must leave the same four
  // events. The last run, with ShowStatus off, adds only the hourglass pair, which makes 14 events
  // in all.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), shown.begin(), shown.end());
  expected.insert(expected.end(), {"busy", "/busy"});
  EXPECT_EQ(log.events, expected);
}

TEST_F(ConcordReportTest, TheQueryLimitIsASetting) {
  Serve(R"({"answers": {"*": [{"file": {"name": "n.xml", "never": true}}]}})", {{kStoreId, kStoreKey}},
        "REPORTQUERYTIMEOUT=5\r\n");
  TConcordReport report;
  Quiet(report);
  // Each reading is one second later than the last, so a limit of 5 is passed after a handful of
  // readings and the test never waits in real time.
  report.MonotonicClock = [tick = std::make_shared<std::atomic<int>>(0)] {
    return std::chrono::steady_clock::time_point(std::chrono::seconds((*tick)++));
  };
  EXPECT_FALSE(report.Run());
  EXPECT_EQ(report.ResultText, "Process timed out");
  // At least two fetches prove that a missing file is tried again, and at most six that the
  // configured limit ended the tries. The default of 300 seconds would allow far more at this
  // pace.
  EXPECT_GE(service_->FileFetches(), 2);
  EXPECT_LE(service_->FileFetches(), 6);
  EXPECT_EQ(report.Client->XMLReader->MaxLoadAttempts, TConcordReport::kMaxLoadAttempts) << "given back";
}

TEST_F(ConcordReportTest, TotalsFetchedOverHttpsForAnHttpLocation) {
  // The count is a JSON number here, not a text as in the other scripts, and still reads back as
  // "2".
  Serve(R"({"answers": {"*": [{"file": {"name": "h.xml", "scheme": "http", "totals": [{"TransactionType": "ALL", "TransactionCount": 2}]}}]}})");
  TConcordReport report;
  Quiet(report);
  ASSERT_TRUE(report.RunTotals()) << report.ResultText;
  // The ALL row stands alone: without credit or debit rows, no settlement row is added.
  EXPECT_EQ(report.RowCount, 1);
  EXPECT_EQ(report.GetTotalsItem(0)->TransactionCount, "2");
}

TEST_F(ConcordReportTest, SettlementRows) {
  // The credit row has no ApprovedCount and neither row has a PendingCount, which shows that a
  // missing count adds zero. The amount "abc" sits in the ALL row, which takes no part in the
  // settlement sums and so must not fail the query.
  const std::string charges =
      Row({{"TransactionType", "CreditCardCharge"}, {"TransactionCount", "3.0000"}, {"ApprovedCount", "3.0000"},
           {"ApprovedAmount", "30.00"}}) + ", " +
      Row({{"TransactionType", "CreditCardCredit"}, {"TransactionCount", "1.0000"}, {"ApprovedAmount", "5.00"}}) +
      ", " + Row({{"TransactionType", "ALL"}, {"TransactionCount", "7.0000"}, {"ApprovedAmount", "abc"}});
  const std::string debits =
      Row({{"TransactionType", "DebitCardCharge"}, {"TransactionCount", "2"}, {"ApprovedAmount", "12.5"}}) + ", " +
      Row({{"TransactionType", "DebitCardCredit"}, {"TransactionCount", "1"}, {"ApprovedAmount", "0.0001"}});
  {
    Serve(TotalsScript(charges));
    TConcordReport report;
    Quiet(report);
    ASSERT_TRUE(report.RunTotals()) << report.ResultText;
    EXPECT_EQ(TotalsTypes(report),
              (std::vector<std::string>{"CreditCardCharge", "CreditCardCredit", "ALL", "Credit Settlement Totals"}));
    EXPECT_EQ(report.GetTotalsItem(2)->TransactionCount, "7") << "a count cut before its decimals";
    // Counts are added and credits are taken off the charges: 3 + 1 = 4 transactions and 30.00 -
    // 5.00 = 25, written without trailing zeros.
    const TConcordTotalsRptColumn& credit = *report.GetTotalsItem(3);
    EXPECT_EQ(credit.TransactionCount, "4");
    EXPECT_EQ(credit.ApprovedCount, "3");
    EXPECT_EQ(credit.PendingCount, "0");
    EXPECT_EQ(credit.ApprovedAmount, "25");
  }
  Serve(TotalsScript(charges + ", " + debits));
  TConcordReport report;
  Quiet(report);
  ASSERT_TRUE(report.RunTotals()) << report.ResultText;
  // Five answer rows come first, followed by the three settlement rows for credit, debit and both
  // together, at indexes 5 to 7.
  ASSERT_EQ(report.RowCount, 8);
  EXPECT_EQ(report.GetTotalsItem(6)->TransactionType, "Debit Settlement Totals");
  EXPECT_EQ(report.GetTotalsItem(6)->TransactionCount, "3");
  // 12.5 - 0.0001 = 12.4999: the four decimals must survive without rounding. The combined row
  // below then holds 25 + 12.4999 = 37.4999 and 4 + 3 = 7 transactions.
  EXPECT_EQ(report.GetTotalsItem(6)->ApprovedAmount, "12.4999");
  EXPECT_EQ(report.GetTotalsItem(7)->TransactionType, "Credit + Debit Settlement Totals");
  EXPECT_EQ(report.GetTotalsItem(7)->TransactionCount, "7");
  EXPECT_EQ(report.GetTotalsItem(7)->ApprovedAmount, "37.4999");
}

TEST_F(ConcordReportTest, StoreSelection) {
  // Two stores differ only in the case of their ids. The key is looked up without regard to case
  // and the later entry wins, even over one spelt exactly as asked.
  Serve(TransactionsScript(""), {{kStoreId, kStoreKey}, {"store-0042", "later-key"}, {"OTHER", "other-key"}});
  TConcordReport report;
  Quiet(report);
  report.SetStoreId(kStoreId);
  EXPECT_EQ(report.StoreKey, "later-key") << "the later store of the same id in another case";
  ASSERT_TRUE(report.Run()) << report.ResultText;
  EXPECT_EQ(service_->LastCall().params[1].second, "later-key");
  // Only the change in this number matters: a further description fetch is the sign of a new
  // initialisation.
  const int fetches = service_->DescriptionFetches();
  report.SetStoreId(kStoreId);
  ASSERT_TRUE(report.Run());
  EXPECT_EQ(service_->DescriptionFetches(), fetches) << "the same id: no new initialisation";
  // Unlike the key lookup, the test for a changed store does regard case, so this spelling drops
  // the connection and the next Run has to initialise again.
  report.SetStoreId("Store-0042");
  EXPECT_FALSE(report.Connected) << "the same id in another case is a new store";
  ASSERT_TRUE(report.Run());
  EXPECT_EQ(service_->DescriptionFetches(), fetches + 1);
  EXPECT_EQ(report.GetStoreKey("nobody"), "");
  report.ResetConnection();
  EXPECT_FALSE(report.Connected);
}

TEST_F(ConcordReportTest, SortKeys) {
  // A and C have equal amounts but different types, so their order shows whether a sort keeps ties
  // as they were. As text "10.00" would come before "9.00", so B in front proves that amounts are
  // compared as numbers.
  const std::string rows = Row({{"TransactionID", "A"}, {"TransactionAmount", "10.00"}, {"TransactionType", "b"}}) +
                           ", " + Row({{"TransactionID", "B"}, {"TransactionAmount", "9.00"}, {"TransactionType", "B"}}) +
                           ", " + Row({{"TransactionID", "C"}, {"TransactionAmount", "10.00"}, {"TransactionType", "a"}});
  Serve(TransactionsScript(rows));
  TConcordReport report;
  Quiet(report);
  ASSERT_TRUE(report.Run()) << report.ResultText;
  struct Case {
    int key1, key2, key3;
    // Chooses the field whose texts are joined, one letter per row, into the order that is
    // compared. The type case shows TransactionType, since its point is how letters and case are
    // ranked.
    std::string TConcordTransRptColumn::*shown;
    const char* order;
  };
  using T = TConcordTransRptColumn;
  const Case cases[] = {
      {4, -1, -1, &T::TransactionID, "BAC"},   // 9.00 before 10.00, equal amounts keep their order
      {-1, 5, 7, &T::TransactionID, "ABC"},    // the arrival order, whatever keys 2 and 3 say
      {4, 7, -1, &T::TransactionID, "BAC"},
      {4, -1, 7, &T::TransactionID, "BAC"},    // key 3 only after key 2
      {99, 7, -1, &T::TransactionID, "ABC"},   // no such key: every pair equal, key 2 decides
      {0, -1, -1, &T::TransactionType, "abB"}, // letters first, then lower case before upper
  };
  for (const Case& c : cases) {
    // Three unset keys bring back the arrival order, so each case starts from A, B, C and not from
    // the result of the case before.
    report.SortBy(-1, -1, -1);
    report.SortBy(c.key1, c.key2, c.key3);
    std::string order;
    for (int i = 0; i < report.RowCount; ++i) order += report.GetTransItem(i)->*c.shown;
    EXPECT_EQ(order, c.order) << c.key1 << " " << c.key2 << " " << c.key3;
  }
}

TEST_F(ConcordReportTest, TotalsSortAndKeyZero) {
  Serve(TotalsScript(Row({{"TransactionType", "X"}, {"TransactionCount", "5"}, {"ApprovedAmount", "1"}}) + ", " +
                     Row({{"TransactionType", "Y"}, {"TransactionCount", "3"}, {"ApprovedAmount", "2"}})));
  TConcordReport report;
  Quiet(report);
  ASSERT_TRUE(report.RunTotals()) << report.ResultText;
  report.SortBy(0, -1, -1);
  EXPECT_EQ(TotalsTypes(report)[0], "X") << "key 0 orders nothing";
  // X has 5 transactions and Y has 3, so key 1 has to turn the order round. Key 7 then compares
  // the amounts 1 and 2 and has to turn it back, so neither result can be a leftover of the sort
  // before.
  report.SortBy(1, -1, -1);
  EXPECT_EQ(TotalsTypes(report)[0], "Y");
  report.SortBy(7, -1, -1);
  EXPECT_EQ(TotalsTypes(report)[0], "X");
}

}  // namespace
}  // namespace quorlen
