// What the EFSNet pages of the reports window send to the simulated EFSNet
// service: six-digit dates, the clerk filter, a fresh connection after every
// reset, the failure message, and the detail row limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "terminal/reports/reports_efsnet_pages.h"
#include "tests/common/reports/concord_report_fixture.h"

namespace quorlen {
namespace {

using testing::Row;

// Runs the EFSNet queries of the reports window against a simulated service and checks the
// recorded calls. Serve loads the scripted answers, then Query sends a page's request through
// RunConcordQuery, which fills one of four reports and a message. Each report has its own
// connection, which lasts until ResetConcordConnections drops all four. The tests read the
// service's last call, its count of description fetches and the row count of the detail report.
std::string Param(const testing::RecordedCall& call, const std::string& name) {
  for (const auto& [n, value] : call.params)
    if (n == name) return value;
  // Keeps a parameter that was never sent apart from one sent empty, since an unset clerk is
  // expected to be sent as "".
  return "<absent>";
}

// Holds the four reports as the window does, so that several queries in one test share their
// connections.
class ReportsEfsNetPagesTest : public testing::ConcordReportTest {
 protected:
  // Until a reset replaces them, the reports' clients count their waits for
  // result files instead of sleeping.
  void SetUp() override {
    ConcordReportTest::SetUp();
    // The two card totals types wrap a report, so the inner one is passed. This comes after the
    // base SetUp, once the service is in place.
    for (TConcordReport* report : {&detail_, &tranTotals_, &ccTotals_.Report, &byDay_.Report}) Quiet(*report);
    ccTotals_.ShowStatus = false;
  }
  // The range is March 2007, both ends included in what is sent: 070301 and 070331.
  TConcordPageFilter Filter(const std::string& clerk = "") const {
    return {testing::LocalTime(2007, 3, 1), testing::LocalTime(2007, 3, 31), testing::kStoreId, clerk};
  }
  bool Query(TConcordPage page, const std::string& clerk = "") { return RunConcordQuery(page, Filter(clerk), reports_, message_); }

