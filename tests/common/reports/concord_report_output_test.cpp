// The outputs of the EFSNet host report: the shortened type and card names,
// the 40-column text of transaction and totals rows and their
// comma-separated files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/reports/concord_report.h"
#include "tests/common/reports/concord_report_fixture.h"

namespace quorlen {
namespace {

using testing::ConcordReportTest;
using testing::Row;
using testing::TotalsScript;
using testing::TransactionsScript;

// Expected unchanged both as the heading line of the text and as the last field of each file row.
constexpr const char* kDescription = "03/01/07 to 03/02/07 (Merch# STORE-0042)";

// Leaves the file in place, so the tests remove it themselves after comparing.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// ShortTypeText respects case and shortens the leading card name once: "CreditCardCreditCard"
// becomes "CCCreditCard", and "creditcardcharge" stays as it is. CardLogoName ignores case, so
// "discover" gives "DISC", and an empty logo stays empty.
TEST(ConcordReportNames, ShortTypeTextAndCardLogoName) {
  const std::pair<const char*, const char*> types[] = {
      {"CreditCardAuthorizationWithAuthentication", "CCAuthWithAuthentication"},
      {"GiftCardBalanceInquiry", "GFBalInquiry"},
      {"CreditCardAuthorize", "CCAuth"},
      {"DebitCardCharge", "DBCharge"},
      {"DebitCardCredit", "DBCredit"},
      {"Credit Settlement Totals", "CC Settle Totals"},
      {"Debit Settlement Totals", "DB Settle Totals"},
      {"Credit + Debit Settlement Totals", "CC+DB Settle Tot"},
      {"CreditCardCreditCard", "CCCreditCard"},
      {"creditcardcharge", "creditcardcharge"},
      {"ALL", "ALL"},
  };
  for (const auto& [type, shortened] : types) EXPECT_EQ(TConcordReport::ShortTypeText(type), shortened) << type;
  const std::pair<const char*, const char*> logos[] = {
      {"Visa", "VISA"}, {"MasterCard", "MC"}, {"JCB", "JCB"}, {"", ""}, {"discover", "DISC"},
      {"AmericanExpress", "AMEX"}, {"Diners", "DIN"}, {"amex", "AMEX"}, {"Debit", "DEBIT"},
  };
  for (const auto& [logo, name] : logos) EXPECT_EQ(TConcordReport::CardLogoName(logo), name) << logo;
}

class ConcordReportOutputTest : public ConcordReportTest {
 protected:
  void SetUp() override {
    ConcordReportTest::SetUp();
    testing::FixClock(2007, 3, 5);
  }
  void Load(TConcordReport& report, const std::string& script, bool totals) {
    Serve(script);
    Quiet(report);
    // Run asks for transactions and RunTotals for totals, so the script served must be of the
    // matching kind. The assertion returns from this helper, not from the test that called it.
    ASSERT_TRUE(totals ? report.RunTotals() : report.Run()) << report.ResultText;
  }
};

TEST_F(ConcordReportOutputTest, TransactionDetail) {
  // The first row fills nearly every field; the second leaves most out, to show what missing
  // values turn into. The dates come with six and with eight digits, and both must print as
  // mm/dd/yy.
  const std::string rows =
      Row({{"TransactionType", "CreditCardAuthorizationWithAuthentication"}, {"AccountNumber", "4111111111111111"},
           {"AVSResponseCode", "Y"}, {"CVVResponseCode", "M"}, {"CardLogo", "Visa"}, {"TransactionStatus", "APPROVED"},
           {"TransactionID", "T123456789012345"}, {"TransactionDate", "070301"}, {"TransactionTime", "093015"},
           {"TransactionAmount", "1234.5"}, {"TerminalID", "TERM1"}, {"ReferenceNumber", "R1"},
           {"CashierNumber", "7"}, {"SalesTaxAmount", "1"}, {"Currency", "USD"}, {"SettlementDate", "20070302"},
           {"OriginalTransactionAmount", "2.345"}}) +
      ", " +
      Row({{"TransactionType", "CreditCardCredit"}, {"AccountNumber", "XXXXXXXXXXXX1111"},
           {"TransactionStatus", "VOID"}, {"TransactionID", "T2"}, {"TransactionDate", "20070302"},
           {"TransactionAmount", "-12.5"}});
  TConcordReport report;
  Load(report, TransactionsScript(rows), false);
  // The line already there must survive: BuildTextReport appends and doesn't clear.
  std::vector<std::string> lines = {"kept"};
  EXPECT_TRUE(report.BuildTextReport(lines, kDescription));
  // Long values are cut to their column: the type to 11 characters, the transaction id to 12. The
  // account keeps its first six and last four digits, and one that arrives masked is unchanged.
  // The amount -12.5 prints as (12.50).
  const std::vector<std::string> expected = {
      "kept",
      "Quorlen Transaction Detail",
      "Printed 03/05/2007",
      kDescription,
      "",
      "----------------------------------------",
      "Tran        Account             A C Type",
      "  Status   TransID      Date        Amt$",
      "----------------------------------------",
      "CCAuthWithA 411111XXXXXX1111    Y M VISA",
      "  APPROVED T12345678901 03/01/07 1234.50",
      "CCCredit    XXXXXXXXXXXX1111            ",
      "  VOID     T2           03/02/07 (12.50)",
  };
  EXPECT_EQ(lines, expected);

  // Written twice without a change in between, to show that the second call doesn't reuse the
  // first file's name.
  const std::string file = report.WriteCsvFile(kDescription);
  const std::string second = report.WriteCsvFile(kDescription);
  EXPECT_NE(file, second) << "every call makes a new file";
  // The file holds type and id at full length where the text cuts them. Missing amounts become
  // $0.00 and other missing values stay empty. 2.345 is rounded to $2.35, not cut.
  EXPECT_EQ(FileText(file),
            "T123456789012345,TERM1,CCAuthWithAuthentication,APPROVED,03/01/07,09:30:15,R1,7,$1234.50,$1.00,$0.00,"
            "USD,411111XXXXXX1111,VISA,,,,,$2.35,03/02/07,Y,M,03/01/07 to 03/02/07 (Merch# STORE-0042)\r\n"
            "T2,,CCCredit,VOID,03/02/07,,,,($12.50),$0.00,$0.00,,XXXXXXXXXXXX1111,,,,,,$0.00,,,,"
            "03/01/07 to 03/02/07 (Merch# STORE-0042)\r\n");
  std::filesystem::remove(file);
  std::filesystem::remove(second);
}

TEST_F(ConcordReportOutputTest, TransactionTotals) {
  // The service sends two rows, but the report has three: it adds the credit settlement line
  // itself, with the figures of the credit card charge row.
  const std::string rows =
      Row({{"TransactionType", "CreditCardCharge"}, {"TransactionCount", "3.0000"}, {"ApprovedCount", "3"},
           {"UsedCount", "1"}, {"DeclinedCount", "0"}, {"ErrorCount", "0"}, {"PendingCount", "0"},
           {"ApprovedAmount", "30.00"}}) +
      ", " +
      Row({{"TransactionType", "ALL"}, {"TransactionCount", "12345"}, {"ApprovedCount", "3"},
           {"DeclinedCount", "1"}, {"ApprovedAmount", "30"}});
  TConcordReport report;
  // Set before the run, and shown afterwards as the "Clerk - 7" line of the text and as a field in
  // each file row.
  report.SearchCashierNumber = "7";
  Load(report, TotalsScript(rows), true);
  std::vector<std::string> lines;
  report.BuildTextReport(lines, "03/01/07 to 03/02/07");
  // A count has room for four digits, so 12345 shows as 1234 in the text while the file keeps it
  // whole. "3.0000" is shown as 3.
  const std::vector<std::string> expected = {
      "Quorlen Transaction Totals",
      "Printed 03/05/2007",
      "03/01/07 to 03/02/07",
      "Clerk - 7",
      "",
      "----------------------------------------",
      "Type               Cnt Appr Decl  Total$",
      "----------------------------------------",
      "CCCharge             3    3    0   30.00",
      "",
      "ALL               1234    3    1   30.00",
      "CC Settle Totals     3    3    0   30.00",
  };
  EXPECT_EQ(lines, expected);
  const std::string file = report.WriteCsvFile("03/01/07 to 03/02/07");
  EXPECT_EQ(FileText(file),
            "CreditCardCharge,3,3,1,0,0,0,$30.00,Clerk - 7,03/01/07 to 03/02/07\r\n"
            "ALL,12345,3,,1,,,$30.00,Clerk - 7,03/01/07 to 03/02/07\r\n"
            "Credit Settlement Totals,3,3,1,0,0,0,$30.00,Clerk - 7,03/01/07 to 03/02/07\r\n");
  std::filesystem::remove(file);

  // After Clear the text gets no lines, not even the title, but WriteCsvFile still makes a file.
  // It is empty and has to be removed like the others.
  report.Clear();
  lines.clear();
  report.BuildTextReport(lines, "nothing");
  EXPECT_TRUE(lines.empty()) << "no rows of a known kind: no text";
  const std::string empty = report.WriteCsvFile("nothing");
  EXPECT_EQ(FileText(empty), "");
  std::filesystem::remove(empty);
}

}  // namespace
}  // namespace quorlen
