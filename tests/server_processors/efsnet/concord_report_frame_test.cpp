// The EFSNet host report of a store behind the report interface: what the
// store sets on the report that runs, and how its text or its error answers
// the request. A recording stand-in takes the place of the report classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/efsnet/concord_host_reports.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

// What the stand-ins were given and did.
struct TReportLog {
  // One entry per recorded call, in call order; tests compare the whole vector, so an extra,
  // missing or reordered call fails them.
  std::vector<std::string> events;
  bool fail = false;
};

class TRecordingReport : public TConcordReportInterface {
 public:
  explicit TRecordingReport(TReportLog& log) : log_(log) {}
  // Logged as an event of its own, so the order of setting the store and running the query can be
  // checked.
  void SetStoreId(const std::string& storeId) override { log_.events.push_back("store " + storeId); }
  bool Run() override { return Ran("run"); }
  bool RunTotals() override { return Ran("totals"); }
  // Two lines, so the expected text shows that each one, the last included, ends in CR LF.
  void BuildTextReport(std::vector<std::string>& lines, const std::string& title) override {
    lines.push_back("Report " + title);
    lines.push_back("line 2");
  }

 private:
  // Reads the inherited fields at the moment of the call: only what the store set before running
  // the query shows up, as in "run 070105-070107 clerk CLERK-7".
  bool Ran(const std::string& query) {
    log_.events.push_back(query + " " + StartDate + "-" + EndDate + " clerk " + ClerkFilter +
                          (ShowStatusWindow ? " window" : ""));
    if (log_.fail) ErrorText = "Transaction query failed";
    return !log_.fail;
  }
  TReportLog& log_;
};

// Logs no event for the store id; the id is read from the StoreId field inside Load instead.
class TRecordingCCTotals : public TConcordCCTotalsReportInterface {
 public:
  explicit TRecordingCCTotals(TReportLog& log) : log_(log) {}
  // The period comes as date values here, not as yymmdd text, so 01/05/2007 is logged as
  // 2007-01-05.
  bool Load(const LocalDateTime& start, const LocalDateTime& end) override {
    log_.events.push_back("cards of " + StoreId + " " + FormatDateTime("yyyy-mm-dd", start) + "-" +
                          FormatDateTime("yyyy-mm-dd", end) + " clerk " + ClerkFilter +
                          (ShowStatusWindow ? " window" : ""));
    if (log_.fail) ErrorText = "Card totals could not be loaded";
    return !log_.fail;
  }
  void BuildTextReport(std::vector<std::string>& lines, const std::string& title) override {
    lines.push_back("Card totals " + title);
  }

 private:
  TReportLog& log_;
};

class ConcordReportFrameTest : public testing::ConcordStoreTest {
 protected:
  std::unique_ptr<TConcordStore> StoreWithStandIns() {
    auto store = MakeStore();
    store->HostReports = {[this] { return std::make_unique<TRecordingReport>(log_); },
                          [this] { return std::make_unique<TRecordingCCTotals>(log_); }};
    return store;
  }
  static TQVTran Request(const std::string& type, const std::string& start = "01/05/2007",
                         const std::string& end = "01/07/2007") {
    TQVTran tran;
    tran.REPORTTYPE = type;
    tran.REPORTSTARTDATE = start;
    tran.REPORTENDDATE = end;
    tran.CLERK = "CLERK-7";
    return tran;
  }
  static void Ask(TConcordStore& store, TQVTran& tran) {
    store.GetQVReport(tran, tran.REPORTTYPE, tran.REPORTSTARTDATE, tran.REPORTENDDATE, tran.CLERK, "CLERK");
  }

  // GoogleTest builds a new fixture for each test, so fail starts out false and events empty.
  TReportLog log_;
};

TEST_F(ConcordReportFrameTest, EachReportTypeRunsItsReportAndAnswersWithItsText) {
  auto store = StoreWithStandIns();
  struct Case {
    const char* type;
    const char* ran;
    const char* report;
  };
  // The request's 01/05/2007 must reach the transaction queries as 070105. No expected entry ends
  // in " window", so a status window left on fails the case.
  const Case cases[] = {
      {"TRANDETAILS", "run 070105-070107 clerk CLERK-7", "Report 01/05/2007 to 01/07/2007\r\nline 2\r\n"},
      {"TRANTOTALS", "totals 070105-070107 clerk CLERK-7", "Report 01/05/2007 to 01/07/2007\r\nline 2\r\n"},
      {"CCTOTALS", "cards of STORE-0042 2007-01-05-2007-01-07 clerk CLERK-7", "Card totals 01/05/2007 to 01/07/2007\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Store and log serve all the cases; without this the events of earlier types would pile up.
    log_.events.clear();
    TQVTran tran = Request(c.type);
    Ask(*store, tran);
    // The "store" event is expected for CCTOTALS too, though only TRecordingReport logs it: the
    // store id is set on that report even when the card totals answer.
    EXPECT_EQ(log_.events, (std::vector<std::string>{"store STORE-0042", c.ran}));
    EXPECT_TRUE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "REPORT");
    EXPECT_EQ(tran.RESULT_REPORT, c.report);
  }
  EXPECT_TRUE(trace_.Contains("QVReport - Contacting Processor..."));
}

TEST_F(ConcordReportFrameTest, FailuresAnswerWithTheErrorOfTheReportThatRan) {
  auto store = StoreWithStandIns();
  log_.fail = true;
  struct Case {
    TQVTran request;
    std::string description;
  };
  const Case cases[] = {
      {Request("TRANDETAILS"), "Transaction query failed"},
      {Request("CCTOTALS"), "Card totals could not be loaded"},
      // The type is compared exactly.
      {Request("trandetails"), "Unknown report type"},
      {Request("TRANTOTALS", "2007-01-05"), WithNotSent(kProcessingError)},
      {Request("CCTOTALS", "01/05/2007", "02/30/2007"), WithNotSent(kProcessingError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.REPORTTYPE + " " + c.request.REPORTSTARTDATE + " " + c.request.REPORTENDDATE);
    TQVTran tran = c.request;
    // Preset to true, so the check below passes only if the request itself clears it.
    tran.RESULT_SUCCESS = true;
    Ask(*store, tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_EQ(tran.RESULT_REPORT, "");
  }
  EXPECT_TRUE(trace_.Contains("ERROR: GetQVReport- "));
}

// The store's own reports are the EFSNet report classes: without a service
// location they decline with the reason the connection was not made.
TEST_F(ConcordReportFrameTest, TheEfsNetReportsDeclineEveryTypeWithTheirReason) {
  auto store = MakeStore();
  // CCTOTALS goes through a different report interface from the other two, and must pass on the
  // same reason.
  for (const char* type : {"TRANDETAILS", "TRANTOTALS", "CCTOTALS"}) {
    SCOPED_TRACE(type);
    TQVTran tran = Request(type);
    Ask(*store, tran);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "Initialization information has not been provided");
  }
}

}  // namespace
}  // namespace quorlen