  TConcordReport detail_;
  TConcordReport tranTotals_;
  TConcordCCTotalsReport ccTotals_;
  TConcordCCTotalsByDayReport byDay_;
  // Refers to the four members above, which is why a test can query through reports_ and read
  // detail_.RowCount. The order in the braces decides which report serves which page.
  TConcordReports reports_{detail_, tranTotals_, ccTotals_, byDay_};
  // Shared by all queries of a test, so it holds the text of the latest one.
  std::string message_;
};

TEST_F(ReportsEfsNetPagesTest, EachPageSendsSixDigitDatesAndItsClerkFilter) {
  // The totals query is answered with totals rows that carry ApprovedAmount; "*" answers the other
  // pages with transactions that carry TransactionAmount. The single answer in each list serves
  // every query of the loop.
  const std::string row = Row({{"TransactionType", "CreditCardCharge"}, {"TransactionAmount", "5.00"}});
  const std::string totals = Row({{"TransactionType", "CreditCardCharge"}, {"ApprovedAmount", "5.00"}});
  Serve(R"({"answers": {"QueryTransactionTotals": [{"file": {"name": "s.xml", "totals": [)" + totals +
        R"(]}}], "*": [{"file": {"name": "t.xml", "transactions": [)" + row + "]}}]}}");
  const struct {
    TConcordPage page;
    const char* clerk;
    const char* sent;
  } cases[] = {
      {TConcordPage::Detail, "", ""},
      {TConcordPage::TranTotals, "", ""},
      {TConcordPage::TranTotals, "Ann", "Ann"},
      {TConcordPage::CCTotals, "", ""},
      {TConcordPage::CCTotals, "Bob", "Bob"},
      {TConcordPage::CCTotalsByDay, "Cy", "Cy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clerk);
    EXPECT_TRUE(Query(c.page, c.clerk)) << message_;
    EXPECT_EQ(message_, "");
    const testing::RecordedCall call = service_->LastCall();
    // Only the transaction totals come ready from the service. Both card totals pages ask for the
    // transactions, like the detail.
    EXPECT_EQ(call.method, c.page == TConcordPage::TranTotals ? "QueryTransactionTotals" : "QueryTransactions");
    EXPECT_EQ(Param(call, "Criterion5"), "070301");
    EXPECT_EQ(Param(call, "Criterion6"), "070331");
    // Sent even without a clerk, as an empty text; a missing parameter would read "<absent>" and
    // fail.
    EXPECT_EQ(Param(call, "Criterion13"), c.sent);
    EXPECT_EQ(Param(call, "StoreID"), testing::kStoreId);
  }
  // The five queries after the first went to the other reports and left the detail's one row
  // alone.
  EXPECT_EQ(detail_.RowCount, 1);
}

TEST_F(ReportsEfsNetPagesTest, EveryResetStartsFreshConnectionsForAllFourReports) {
  Serve(testing::TransactionsScript(""));
  for (const TConcordPage page : {TConcordPage::Detail, TConcordPage::TranTotals, TConcordPage::CCTotals,
                                  TConcordPage::CCTotalsByDay}) {
    ASSERT_TRUE(Query(page)) << message_;
  }
  // A client fetches the service description when it connects, so the number of fetches is the
  // number of connections: one for each report.
  const int connected = service_->DescriptionFetches();
  EXPECT_EQ(connected, 4);
  ASSERT_TRUE(Query(TConcordPage::Detail));
  EXPECT_EQ(service_->DescriptionFetches(), connected);  // the connection is kept without a reset
  // Replaces the clients of all four reports, including the quiet ones from SetUp, so each has to
  // connect again on its next query.
  ResetConcordConnections(reports_);
  for (const TConcordPage page : {TConcordPage::Detail, TConcordPage::TranTotals, TConcordPage::CCTotals,
                                  TConcordPage::CCTotalsByDay}) {
    ASSERT_TRUE(Query(page)) << message_;
  }
  EXPECT_EQ(service_->DescriptionFetches(), connected + 4);
}

TEST_F(ReportsEfsNetPagesTest, AFailedQueryGivesTheMessageWithTheReportsText) {
  // One fault under "*" answers both query methods, so all four pages fail alike.
  Serve(R"({"answers": {"*": [{"fail": "fault", "faultstring": "Store is locked"}]}})");
  for (const TConcordPage page : {TConcordPage::Detail, TConcordPage::TranTotals, TConcordPage::CCTotals,
                                  TConcordPage::CCTotalsByDay}) {
    EXPECT_FALSE(Query(page));
    // The fixed text must come first, and the service's own reason somewhere after it.
    EXPECT_EQ(message_.rfind(kErrorQueryingReport, 0), 0u) << message_;
    EXPECT_NE(message_.find("Store is locked"), std::string::npos) << message_;
  }
}

TEST_F(ReportsEfsNetPagesTest, TheDetailIsAtItsLimitWithExactlyTenThousandRows) {
  const std::string row = Row({{"TransactionID", "T"}, {"TransactionAmount", "1.00"}});
  // The service repeats the listed rows up to the count.
  Serve(R"({"answers": {"*": [{"file": {"name": "a.xml", "transactions": [)" + row +
        R"(], "count": 10000}}, {"file": {"name": "b.xml", "transactions": [)" + row + R"(], "count": 9999}}]}})");
  // The first query takes the answer with 10000 rows and the second the one with 9999, just on
  // either side of the limit.
  ASSERT_TRUE(Query(TConcordPage::Detail)) << message_;
  EXPECT_EQ(detail_.RowCount, 10000);
  EXPECT_TRUE(ConcordDetailAtLimit(detail_));
  ASSERT_TRUE(Query(TConcordPage::Detail)) << message_;
  // The second load replaces the rows; adding to them would give 19999.
  EXPECT_EQ(detail_.RowCount, 9999);
  EXPECT_FALSE(ConcordDetailAtLimit(detail_));
}

}  // namespace
}  // namespace quorlen
