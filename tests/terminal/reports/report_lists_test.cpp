// The frame of the terminal's report lists over a transaction database written
// by the system's own insert: the report files, the detail file, the check
// detail report and its 40-column text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/reports/report_text_line.h"
#include "terminal/reports/report_checks.h"
#include "terminal/reports/report_file_reader.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// The heading is plain text handed to the writers, not derived from the loaded range, so it has to
// be kept in step with the Day(2) arguments by hand.
const char kHeading[] = "03/02/2026 to 03/02/2026";

class ReportListsTest : public ReportFileTest {
 protected:
  // A check transaction of MID-1 in batch 7.
  static TQVTransactionValues Check(const std::string& time, const std::string& type, const std::string& item,
                                    const std::string& cents) {
    // Starts from the common row and clears its card fields, so that a check does not carry a card
    // account. StoreCheck adds the check account afterwards.
    TQVTransactionValues v = Row(time, type, item, cents);
    v.ACCOUNT.clear();
    v.ACCOUNTX.clear();
    v.ACCOUNTTYPE.clear();
    v.EXPYYMM.clear();
    v.ACCOUNTENTRY = "K";
    v.CLERK = "Ann";
    return v;
  }

  // Stores a check row with its account (encrypted) and check number, which
  // KdrCom writes; the server's insert does not.
  static void StoreCheck(const TQVTransactionValues& v) {
    // The insert has to come first, because the update below looks the row up by its item number.
    // Two checks with the same ITEMNO in one test would both be changed by the second update.
    Store(v);
    const TQVEncrypt encrypt;
    // The check number is built from the item number: item 2 gets "102". Account and routing
    // number go in encrypted, so a report can show the masked account only after decrypting it.
    ASSERT_TRUE(TQVDatabase().Exec(
        "update qvtransaction set check_accountno = ?, check_routingdata = ?, check_checkno = ? where itemno = ?",
        {encrypt.EncryptString("9876543210"), encrypt.EncryptString("021000021"), "10" + v.ITEMNO, v.ITEMNO}));
  }

  // The list is not empty at the start, so the returned lines differ between a BuildTextReport
  // that appends and one that clears what the caller already had.
  std::vector<std::string> Text(TReportChecks& checks) {
    std::vector<std::string> lines{"kept"};
    EXPECT_TRUE(checks.BuildTextReport(lines, kHeading));
    return lines;
  }
};

TEST(ReportFileLineTest, OnlyFieldsThatNeedItAreQuotedAndReadBack) {
  // The rows cover plain fields, the characters that force quotes, an empty last field and a row
  // of one empty field. The last one joins to an empty line, which SplitReportLine turns back into
  // one empty field, not into none.
  const std::vector<std::vector<std::string>> rows = {
      {"CC Purch", "APPROVED", "", "1250", "03/02/26 to 03/02/26"},
      {"Smith, J", "say \"hi\"", "two\r\nlines", "a\nb", ""},
      {""},
  };
  EXPECT_EQ(JoinReportLine(rows[0]), "CC Purch,APPROVED,,1250,03/02/26 to 03/02/26");
  // A comma, a quote, CR LF and a lone LF each lead to quoting, and inner quotes are doubled. The
  // comma at the end stands for the empty fifth field; without it the row would read back with
  // four.
  EXPECT_EQ(JoinReportLine(rows[1]), "\"Smith, J\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"a\nb\",");
  for (const auto& row : rows) EXPECT_EQ(SplitReportLine(JoinReportLine(row)), row);
}

