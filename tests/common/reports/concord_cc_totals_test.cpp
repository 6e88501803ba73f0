// The EFSNet card totals and card totals by day, summed from the rows of the
// simulated service's transaction query: the cases a store meets as tables, then
// their text and comma-separated files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/reports/concord_cc_totals_by_day_report.h"
#include "common/reports/concord_cc_totals_report.h"
#include "tests/common/reports/concord_report_fixture.h"

namespace quorlen {
namespace {

using testing::ConcordReportTest;
using testing::Row;
using testing::TransactionsScript;
using testing::TransactionsScripts;

// Gives one transaction as JSON. Values stay text, so a case can pass an amount such as "abc".
// Without a logo the row belongs to no brand, and the default date, 1 March 2007 as yymmdd, lies
// in the range that LoadReport asks for.
std::string Tx(const std::string& type, const std::string& status, const std::string& amount,
               const std::string& logo = "", const std::string& date = "070301") {
  return Row({{"TransactionType", type}, {"TransactionStatus", status}, {"TransactionAmount", amount},
              {"CardLogo", logo}, {"TransactionDate", date}});
}

// Binary mode keeps "\r\n" as written, so line ends are compared too. The file is removed after
// its content has been read, so a path can be read once.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

LocalDateTime Date(int year, int month, int day) {
  LocalDateTime date;
  date.year = year;
  date.month = month;
  date.day = day;
  return date;
}

class ConcordCCTotalsTest : public ConcordReportTest {
 protected:
  // The fixed day is what the text reports show as "Printed 03/05/2007".
  void SetUp() override {
    ConcordReportTest::SetUp();
    testing::FixClock(2007, 3, 5);
  }

  // Loads the report from a service started with these rows, or, without
  // rows, from the next answer of the service already running.
  template <typename Report>
  bool LoadReport(Report& report, const std::optional<std::string>& rows) {
    // An empty string is not the same as no value: "" starts a new service that answers with no
    // transactions, while nullopt leaves the running service and its remaining answers in place.
    if (rows) Serve(TransactionsScript(*rows));
    Quiet(report.Report);
    report.StoreId = testing::kStoreId;
    return report.Load(Date(2007, 3, 1), Date(2007, 3, 2));
  }

  // One service for a table of cases: each load takes the next case's rows.
  template <typename Cases>
  void ServeEach(const Cases& cases) {
    // Answers are handed out in order, one per call, so the cases must be loaded in table order
    // and once each, or a case would be checked against another's rows.
    std::vector<std::string> rows;
    for (const auto& c : cases) rows.push_back(c.rows);
    Serve(TransactionsScripts(rows));
  }

  // Joins each row into one string so that a failed comparison shows the whole row. Count, total
  // and average are text, with the amounts in cents: "2|1500|750" is two transactions of $15.00
  // together, $7.50 on average.
  std::vector<std::string> Rows(TConcordCCTotalsReport& report) {
    std::vector<std::string> rows;
    for (int i = 0; i < report.RowCount; ++i) {
      const TReportConcordCCTotalsColumn& r = *report.GetItem(i);
      rows.push_back(r.Group + "|" + r.TransactionType + "|" + r.Count + "|" + r.Total + "|" + r.Average);
    }
    return rows;
  }

