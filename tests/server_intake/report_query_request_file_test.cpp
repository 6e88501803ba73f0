// The report-query format: how query lines become records, and the files of
// one query as the format takes it.
#include "server/intake/report_query_request_file.h"

#include "platform/clock.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen::testing {
namespace {

// Runs query files with the clock fixed at 9 March 2026, so that a query without dates gives the
// predictable "03-09-2026" for start and end. ReadQuery writes a file, loads it as a file request
// and returns a record for each line counted.
class ReportQueryFileTest : public RequestFolderTest {
 protected:
  void SetUp() override {
    RequestFolderTest::SetUp();
    LocalDateTime today;
    today.year = 2026;
    today.month = 3;
    today.day = 9;
    today.hour = 10;
    SetFixedLocalTimeForTesting(today);
  }
  void TearDown() override {
    // The fixed time is set outside this object, so it has to be undone here or it would carry
    // over into later tests.
    ResetClockForTesting();
    RequestFolderTest::TearDown();
  }

  // The records of a query file's lines, read as the query thread reads
  // them: one record for every line; `read` says which lines gave true.
  std::vector<TQVTran> ReadQuery(const std::string& text, std::vector<bool>* read = nullptr) {
    // The same name is used at each call, which is why the tests expect a base name of "q".
    Write("q.QVXMLREQ", text);
    TRequest request(TRequest::kFileRequest, InFolder("q.QVXMLREQ"), "", "", nullptr);
    TQVTranFile file;
    EXPECT_TRUE(file.Load(request));
    std::vector<TQVTran> records;
    // One record serves all the lines, so a value that GetTran failed to reset would show up in
    // the next line's copy.
    TQVTran tran;
    for (int i = 0; i < file.Count(); ++i) {
      const bool ok = file.GetTran(i, tran);
      if (read != nullptr) read->push_back(ok);
      records.push_back(tran);
    }
    file.Clear();
    return records;
  }
};

// Checks how one line is split, folded and given defaults; each case is a whole file with a single
// record.
TEST_F(ReportQueryFileTest, QueryLinesAsRecords) {
  struct Case {
    const char* name;
    const char* line;
    int type;
    const char* filter;
    const char* start;
    const char* end;
    const char* batches;
    bool option1, option2, option3;
    const char* merchant;
  };
  // Empty or missing dates become today's, and fields are trimmed and upper-cased, so " m1 " gives
  // "M1" and the options "y" and "t" are true. The type is not folded when unquoted:
  // "reportdetail" gives ttNone. The gift query takes filter, dates and batch list only, so its
  // "T" options and "M9" are ignored. A file of blank lines still yields one record.
  const Case cases[] = {
      {"quoted as the terminal writes it", "\"REPORTDETAIL\",\"\",\"\",\"\",\"\",\"T\",\"F\",\"Y\",\"\"",
       ttReportDetailQuery, "", "03-09-2026", "03-09-2026", "", true, false, true, ""},
      {"unquoted lower case is not recognised", "reportdetail,,,,,t,f,y,", ttNone, "", "03-09-2026",
       "03-09-2026", "", false, false, false, ""},
      {"unquoted with dates only", "REPORTDETAIL,ALL,01-01-2006,01-31-2006", ttReportDetailQuery, "ALL",
       "01-01-2006", "01-31-2006", "", false, false, false, ""},
      {"quoted fields upper-cased and trimmed", "\"REPORTDETAIL\",\" date range \",\"01-02-2026\",\"01-03-2026\","
       "\"1,2\",\"y\",\"t\",\"n\",\" m1 \"",
       ttReportDetailQuery, "DATE RANGE", "01-02-2026", "01-03-2026", "1,2", true, true, false, "M1"},
      {"unquoted batch list with a blank stays one field",
       "\"REPORTDETAIL\",\"BATCH\",\"01-02-2026\",\"01-03-2026\",1 2,\"T\",\"F\",\"F\",\"M7\"", ttReportDetailQuery,
       "BATCH", "01-02-2026", "01-03-2026", "1 2", true, false, false, "M7"},
      {"client info alone", "GETCLIENTINFO", ttMerchantListQuery, "", "03-09-2026", "03-09-2026", "", false, false,
       false, ""},
      {"gift detail reads four fields", "\"GIFTREPORTDETAIL\",\"Batch Number(s)\",\"02-01-2026\",\"02-02-2026\","
       "\"7\",\"T\",\"T\",\"T\",\"M9\"",
       ttGiftReportDetailQuery, "BATCH NUMBER(S)", "02-01-2026", "02-02-2026", "7", false, false, false, ""},
      {"only blank lines", "  \r\n\r\n \t\r\n", ttNone, "", "03-09-2026", "03-09-2026", "", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> read;
    const std::vector<TQVTran> records = ReadQuery(c.line, &read);
    ASSERT_EQ(records.size(), 1u);
    // True even for lines that are not recognised. Unlike the XML format, a refusal shows here in
    // the type ttNone and the description, not in the return value.
    EXPECT_TRUE(read[0]);
    const TQVTran& t = records[0];
    EXPECT_EQ(t.TRANSACTIONTYPE, c.type);
    EXPECT_EQ(t.REPORTFILTERTYPE, c.filter);
    EXPECT_EQ(t.REPORTSTARTDATE, c.start);
    EXPECT_EQ(t.REPORTENDDATE, c.end);
    EXPECT_EQ(t.REPORTBATCHLIST, c.batches);
    EXPECT_EQ(t.REPORTOPTION1, c.option1);
    EXPECT_EQ(t.REPORTOPTION2, c.option2);
    EXPECT_EQ(t.REPORTOPTION3, c.option3);
    EXPECT_EQ(t.MERCHANTID, c.merchant);
    EXPECT_EQ(t.REQUESTFORMAT, rfReportQuery);
    EXPECT_EQ(t.REQUESTBASENAME, "q");
    EXPECT_EQ(t.REQUESTFOLDER, Folder() + "/");
    EXPECT_EQ(t.REQUESTKIND, TRequest::kFileRequest);
    if (c.type == ttNone) {
      EXPECT_FALSE(t.RESULT_SUCCESS);
      EXPECT_EQ(t.RESULT_DESCRIPTION, "Unrecognized transaction file format");
    }
  }
}

// Our terminal adds a tenth field asking for the marks the store keeps beside
// the host's text; a point of sale's nine fields leave the packet the host's.
TEST_F(ReportQueryFileTest, OnlyATenthFieldAsksForTheStoresMarks) {
  const struct {
    const char* line;
    bool withMarks;
  } cases[] = {
      {"\"REPORTDETAIL\",\"\",\"\",\"\",\"\",\"T\",\"F\",\"Y\",\"\"", false},
      {"\"REPORTDETAIL\",\"\",\"\",\"\",\"\",\"T\",\"F\",\"Y\",\"\",\"T\"", true},
      {"\"REPORTDETAIL\",\"\",\"\",\"\",\"\",\"T\",\"F\",\"Y\",\"\",\"F\"", false},
      {"\"REPORTDETAIL\",\"\",\"\",\"\",\"\",\"T\",\"F\",\"Y\",\"\",\"\"", false},
  };
  // Only "T" in the tenth place sets the flag; "F", an empty field and a missing one all leave it
  // false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<TQVTran> records = ReadQuery(c.line);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].TRANSACTIONTYPE, ttReportDetailQuery);
    EXPECT_EQ(records[0].REPORTWITHMARKS, c.withMarks);
  }
}

TEST_F(ReportQueryFileTest, UnrecognisedLineAfterARecognisedOneRunsNothing) {
  // Each line is judged by itself: the first record still reads as a valid query and the refusal
  // is on the second alone, so a caller has to look at all the records before it acts on one. The
  // final line end adds no third record.
  const std::vector<TQVTran> records = ReadQuery("GETCLIENTINFO\r\nSOMETHING,ELSE\r\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].TRANSACTIONTYPE, ttMerchantListQuery);
  EXPECT_EQ(records[1].TRANSACTIONTYPE, ttNone);
  EXPECT_EQ(records[1].RESULT_DESCRIPTION, "Unrecognized transaction file format");
}

TEST_F(ReportQueryFileTest, QueryIsHeldWhileItIsAnsweredAndTraced) {
  // The blank line at the end is not counted, which is why Count is 1 below.
  Write("q.QVXMLREQ", "GETCLIENTINFO\r\n\r\n");
  TRequest request(TRequest::kFileRequest, InFolder("q.QVXMLREQ"), "", "", nullptr);
  TQVTranFile file;
  ASSERT_TRUE(file.Load(request));
  // Load itself renames the request to its hold name, before any record is read.
  EXPECT_FALSE(Exists("q.QVXMLREQ"));
  // A query holds no card data: it is held as it came.
  EXPECT_EQ(ReadFile("q.QVXMLHLD"), "GETCLIENTINFO\r\n\r\n");
  EXPECT_FALSE(Exists("q.qvh"));
  EXPECT_EQ(file.Count(), 1);
  TQVTran tran;
  // With a count of 1 the only valid index is 0; an index past the end returns false and leaves a
  // trace line.
  EXPECT_FALSE(file.GetTran(1, tran));
  EXPECT_TRUE(Traced("E Invalid Reques file line q"));
  EXPECT_TRUE(Traced("Loading Req file " + Folder() + "/q.QVXMLHLD"));
  EXPECT_TRUE(Traced("Parsing Req file q"));
  // The format answers nothing itself.
  file.AddAnswer(tran);
  file.Finish(request);
  file.Clear();
  // Checked only after AddAnswer, Finish and Clear have run, so none of the three can have written
  // an answer file.
  EXPECT_FALSE(Exists("q.QVXMLANS"));
}

TEST_F(ReportQueryFileTest, MissingHoldFileAndIPTextAndOtherKinds) {
  // This file was never written, so Load has nothing to hold and returns false; Clear is called
  // after the failed load as after a good one.
  TRequest gone(TRequest::kFileRequest, InFolder("gone.QVXMLREQ"), "", "", nullptr);
  TQVTranFile file;
  EXPECT_FALSE(file.Load(gone));
  file.Clear();

  // The same query as IP text, given straight to the format class; the quoted type is recognised
  // just as the unquoted one is in a file.
  const auto ip = IPRequest("\"GETCLIENTINFO\"");
  TQVXMLReportRequestFile format;
  ASSERT_TRUE(format.Load(*ip));
  TQVTran tran;
  ASSERT_TRUE(format.GetTran(0, tran));
  EXPECT_EQ(tran.TRANSACTIONTYPE, ttMerchantListQuery);
  EXPECT_EQ(tran.CLIENTADDRESS, "10.1.2.3");
  // The test text is itself a line that this format reads as a merchant list query.
  EXPECT_EQ(format.DebugTestTransaction(7), "GETCLIENTINFO");
}

}  // namespace
}  // namespace quorlen::testing