TEST_F(ReportListsTest, EveryReportFileIsANewPrivateTemporaryFile) {
  TReportChecks empty;
  // Nothing is stored, so the report has no rows. Its file is still created, with a size of 0.
  empty.Load("Date Range", {}, Day(2), Day(2));
  const std::string first = empty.WriteCsvFile(kHeading);
  const std::string second = empty.WriteCsvFile(kHeading);
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(path.rfind(tempFolder_ + "/ORV", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask keeps the permission bits and drops the file type; 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    // The path belongs to the caller once WriteCsvFile returns, so the test deletes the file
    // itself.
    std::remove(path.c_str());
  }
}

TEST_F(ReportListsTest, AWriterLeftUnfinishedRemovesItsFile) {
  std::string path;
  {
    TReportFileWriter writer;
    writer.WriteRow({"a", "b"});
    // Finish passes the file on to the caller: it is still there after the writer has gone out of
    // scope, when Take reads it. The writer below is destroyed without Finish, and its file goes
    // with it.
    path = writer.Finish();
  }
  EXPECT_EQ(Take(path), "a,b\r\n");
  { TReportFileWriter unfinished; }
  EXPECT_TRUE(std::filesystem::is_empty(tempFolder_));
  // With a temporary folder that does not exist, the constructor itself throws, before a row is
  // written. TearDown puts TMPDIR back.
  setenv("TMPDIR", root_.File("missing").c_str(), 1);
  EXPECT_THROW(TReportFileWriter{}, EQuorlenError);
}

TEST_F(ReportListsTest, TheHeadWithAndWithoutAStoreNameKeepsAnEmptyHeading) {
  std::vector<std::string> lines{"kept"};
  AppendReportHead(lines, "Check Detail", "");
  // Without a store name its line is left out altogether, while an empty heading still takes up a
  // line.
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", "Quorlen Check Detail", "Printed 03/14/2026", ""}));
  // The quotes around the value belong to the settings file and do not appear in the printed name.
  WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=\"Corner Shop\"\r\n");
  lines.clear();
  AppendReportHead(lines, "Check Detail", kHeading);
  EXPECT_EQ(lines, (std::vector<std::string>{"Quorlen Check Detail", "Corner Shop", "Printed 03/14/2026", kHeading}));
}

TEST_F(ReportListsTest, TheDetailFileOfASmallDay) {
  TQVTransactionValues purchase = Row("08:00:00", "1", "1", "1250");
  purchase.BATCHAMT = "0";
  Store(purchase);
  TQVTransactionValues declined = Row("08:01:00", "1", "2", "500");
  declined.BATCHAMT = "0";
  declined.ACCOUNT = "5454545454545454";
  declined.ACCOUNTTYPE = "MAS";
  declined.ACCOUNTENTRY = "K";
  // A declined sale and a pre-authorization are stored too. The count of 4 below shows that the
  // detail list keeps them beside the purchase and the refund.
  declined.RESULTCODE = "005";
  declined.DESCRIPTION = "DECLINED";
  declined.APPROVALCODE.clear();
  Store(declined);
  TQVTransactionValues preAuth = Row("08:02:00", "7", "3", "2000");
  preAuth.BATCHAMT = "0";
  Store(preAuth);
  TQVTransactionValues refund = Row("08:03:00", "4", "4", "1000");
  // The comma in the clerk's name forces a quoted field. If it were written bare, that line would
  // split into 23 fields instead of 22.
  refund.CLERK_RAW = "Smith, J";
  refund.RECEIPTNO_RAW = "R4";
  refund.AVSRESULT = "Y";
  refund.CVVRESULT = "M";
  Store(refund);

  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(items.Count(), 4);
  const std::string text = Take(items.WriteCsvFile(kHeading));
  EXPECT_EQ(text, ReadTextFile(ReportTestFile("golden/detail_day.csv")));
  TReportFileReader reader;
  const std::string golden = ReportTestFile("golden/detail_day.csv");
  // The text was compared byte for byte above, so reading the golden also reads what the writer
  // produced. Each line has 22 fields, the last being the heading, even on rows whose other fields
  // are partly empty.
  reader.Open(golden);
  std::vector<std::string> fields;
  int lines = 0;
  while (reader.Next(fields)) {
    ++lines;
    EXPECT_EQ(fields.size(), 22u);
    EXPECT_EQ(fields.back(), kHeading);
  }
  EXPECT_EQ(lines, 4);
}

