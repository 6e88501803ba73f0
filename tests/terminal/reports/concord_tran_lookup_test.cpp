// The EFSNet transaction look-up without its window, against the simulated
// EFSNet service: the criteria it sends, the rows it shows, and the reprint
// record, the 40-column item report and the item file of one row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/reports/concord_tran_lookup.h"
#include "terminal/reports/report_file_reader.h"
#include "tests/common/reports/concord_report_fixture.h"

namespace quorlen::testing {
namespace {

// The positions of the eight criteria among the 42 search texts.
constexpr int kAccountAt = 18, kAmountAt = 14, kTypeAt = 3, kStatusAt = 4, kClerkAt = 13, kReceiptAt = 12,
              kApprovalAt = 39, kTranIdAt = 1;

// Drives TConcordTranLookup with no window, against a simulated service that records each call it
// gets. RefreshRows(true) sends the dates, store and criteria and fills Rows with text ready to
// show; RefreshRows(false) works on the rows already held. The static builders start from one such
// row of shown text, so masking and money formats are settled before a report, item file or
// receipt record is made. SetUp fixes the day and moves TMPDIR under the test's root, and TearDown
// puts TMPDIR back.
class ConcordTranLookupTest : public ConcordReportTest {
 protected:
  void SetUp() override {
    ConcordReportTest::SetUp();
    // The day shows up again in the item report, as "Printed 03/14/2026".
    FixClock(2026, 3, 14);
    const std::string temp = root_.File("tmp");
    ForceDirectories(temp);
    // oldTemp_ stays empty when TMPDIR was not set, and TearDown takes empty to mean it must be
    // unset again.
    if (const char* old = std::getenv("TMPDIR")) oldTemp_ = old;
    setenv("TMPDIR", temp.c_str(), 1);
  }
  void TearDown() override {
    if (oldTemp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTemp_.c_str(), 1);
    ConcordReportTest::TearDown();
  }

  // The search texts of the last call, by position from 1.
  std::string Sent(int position) const {
    // The search texts follow four other parameters, so text 1 is at index 4 and text 42 at index
    // 45. The at() call throws if the service was sent fewer.
    return service_->LastCall().params.at(static_cast<size_t>(3 + position)).second;
  }

  // Fills a row as raw service text and passes it through GridRow, so the tests start from what
  // the grid holds: "5.00" becomes "$5.00", an empty original amount "$0.00", "260314" becomes
  // "03/14/26" and "101112" becomes "10:11:12".
  static TConcordLookupRow GiftRow() {
    TConcordTransRptColumn row;
    row.TransactionType = "GiftCardCharge";
    row.AccountNumber = "6035710000001111";
    row.CardLogo = "GIFT";
    row.TransactionStatus = "Approved";
    row.TransactionAmount = "5.00";
    row.CashBackAmount = "0";
    row.OriginalTransactionAmount = "";
    row.TransactionID = "T1234567890123456789012";
    row.OriginalTransactionID = "O77";
    row.ReferenceNumber = "R9";
    row.CashierNumber = "12";
    row.TransactionDate = "260314";
    row.TransactionTime = "101112";
    return TConcordTranLookup::GridRow(row);
  }