  // The column order is that of the expected strings in ByDayCases: day, all cards, VISA and
  // MasterCard together, then the single brands, with debit before JCB.
  std::vector<std::string> Rows(TConcordCCTotalsByDayReport& report) {
    std::vector<std::string> rows;
    for (int i = 0; i < report.RowCount; ++i) {
      const TConcordCCTotalsByDayColumn& r = *report.GetItem(i);
      rows.push_back(r.Day + "|" + r.AllCards + "|" + r.VisaMasterCard + "|" + r.Visa + "|" + r.MasterCard + "|" +
                     r.Discover + "|" + r.AmericanExpress + "|" + r.Diners + "|" + r.Debit + "|" + r.JCB);
    }
    return rows;
  }
};

TEST_F(ConcordCCTotalsTest, CardTotalsCases) {
  struct Case {
    const char* what;
    std::string rows;
    // Rows come grouped in a fixed order: all cards, VISA and MasterCard together, VISA,
    // MasterCard, debit. A debit charge on a VISA card appears under VISA and under Debit but not
    // in the combined group. "DISC" and "AMEX" have no group and count under All Cards alone.
    std::vector<std::string> expected;
  };
  // Fractions of a cent are dropped before the sign is applied: 12.349 gives 1234 and a refund of
  // 0.019 gives -1. Status and logo match in either case ("Approved", "visa"). The declined row
  // has the amount "abc" and still loads, so amounts of declined rows are not read.
  const Case cases[] = {
      {"approved and voided charge",
       Tx("CreditCardCharge", "APPROVED", "10.00") + ", " + Tx("CreditCardCharge", "VOID", "5.00"),
       {"All Cards|CreditCardCharge|2|1500|750", "All Cards|Void|1|-500|-500"}},
      {"refund", Tx("CreditCardRefund", "APPROVED", "2.50"), {"All Cards|CreditCardRefund|1|-250|-250"}},
      {"brands without a group",
       Tx("CreditCardCharge", "APPROVED", "1.00", "DISC") + ", " + Tx("CreditCardCharge", "Approved", "2.00", "AMEX"),
       {"All Cards|CreditCardCharge|2|300|150"}},
      {"debit on a VISA card", Tx("DebitCardCharge", "APPROVED", "4.00", "VISA"),
       {"All Cards|DebitCardCharge|1|400|400", "VISA|DebitCardCharge|1|400|400", "Debit|DebitCardCharge|1|400|400"}},
      {"VISA and MasterCard",
       Tx("CreditCardCharge", "APPROVED", "1.00", "visa") + ", " + Tx("CreditCardCapture", "APPROVED", "2.00", "MasterCard"),
       {"All Cards|CreditCardCharge|1|100|100", "All Cards|CreditCardCapture|1|200|200",
        "VISA & MasterCard|CreditCardCharge|1|100|100", "VISA & MasterCard|CreditCardCapture|1|200|200",
        "VISA|CreditCardCharge|1|100|100", "MasterCard|CreditCardCapture|1|200|200"}},
      {"authorizations", Tx("CreditCardAuthorize", "APPROVED", "1.00") + ", " + Tx("CreditCardAuthorize", "VOID", "3.00"),
       {"All Cards|Void|1|-300|-300"}},
      {"voided credit", Tx("CreditCardCredit", "VOID", "3.00"),
       {"All Cards|CreditCardCredit|1|-300|-300", "All Cards|Void|1|300|300"}},
      {"cents cut toward zero", Tx("CreditCardCharge", "APPROVED", "12.349") + ", " + Tx("CreditCardRefund", "APPROVED", "0.019"),
       {"All Cards|CreditCardCharge|1|1234|1234", "All Cards|CreditCardRefund|1|-1|-1"}},
      {"declined", Tx("CreditCardCharge", "DECLINED", "abc"), {}},
      {"no transactions", "", {}},
  };
  ServeEach(cases);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new report for every case, so no rows or error text carry over from the case before.
    TConcordCCTotalsReport report;
    ASSERT_TRUE(LoadReport(report, std::nullopt)) << report.ErrorText;
    EXPECT_EQ(Rows(report), c.expected);
    EXPECT_EQ(report.Report.BeginDate, "070301");
    EXPECT_EQ(report.Report.EndDate, "070302");
  }
}

TEST_F(ConcordCCTotalsTest, CardTotalsFailures) {
  TConcordCCTotalsReport report;
  // The same amount "abc" that is ignored on a declined row makes the load fail on an approved
  // one. The error quotes the text as received, and no rows are left.
  EXPECT_FALSE(LoadReport(report, Tx("CreditCardCharge", "APPROVED", "abc")));
  EXPECT_EQ(report.ErrorText, "The EFSNet amount \"abc\" is not a number");
  EXPECT_EQ(report.RowCount, 0);

  // The service answers with a result code and no file. Load has to return false with the text for
  // that code.
  Serve(R"({"answers": {"*": [{"code": 1031}]}})");
  TConcordCCTotalsReport failing;
  Quiet(failing.Report);
  failing.ShowStatus = false;
  failing.StoreId = testing::kStoreId;
  EXPECT_FALSE(failing.Load(Date(2007, 3, 1), Date(2007, 3, 2)));
  EXPECT_EQ(failing.ErrorText, "Invalid StoreID");
  EXPECT_EQ(failing.RowCount, 0);
  // With no rows, GetItem still gives an item that can be read, and its fields are empty.
  EXPECT_EQ(failing.GetItem(0)->Group, "");
}

TEST_F(ConcordCCTotalsTest, CardTotalsTextAndFile) {
  TConcordCCTotalsReport report;
  // Set before loading because the clerk is also sent to the service as a parameter of the query,
  // which is checked below.
  report.Clerk = "7";
  ASSERT_TRUE(LoadReport(report, Tx("CreditCardCharge", "APPROVED", "10.00") + ", " +
                                     Tx("CreditCardCharge", "VOID", "5.00") + ", " +
                                     Tx("DebitCardCredit", "APPROVED", "1.00", "DEBIT")))
      << report.ErrorText;
  EXPECT_EQ(service_->LastCall().params[3 + 13].second, "7");
  std::vector<std::string> lines;
  EXPECT_TRUE(report.BuildTextReport(lines, "03/01/07 to 03/02/07"));
  // The Total line adds up the group: counts 2 + 1 + 1 = 4, amounts 15.00 - 1.00 - 5.00 = 9.00,
  // average 9.00 / 4 = 2.25. Negative amounts stand in parentheses.
  const std::vector<std::string> expected = {
      "Quorlen Credit Card Totals",
      "Printed 03/05/2007",
      "03/01/07 to 03/02/07",
      "",
      "All Cards",
      "----------------------------------------",
      "Card     Count       Total$     Average$",
      "CCCharge     2       $15.00        $7.50",
      "DBCredit     1      ($1.00)      ($1.00)",
      "Void         1      ($5.00)      ($5.00)",
      "Total:       4        $9.00        $2.25",
      "",
      "Debit",
      "----------------------------------------",
      "Card     Count       Total$     Average$",
      "DBCredit     1      ($1.00)      ($1.00)",
      "Total:       1      ($1.00)      ($1.00)",
  };
  EXPECT_EQ(lines, expected);
  // The file has the average before the count and the total, in cents, and leaves out the Total
  // lines of the text.
  EXPECT_EQ(FileText(report.WriteCsvFile("H")),
            "CreditCardCharge,All Cards,750,2,1500,Clerk - 7,H\r\n"
            "DebitCardCredit,All Cards,-100,1,-100,Clerk - 7,H\r\n"
            "Void,All Cards,-500,1,-500,Clerk - 7,H\r\n"
            "DebitCardCredit,Debit,-100,1,-100,Clerk - 7,H\r\n");
  // The loaded rows stay; the clerk's field becomes empty but keeps its comma. The first 40
  // characters reach exactly to the "H".
  report.Clerk = "";
  EXPECT_EQ(FileText(report.WriteCsvFile("H")).substr(0, 40), "CreditCardCharge,All Cards,750,2,1500,,H");
}

// Debit is handled differently here than in the card totals: a debit charge on a VISA card goes to
// Debit and All Cards, not to VISA, and a debit credit lowers All Cards alone.
TEST_F(ConcordCCTotalsTest, ByDayCases) {
  struct Case {
    const char* what;
    std::string rows;
    std::vector<std::string> expected;  // Day|All|VISA & MC|VISA|MC|Disc|Amex|Diners|Debit|JCB
  };
  // Brands are matched by full name: "Discover" and "AmericanExpress" fill their columns, "DISC"
  // and "AMEX" reach All Cards alone. Amounts of one date are added up, so 1.00 and 3.00 on 070302
  // give 400. Declines, voids and authorizations add nothing, yet their date still gets a row of
  // zeros.
  const Case cases[] = {
      {"VISA charge and MasterCard refund",
       Tx("CreditCardCharge", "APPROVED", "20.00", "VISA") + ", " + Tx("CreditCardRefund", "APPROVED", "5.00", "MasterCard"),
       {"070301|1500|1500|2000|-500|0|0|0|0|0"}},
      {"debit on a VISA card", Tx("DebitCardCharge", "APPROVED", "3.00", "VISA"), {"070301|300|0|0|0|0|0|0|300|0"}},
      {"debit credit", Tx("debitcardcredit", "approved", "3.00", "DEBIT"), {"070301|-300|0|0|0|0|0|0|0|0"}},
      {"brands without a column",
       Tx("CreditCardCharge", "APPROVED", "4.00", "DISC") + ", " + Tx("CreditCardCharge", "APPROVED", "1.00", "AMEX"),
       {"070301|500|0|0|0|0|0|0|0|0"}},
      {"named brands",
       Tx("CreditCardSettle", "APPROVED", "1.00", "Discover") + ", " + Tx("CreditCardCapture", "APPROVED", "2.00", "AmericanExpress") +
           ", " + Tx("CreditCardCharge", "APPROVED", "3.00", "Diners") + ", " + Tx("CreditCardCredit", "APPROVED", "4.00", "JCB"),
       {"070301|200|0|0|0|100|200|300|0|-400"}},
      {"one row per date, in date order",
       Tx("CreditCardCharge", "APPROVED", "1.00", "VISA", "070302") + ", " + Tx("CreditCardCharge", "APPROVED", "2.00", "VISA", "070301") +
           ", " + Tx("CreditCardCharge", "APPROVED", "3.00", "VISA", "070302"),
       {"070301|200|200|200|0|0|0|0|0|0", "070302|400|400|400|0|0|0|0|0|0"}},
      {"declines, voids and others",
       Tx("CreditCardCharge", "DECLINED", "abc", "VISA") + ", " + Tx("CreditCardCharge", "VOID", "2.00", "VISA") + ", " +
           Tx("CreditCardAuthorize", "APPROVED", "2.00", "VISA"),
       {"070301|0|0|0|0|0|0|0|0|0"}},
      {"no transactions", "", {}},
  };
  ServeEach(cases);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TConcordCCTotalsByDayReport report;
    ASSERT_TRUE(LoadReport(report, std::nullopt)) << report.ErrorText;
    EXPECT_EQ(Rows(report), c.expected);
  }
  // A comma is not taken as a decimal sign, so "1,00" fails the load instead of being read as 1 or
  // 100.
  TConcordCCTotalsByDayReport failing;
  EXPECT_FALSE(LoadReport(failing, Tx("CreditCardCharge", "APPROVED", "1,00", "VISA")));
  EXPECT_EQ(failing.ErrorText, "The EFSNet amount \"1,00\" is not a number");
}