TEST(ReportChecksTypeTest, OnlyTheFiveCheckTypesExactly) {
  for (const char* kept : {"eCheck Verify", "eCheck Override", "eCheck Void", "eCheck Deposit", "CH Verification"}) {
    EXPECT_TRUE(TReportChecks::IsCheckType(kept)) << kept;
  }
  // The near misses differ in case, by a trailing blank or by a shortened word, so a comparison
  // that ignores case, trims or matches a prefix would fail here.
  for (const char* dropped : {"echeck void", "ECHECK VOID", "eCheck Void ", "CC Purchase", "CH Verify", ""}) {
    EXPECT_FALSE(TReportChecks::IsCheckType(dropped)) << dropped;
  }
}

TEST_F(ReportListsTest, ChecksOfCardTransactionsOnlyGiveAnEmptyReport) {
  Store(Row("08:00:00", "1", "1", "1250"));
  TReportChecks checks;
  checks.Load("Date Range", {}, Day(2), Day(2));
  EXPECT_EQ(checks.Count(), 0);
  // The file holds no column names, so no checks means an empty file. The text report differs: it
  // still ends with its column line and a dash line.
  EXPECT_EQ(Take(checks.WriteCsvFile(kHeading)), "");
  const std::vector<std::string> lines = Text(checks);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "Type       Amount$ Rslt K Date     Time ");
  EXPECT_EQ(lines.back(), kReportDashLine);
}

TEST_F(ReportListsTest, TheCheckReportFileTextAndCursor) {
  Store(Row("08:00:00", "1", "1", "1250"));
  // The amounts are in cents. The four checks vary in result, in a clerk name with a comma and in
  // an amount of zero; the card purchase stored before them must not be counted.
  TQVTransactionValues declined = Check("08:01:00", "204", "2", "12345");
  declined.RESULTCODE = "005";
  declined.APPROVALCODE = "D05";
  StoreCheck(declined);
  TQVTransactionValues deposit = Check("08:02:00", "207", "3", "123456");
  deposit.CLERK = "Lee, Bo";
  StoreCheck(deposit);
  StoreCheck(Check("08:03:00", "206", "4", "2500"));
  StoreCheck(Check("08:04:00", "200", "5", "0"));

  TReportChecks checks;
  checks.MerchantID = "MID-1";
  checks.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(checks.Count(), 4);
  EXPECT_EQ(Take(checks.WriteCsvFile(kHeading)), ReadTextFile(ReportTestFile("golden/checks.csv")));
  std::vector<std::string> lines = Text(checks);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_EQ(text, ReadTextFile(ReportTestFile("golden/checks.txt")));

  const TReportChecksColumn& first = checks.GetItem(0);
  EXPECT_EQ(first[ccTranType], "eCheck Verify");
  EXPECT_EQ(first[ccAccount], "XXXXXX3210");
  // The row was stored with result code 005 and approval code D05, and this column shows the
  // approval code.
  EXPECT_EQ(first[ccRespCode], "D05");
  EXPECT_EQ(first[ccAmount], "12345");
  // One below the first index and one past the last, here -1 and 4, give an item whose cells are
  // all empty, so a caller may read it without a range check.
  for (const int outside : {-1, checks.Count()}) {
    const TReportChecksColumn& none = checks.GetItem(outside);
    for (const std::string& cell : none.Texts) EXPECT_EQ(cell, "") << outside;
  }

  // The checks are stored for MID-1. Loading again for another merchant replaces the four earlier
  // items instead of adding to them.
  checks.MerchantID = "MID-2";
  checks.Load("Date Range", {}, Day(2), Day(2));
  EXPECT_EQ(checks.Count(), 0);
}

}  // namespace
}  // namespace quorlen::testing