  std::string oldTemp_;
};

TEST_F(ConcordTranLookupTest, CriteriaGoToTheirSearchTextsAndAllMeansNone) {
  // One served row is enough here, because the checks are about the parameters that went out.
  Serve(TransactionsScript(Row({{"TransactionID", "T1"}})));
  TConcordTranLookup lookup;
  Quiet(lookup.Report);
  lookup.StartDate = LocalTime(2026, 3, 1);
  lookup.EndDate = LocalTime(2026, 3, 14);
  lookup.StoreId = kStoreId;
  // Only the whole text "<ALL>", in either case, turns into an empty search text. With a trailing
  // blank it no longer matches and is sent as typed, and the leading blank of " 7" is kept too.
  struct TCase {
    const char* text;
    const char* sent;
  } cases[] = {{"<ALL>", ""}, {"<all>", ""}, {"", ""}, {"<ALL> ", "<ALL> "}, {"12.50", "12.50"}, {" 7", " 7"}};
  const int positions[] = {kAccountAt, kAmountAt, kTypeAt, kStatusAt, kClerkAt, kReceiptAt, kApprovalAt, kTranIdAt};
  for (const TCase& c : cases) {
    lookup.Criteria = {c.text, c.text, c.text, c.text, c.text, c.text, c.text, c.text};
    ASSERT_TRUE(lookup.RefreshRows(true)) << lookup.Report.ResultText;
    for (const int position : positions) EXPECT_EQ(Sent(position), c.sent) << "'" << c.text << "' at " << position;
    // Positions 5 and 6 carry the date range as year, month and day in two digits each, so March
    // 1, 2026 is "260301".
    EXPECT_EQ(Sent(5), "260301");
    EXPECT_EQ(Sent(6), "260314");
  }
  // Each box to its own position, as typed.
  lookup.Criteria = {"4111", "9.99", "GiftCardCharge", "Declined", "ann", "R1", "123", "T77"};
  ASSERT_TRUE(lookup.RefreshRows(true));
  // The eight texts all differ, so two criteria that changed places would be noticed.
  const std::vector<std::pair<int, std::string>> expected = {
      {kAccountAt, "4111"}, {kAmountAt, "9.99"}, {kTypeAt, "GiftCardCharge"}, {kStatusAt, "Declined"},
      {kClerkAt, "ann"},    {kReceiptAt, "R1"},  {kApprovalAt, "123"},        {kTranIdAt, "T77"}};
  // Goes over all 42 positions, so a criterion that also lands somewhere else fails: a position
  // not in the list must be empty. The dates at 5 and 6 were checked above.
  for (int position = 1; position <= 42; ++position) {
    std::string value;
    for (const auto& [at, text] : expected)
      if (at == position) value = text;
    if (position == 5 || position == 6) continue;
    EXPECT_EQ(Sent(position), value) << "search text " << position;
  }
  EXPECT_EQ(service_->LastCall().params[0].second, kStoreId);
  ASSERT_EQ(lookup.Rows.size(), 1u);
  EXPECT_EQ(lookup.Rows[0][ccTransID], "T1");
}

TEST_F(ConcordTranLookupTest, RowsAreShownMaskedAndSortWithoutANewQuery) {
  // The second row leaves out most columns, and its smaller amount comes after the larger one so
  // that a sort has to move it.
  Serve(TransactionsScript(Row({{"TransactionID", "T1"}, {"AccountNumber", "4111111111111111"},
                                {"TransactionAmount", "12.5"}, {"CashBackAmount", "-1"},
                                {"TransactionDate", "260313"}, {"TransactionTime", "091500"}}) +
                           ", " + Row({{"TransactionID", "T2"}, {"TransactionAmount", "3.00"}})));
  TConcordTranLookup lookup;
  Quiet(lookup.Report);
  lookup.StoreId = kStoreId;
  ASSERT_TRUE(lookup.RefreshRows(true));
  ASSERT_EQ(lookup.Rows.size(), 2u);
  const TConcordLookupRow& first = lookup.Rows[0];
  // Masking keeps the first six and last four digits. The amounts are reformatted as well: "12.5"
  // gains its second decimal, "-1" goes into parentheses, and the original amount that was never
  // served shows as "$0.00".
  EXPECT_EQ(first[ccAccount], "411111XXXXXX1111");
  EXPECT_EQ(first[ccAmount], "$12.50");
  EXPECT_EQ(first[ccCashBack], "($1.00)");
  EXPECT_EQ(first[ccOriginal], "$0.00");
  EXPECT_EQ(first[ccDate], "03/13/26");
  EXPECT_EQ(first[ccTime], "09:15:00");
  EXPECT_FALSE(lookup.LimitReached());

  // The count is taken after the only query; the last check of the test compares against it to
  // prove that sorting sent nothing.
  const int calls = static_cast<int>(service_->Calls().size());
  lookup.SortItems = {5, 0, 0};  // "Amount $"
  ASSERT_TRUE(lookup.RefreshRows(false));
  // 3.00 comes before 12.50, so the order follows the value. An ascending comparison of the shown
  // texts would put "$12.50" first, since "1" sorts before "3".
  EXPECT_EQ(lookup.Rows[0][ccTransID], "T2");
  // "<None>" gives the rows back in the order they came.
  lookup.SortItems = {0, 0, 0};
  lookup.ApplySort();
  ASSERT_TRUE(lookup.RefreshRows(false));
  EXPECT_EQ(lookup.Rows[0][ccTransID], "T1");
  EXPECT_EQ(static_cast<int>(service_->Calls().size()), calls);
}

TEST_F(ConcordTranLookupTest, ItemReportReceiptAndItemFile) {
  const TConcordLookupRow row = GiftRow();
  struct TCase {
    const char* storeName;
    // A store name adds one line between the title and the printed date, 18 instead of 17. The
    // checks below therefore count from the end, where the rule and the 13 item lines keep their
    // places.
    size_t lines;
  } cases[] = {{"", 17}, {"Corner Shop", 18}};
  for (const TCase& c : cases) {
    WriteInstalled("Quorlen.ini", std::string("[RECEIPTS]\r\nSTORE_NAME=") + c.storeName + "\r\n");
    std::vector<std::string> lines;
    TConcordTranLookup::BuildSingleTransactionText(row, lines);
    ASSERT_EQ(lines.size(), c.lines) << c.storeName;
    EXPECT_EQ(lines[0], "Quorlen Single Transaction Detail");
    // With 17 lines this is index 3, with 18 index 4; the item lines follow it up to the end.
    EXPECT_EQ(lines[c.lines - 14], std::string(40, '-'));
    EXPECT_EQ(lines[c.lines - 16], "Printed 03/14/2026");
    for (size_t i = c.lines - 13; i < c.lines; ++i) EXPECT_EQ(lines[i].size(), 40u) << lines[i];
  }
  WriteInstalled("Quorlen.ini", "");
  std::vector<std::string> lines;
  TConcordTranLookup::BuildSingleTransactionText(row, lines);
  // An item line is a caption cut to 16 characters, five blanks, and a value cut or padded to 19,
  // together 40. That is why the 23-character transaction ID loses its last four characters and
  // "Original Transaction" ends at "Transac".
  EXPECT_EQ(lines[4], "Transaction Type     GiftCardCharge     ");
  EXPECT_EQ(lines[5], "Credit Card #        603571XXXXXX1111   ");
  EXPECT_EQ(lines[9], "Original Amount      $0.00              ");
  EXPECT_EQ(lines[10], "Transaction ID #     T123456789012345678");
  EXPECT_EQ(lines[11], "Original Transac     O77                ");
  EXPECT_EQ(lines[12], "Transaction Stat     Approved           ");

  // The item file has no fixed widths, so the transaction ID is whole here although the report
  // cuts it. The call returns the path and leaves the file in place, so the test removes it.
  const std::string file = TConcordTranLookup::WriteSingleTransactionCsv(row);
  TReportFileReader reader;
  reader.Open(file);
  std::vector<std::string> fields;
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"GiftCardCharge", "603571XXXXXX1111", "GIFT", "$5.00", "$0.00",
                                              "$0.00", "T1234567890123456789012", "O77", "Approved", "",
                                              "03/14/26", "10:11:12", "R9", "12", "", "", "??"}));
  // The first record read is already the data, and nothing follows it: the file has no heading
  // line.
  EXPECT_FALSE(reader.Next(fields));
  reader.Close();
  std::remove(file.c_str());

  const Rcpt_Data receipt = TConcordTranLookup::ReceiptRecord(row);
  EXPECT_TRUE(receipt.IsGift);
  EXPECT_EQ(receipt.GiftAccount, "603571XXXXXX1111");
  // The receipt amounts are taken from the grid text without the dollar sign, "$5.00" giving
  // "5.00", while the account stays masked.
  EXPECT_EQ(receipt.GiftAmount, "5.00");
  EXPECT_EQ(receipt.GiftBalance, "?");
  EXPECT_EQ(receipt.Amount, "5.00");
  EXPECT_EQ(receipt.DateTime, "03/14/26 10:11:12");
  EXPECT_EQ(receipt.Item, "T1234567890123456789012");
  EXPECT_EQ(receipt.ReceiptNo, "R9");
  EXPECT_EQ(receipt.Approval, "");
  // Only the type differs in this copy, so the type alone decides whether the gift fields are
  // filled.
  TConcordLookupRow credit = row;
  credit[ccTranType] = "CreditCardCharge";
  EXPECT_FALSE(TConcordTranLookup::ReceiptRecord(credit).IsGift);
  EXPECT_EQ(TConcordTranLookup::ReceiptRecord(credit).GiftBalance, "");
}

TEST_F(ConcordTranLookupTest, ListsOfTheBoxes) {
  const std::vector<std::string> types = ConcordLookupTranTypeItems();
  ASSERT_EQ(types.size(), 18u);
  EXPECT_EQ(types.front(), "<ALL>");
  // "<ALL>" can lead a sorted list because "<" comes before the letters in character order.
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
  EXPECT_EQ(ConcordLookupSortItems().size(), 16u);
  EXPECT_EQ(std::string(ConcordLookupHeadings()[ccCashBack]), "Cach Back $");
  EXPECT_EQ(ConcordLookupStatusItems().size(), 10u);
}

}  // namespace
}  // namespace quorlen::testing