TEST_F(ConcordCCTotalsTest, ByDayTextAndFile) {
  TConcordCCTotalsByDayReport report;
  // The declined row has the short date "0703". It ends up as a row with an empty day that sorts
  // before the real dates, which explains the untitled section and the first line of the file
  // below.
  ASSERT_TRUE(LoadReport(report, Tx("CreditCardCharge", "APPROVED", "20.00", "VISA") + ", " +
                                     Tx("CreditCardRefund", "APPROVED", "5.00", "MasterCard") + ", " +
                                     Tx("CreditCardCharge", "DECLINED", "9.00", "VISA", "0703")))
      << report.ErrorText;
  std::vector<std::string> lines;
  EXPECT_TRUE(report.BuildTextReport(lines, "H"));
  // Day sections leave out the brands that have nothing, while Totals lists all nine columns even
  // at zero. VISA 20.00 and MasterCard -5.00 give 15.00 for the pair.
  const std::vector<std::string> expected = {
      "Quorlen Credit Card Totals By Day",
      "Printed 03/05/2007",
      "H",
      "",
      "",
      "",
      "----------------------------------------",
      "All Cards                          $0.00",
      "",
      "03/01/07",
      "----------------------------------------",
      "VISA                              $20.00",
      "MasterCard                       ($5.00)",
      "VISA & MasterCard                 $15.00",
      "All Cards                         $15.00",
      "",
      "Totals",
      "----------------------------------------",
      "VISA                              $20.00",
      "MasterCard                       ($5.00)",
      "Discover                           $0.00",
      "AMEX                               $0.00",
      "Diners                             $0.00",
      "JCB                                $0.00",
      "Debit                              $0.00",
      "VISA & MasterCard                 $15.00",
      "All Cards                         $15.00",
  };
  EXPECT_EQ(lines, expected);
  report.Clerk = "7";
  EXPECT_EQ(FileText(report.WriteCsvFile("H")),
            ",0,0,0,0,0,0,0,0,0,Clerk - 7,H\r\n"
            "03/01/07,1500,1500,2000,-500,0,0,0,0,0,Clerk - 7,H\r\n");

  // No transactions is a successful load, and the text then has no day sections, just the heading
  // and the Totals.
  TConcordCCTotalsByDayReport empty;
  ASSERT_TRUE(LoadReport(empty, ""));
  lines.clear();
  empty.BuildTextReport(lines, "H");
  // Three heading lines, two blank ones, "Totals" with its rule, and nine amounts make 16, so
  // index 15 is the last line. The assertion stops the test before the indexing below could run
  // past the end.
  ASSERT_EQ(lines.size(), 3u + 2 + 2 + 9);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Totals");
  EXPECT_EQ(lines[15], "All Cards                          $0.00");
}

}  // namespace
}  // namespace quorlen
