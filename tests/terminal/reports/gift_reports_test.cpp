// The gift detail, activity and liability reports over gift rows stored by
// the system's insert: amounts as FennickCom stores them ("-1250") and as the
// web link does ("1250"), beside rows of other processors that never appear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/store/call_journal.h"
#include "common/store/gift_detail_items.h"
#include "common/store/unknown_outcome_row.h"
#include "terminal/reports/gift_activity.h"
#include "terminal/reports/gift_liability.h"
#include "terminal/reports/reports_gift_pages.h"
#include "terminal/reports/reports_window_pages.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen {
namespace {

// This text is only passed on to the writers and never selects rows: the unknown-outcome test
// loads 2 March alone and still finds the whole text in the file's selection value. It must stay
// free of commas, because that test splits the file at every comma.
const char kSelection[] = "03/01/2006 to 03/03/2006";
// The two numbers differ only in their last four digits. Those digits are what tells the accounts
// apart in a masked number such as 603571XXXXXX1111 and in the activity cases, which list just the
// account's end.
const char kCardA[] = "6035710000001111";
const char kCardB[] = "6035710000002222";

// The member order matters, since the tests fill this by position. An empty string stands for a
// value the row lacks, as the account of a close-out.
struct TGift {
  const char* Account;
  const char* Type;
  const char* Result;
  const char* Amount;
  const char* Balance;
  // The day is a single digit because Values() puts "2006-03-0" before it: "1 09:00:00" becomes
  // "2006-03-01 09:00:00", while a day of 10 would give "2006-03-010".
  const char* DateTime;  // "D hh:nn:ss" in March 2006
};

// Each test stores its rows first, then loads a report for a range of March days and compares what
// comes back. Rows stored after a Load are not what the checks look at, so the order of store,
// load and check has to be kept.
class GiftReportsTest : public testing::ReportFileTest {
 protected:
  static TQVTransactionValues Values(const TGift& gift) {
    TQVTransactionValues v;
    // This value sets the gift rows apart from those of StoreOthers(), which carry 1, 2 and 999.
    v.QVPROCESSOR = "3";
    v.TRANTYPE = gift.Type;
    v.ACCOUNT = gift.Account;
    v.ACCOUNTTYPE = "GFT";
    v.ACCOUNTENTRY = "S";
    v.RESULTCODE = gift.Result;
    v.AMT = gift.Amount;
    v.GIFT_BALANCEAMT = gift.Balance;
    v.DATE_TIME = std::string("2006-03-0") + gift.DateTime;
    // Both times are equal here, so a test that needs them to differ, such as the one for an
    // unknown outcome, has to change the row afterwards.
    v.DATE_TIME_LOCAL = v.DATE_TIME;
    return v;
  }
  static void StoreGifts(const std::vector<TGift>& gifts) {
    for (const TGift& gift : gifts) Store(Values(gift));
  }
  // Rows of the other processors in the same days.
  static void StoreOthers() {
    for (const char* processor : {"1", "2", "999"}) {
      TQVTransactionValues v = Row("10:00:00", "1", "9", "777");
      v.QVPROCESSOR = processor;
      // The time lies in the middle of the range the first test loads, so the dates cannot be what
      // keeps these rows out of its count.
      v.DATE_TIME = v.DATE_TIME_LOCAL = "2006-03-02 10:00:00";
      Store(v);
    }
  }
  // Serves as first and as last day of a range. The last day counts in full: a range ending with
  // March(3) includes the close-out at 23:00, and March(2) to March(2) finds that day's rows.
  static LocalDateTime March(int day) {
    LocalDateTime t;
    t.year = 2006;
    t.month = 3;
    t.day = day;
    return t;
  }
  // Each line gets a newline, the last one too, so a golden printout ends with one.
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

TEST_F(GiftReportsTest, DetailActivityAndLiabilityExportAndPrintAsTheirGoldens) {
  StoreOthers();
  std::vector<TGift> gifts = {
      {kCardA, "401", "0000", "5000", "5000", "1 09:00:00"},
      {kCardB, "400", "0045", "2500", "2500", "1 11:30:00"},
      {kCardA, "402", "00", "-1250", "3750", "2 10:15:00"},     // as FennickCom stores it
      {kCardB, "402", "0000", "700", "1800", "2 12:00:00"},     // as the web link stores it
      {kCardB, "406", "0000", "0", "1800", "3 08:00:00"},
      {"", "411", "0000", "0", "", "3 23:00:00"},               // close-out: detail only
      {kCardA, "400", "0005", "9000", "3750", "3 09:00:00"},    // declined
  };
  // Five more type codes, all with the declined result 0005. They share one time, so the time
  // alone does not settle their order among themselves.
  for (const char* code : {"413", "414", "415", "416", "499"}) gifts.push_back({kCardB, code, "0005", "1", "1", "3 10:00:00"});
  StoreGifts(gifts);
  // Built apart from the list because TGift has no place for the values set below, which Values()
  // leaves alone.
  TQVTransactionValues extra = Values({kCardA, "404", "0000", "100", "3850", "3 11:00:00"});
  extra.EXPYYMM = "2812";                      // a 4-character expiry: an empty value
  extra.DESCRIPTION = "Adjusted, by manager";  // quoted in the file
  extra.BATCHNO = "0012";
  extra.ITEMNO = "15";
  extra.HOSTTRANSID = "H-9";
  extra.CLERK = "Ann";
  extra.REGISTER = "2";
  extra.GIFT_PREVBALANCEAMT = "3,750";
  Store(extra);

  TReportGCDetailItems detail;
  detail.Load("Date Range", {}, March(1), March(3));
  // Seven rows from the list, five from the loop and the extra one make 13. The three rows of the
  // other processors would make it 16.
  ASSERT_EQ(detail.Count(), 13);
  EXPECT_EQ(detail.Row(0).Texts[gcACCOUNT], kCardA);  // the rows keep the full number
  ExpectGolden("gift_detail.csv", Take(detail.WriteCsvFile(kSelection)));
  std::vector<std::string> lines;
  EXPECT_TRUE(detail.BuildTextReport(lines, kSelection));
  ExpectGolden("gift_detail.txt", Joined(lines));

  TReportGCActivity activity;
  activity.Load("Date Range", {}, March(1), March(3));
  ExpectGolden("gift_activity.csv", Take(activity.WriteCsvFile(kSelection)));
  // The vector is used again, so it is emptied to hold this report's lines alone when compared
  // with the golden.
  lines.clear();
  EXPECT_TRUE(activity.BuildTextReport(lines, kSelection));
  ExpectGolden("gift_activity.txt", Joined(lines));

  TReportGCLiability liability;
  liability.Load("Date Range", {}, March(1), March(3));
  ExpectGolden("gift_liability.csv", Take(liability.WriteCsvFile(kSelection)));
  lines.clear();
  EXPECT_TRUE(liability.BuildTextReport(lines, kSelection));
  ExpectGolden("gift_liability.txt", Joined(lines));
}

// An approved, an unknown-and-reversed and a declined redemption: the
// unknown one's amount stands in "Unknown $" alone, its state in the comment
// (its long description would widen it), dated when it was made; the printout
// gives it a line of its own and leaves it out of Amount$.
TEST_F(GiftReportsTest, AnUnknownOutcomeKeepsItsAmountOutOfTheAmountColumn) {
  Store(Values({kCardA, "402", "0000", "2500", "7500", "2 08:00:00"}));
  // The result and balance go in empty, and the reason ends with the reversal note, which the
  // detail report shows as REVERSED.
  TQVTransactionValues unknown = UnknownOutcomeRow(Values({kCardA, "402", "", "1250", "", "2 09:15:30"}),
                                                   std::string(kEndedDuringCall) + "; " + ReversedNote());
  // Values() had set this time, so its absence here proves that the date and 09:15:30 expected
  // below come from the local time.
  ASSERT_TRUE(unknown.DATE_TIME.empty()) << "no host time";
  Store(unknown);
  Store(Values({kCardB, "402", "0005", "700", "100", "2 10:00:00"}));
  TReportGCDetailItems detail;
  detail.Load("Date Range", {}, March(2), March(2));
  ASSERT_EQ(detail.Count(), 3);
  const std::vector<const char*>& headings = ReportPageInfo(TReportPage::GFDetail).headings;
  // The checks below address cells by number. These three stop the test if a column has moved,
  // before a wrong cell is compared.
  ASSERT_STREQ(headings[4], "Amount $");
  ASSERT_STREQ(headings[17], "Comment");
  ASSERT_STREQ(headings[18], "Unknown $");
  // Stored cents appear as dollars: "2500" becomes "$25.00". The declined row keeps its amount and
  // balance in the usual columns; only the unknown one moves its amount.
  const struct {
    std::string code, amount, balance, unknown, comment, date, time;
  } expected[] = {{"0000", "$25.00", "$75.00", "", "", "03/02/06", "08:00:00"},
                  {"UNK", "", "", "$12.50", "REVERSED", "03/02/06", "09:15:30"},
                  {"0005", "$7.00", "$1.00", "", "", "03/02/06", "10:00:00"}};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    std::vector<std::string> cells;
    for (const auto& column : kGFDetailColumns) cells.push_back(column.cell(detail.Row(r)));
    // Guards the indexes below, of which 18 is the highest.
    ASSERT_EQ(cells.size(), 19u);
    EXPECT_EQ(cells[1], expected[r].code);
    EXPECT_EQ(cells[4], expected[r].amount);
    EXPECT_EQ(cells[6], expected[r].balance);
    EXPECT_EQ(cells[18], expected[r].unknown);
    EXPECT_EQ(cells[17], expected[r].comment);
    EXPECT_EQ(cells[9], expected[r].date);
    EXPECT_EQ(cells[10], expected[r].time);
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(detail.BuildTextReport(lines, kSelection));
  // Drops padding at the end only. The indent at the start stays and is part of the expected
  // texts.
  const auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  // Finds the unknown row by its time. If no line holds it, the index ends at lines.size() and the
  // assertion after the loop fails with the whole printout.
  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("09:15:30") == std::string::npos) ++at;
  ASSERT_LT(at + 2, lines.size()) << Joined(lines);
  EXPECT_NE(lines[at].find("03/02/06"), std::string::npos) << lines[at];
  // The comparison is of the whole line, so an amount or balance printed after the masked number
  // would fail it.
  EXPECT_EQ(trimmed(lines[at + 1]), "  603571XXXXXX1111") << "no amount, no balance";
  EXPECT_EQ(trimmed(lines[at + 2]), "  REVERSED               $12.50");
  // The comma-separated file as well: the amount column is empty, the amount
  // follows the selection, and the other lines keep their shape.
  const std::string csv = Take(detail.WriteCsvFile(kSelection));
  std::vector<std::vector<std::string>> values;
  // Takes one line per pass and treats a run of CR and LF as one break: in "a,b\r\nc" the line
  // ends at 3 and the next starts at 5. When nothing follows, the position is set to the size,
  // which ends the loop.
  for (std::size_t from = 0; from < csv.size();) {
    std::size_t end = csv.find_first_of("\r\n", from);
    if (end == std::string::npos) end = csv.size();
    const std::string line = csv.substr(from, end - from);
    from = csv.find_first_not_of("\r\n", end);
    if (from == std::string::npos) from = csv.size();
    if (line.empty()) continue;
    values.emplace_back();
    // Splits at each comma without regard to quotes, so it suits only values that hold none. An
    // empty value still counts, also after a last comma: "a," gives "a" and "".
    for (std::size_t at = 0;;) {
      const std::size_t comma = line.find(',', at);
      values.back().push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  // Three lines for three rows: the file has no heading line.
  ASSERT_EQ(values.size(), 3u) << csv;
  // The amount's place in the file, not its place in the grid, which is 4. The file holds plain
  // cents where the grid shows dollars.
  constexpr std::size_t kAmount = 10;
  EXPECT_EQ(values[0][kAmount], "2500");
  EXPECT_EQ(values[1][kAmount], "");
  EXPECT_EQ(values[2][kAmount], "700");
  EXPECT_EQ(values[0].size(), 21u);
  EXPECT_EQ(values[2].size(), 21u);
  ASSERT_EQ(values[1].size(), 22u);
  // The selection is the last of the usual 21 values, so the unknown amount comes after it as a
  // 22nd and shifts none of the others.
  EXPECT_EQ(values[1][20], kSelection);
  EXPECT_EQ(values[1][21], "1250");
}

TEST_F(GiftReportsTest, SortingByAmountAndBackToLoadOrder) {
  StoreGifts({{kCardA, "402", "0000", "900", "1", "1 09:00:00"},
              {kCardA, "402", "0000", "1250+", "1", "1 09:01:00"},
              {kCardA, "402", "0000", "", "1", "1 09:02:00"},
              {kCardA, "402", "0000", "1250-", "1", "1 09:03:00"},
              {kCardA, "402", "0000", "12.50", "1", "1 09:04:00"}});
  TReportGCDetailItems detail;
  detail.Load("Date Range", {}, March(1), March(1));
  // Reads the rows in their present order, so it is called again after each sort.
  const auto amounts = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < detail.Count(); ++i) texts.push_back(detail.Row(i).Texts[gcAMOUNT]);
    return texts;
  };
  // Sorts by signed value: -1250, 0, 0, 900, 1250. The empty amount and "12.5" both count 0 and
  // appear in the order they were loaded.
  detail.SortBy(4, -1, -1);
  // The database keeps "12.50" as the number 12.5; with a decimal point it counts 0 either way.
  EXPECT_EQ(amounts(), (std::vector<std::string>{"1250-", "", "12.5", "900", "1250+"}));
  // A first argument of -1 brings back the load order, even though the amount column follows it
  // twice.
  detail.SortBy(-1, 4, 4);
  EXPECT_EQ(amounts(), (std::vector<std::string>{"900", "1250+", "", "1250-", "12.5"}));
  // An index before the first row or just past the last gives an empty item instead of failing.
  EXPECT_EQ(detail.GetItem(-1).Texts, TReportGCDetailItemsColumn().Texts);
  EXPECT_EQ(detail.GetItem(detail.Count()).Texts, TReportGCDetailItemsColumn().Texts);
}

TEST_F(GiftReportsTest, ActivityAndLiabilityCases) {
  struct Case {
    const char* Name;
    std::vector<TGift> Gifts;
    std::vector<std::string> Activity;   // caption, account end, amount
    // In order: account, issue date, sum of 400 and 401, then the sums of 402, 403, 404 and 405,
    // and the balance. In the case with every sum, 100 + 200 gives 300, the declined 402 leaves 0,
    // and the balance is 260 from the last approved row, not the declined row's 251.
    std::vector<std::string> Liability;  // the eight texts
  };
  // In the last case the rows are stored out of date order. The issue date is the earliest
  // issuance, 2 March, although the activation of 3 March is listed first; 2 + 3 + 4 gives 9, and
  // the balance 4 is that of the latest row.
  const Case cases[] = {
      {"a close-out is never listed, a balance inquiry is",
       {{kCardA, "411", "0000", "0", "", "1 09:00:00"}, {kCardA, "406", "0000", "0", "100", "1 10:00:00"}},
       {"SV BALANCE INQUIRY 1111 0"},
       {"6035710000001111,,0,0,0,0,0,100"}},
      {"a declined issuance is in neither report; only redemptions give no issue date",
       {{kCardA, "400", "0005", "5000", "5000", "1 09:00:00"}, {kCardA, "402", "0000", "-1250", "3750", "2 09:00:00"}},
       {"SV REDEMPTION 1111 -1250"},
       {"6035710000001111,,0,-1250,0,0,0,3750"}},
      {"45 and 00 are approved, 5 is not",
       {{kCardA, "400", "45", "1000", "1000", "1 09:00:00"},
        {kCardA, "402", "00", "-100", "900", "2 09:00:00"},
        {kCardA, "402", "5", "-200", "700", "3 09:00:00"}},
       {"SV ISSUANCE 1111 1000", "SV REDEMPTION 1111 -100"},
       {"6035710000001111,20060301,1000,-100,0,0,0,900"}},
      {"amounts as the database stores them",
       {{kCardA, "400", "0000", "5000", "5000", "1 09:00:00"}, {kCardA, "402", "0000", "-1250", "3750", "2 09:00:00"}},
       {"SV ISSUANCE 1111 5000", "SV REDEMPTION 1111 -1250"},
       {"6035710000001111,20060301,5000,-1250,0,0,0,3750"}},
      {"amounts with a trailing sign",
       {{kCardA, "400", "0000", "5000+", "5000+", "1 09:00:00"}, {kCardA, "402", "0000", "1250-", "3750", "2 09:00:00"}},
       {"SV ISSUANCE 1111 5000+", "SV REDEMPTION 1111 1250-"},
       {"6035710000001111,20060301,5000,-1250,0,0,0,3750"}},
      {"every sum, and the last approved row's balance",
       {{kCardA, "401", "0000", "100", "100", "1 09:00:00"},
        {kCardA, "400", "0000", "200", "300", "1 10:00:00"},
        {kCardA, "403", "0000", "-30", "270", "2 09:00:00"},
        {kCardA, "404", "0000", "40", "310", "2 10:00:00"},
        {kCardA, "405", "0000", "-50", "260", "3 09:00:00"},
        {kCardA, "402", "0005", "-9", "251", "3 10:00:00"}},
       {"SV ACTIVATION 1111 100", "SV ADJUSTMENT 1111 40", "SV ISSUANCE 1111 200", "SV RETURN ISSUANCE 1111 -50",
        "SV TRANSACTION VOID 1111 -30"},
       {"6035710000001111,20060301,300,0,-30,40,-50,260"}},
      {"two accounts keep their own sums",
       {{kCardB, "400", "0000", "2000", "2000", "1 09:00:00"},
        {kCardA, "400", "0000", "1000", "1000", "1 10:00:00"},
        {kCardB, "402", "0000", "-500", "1500", "2 09:00:00"}},
       {"SV ISSUANCE 1111 1000", "SV ISSUANCE 2222 2000", "SV REDEMPTION 2222 -500"},
       {"6035710000001111,20060301,1000,0,0,0,0,1000", "6035710000002222,20060301,2000,-500,0,0,0,1500"}},
      {"a row without account belongs to no account",
       {{kCardA, "400", "0000", "1000", "1000", "1 09:00:00"},
        {"", "402", "0000", "-99", "99", "2 09:00:00"},
        {kCardB, "402", "0000", "-500", "1500", "3 09:00:00"}},
       {"SV ISSUANCE 1111 1000", "SV REDEMPTION 2222 -500"},
       {"6035710000001111,20060301,1000,0,0,0,0,1000", "6035710000002222,,0,-500,0,0,0,1500"}},
      {"within an account by type caption, each by date",
       {{kCardA, "402", "0000", "-1", "1", "1 09:00:00"},
        {kCardA, "400", "0000", "2", "2", "3 09:00:00"},
        {kCardA, "400", "0000", "3", "3", "2 09:00:00"},
        {kCardA, "401", "0000", "4", "4", "3 10:00:00"}},
       {"SV ACTIVATION 1111 4", "SV ISSUANCE 1111 3", "SV ISSUANCE 1111 2", "SV REDEMPTION 1111 -1"},
       {"6035710000001111,20060302,9,-1,0,0,0,4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one table, so rows left from the case before would enter this one's lists
    // and sums.
    ASSERT_TRUE(TQVDatabase().Exec("delete from qvtransaction"));
    StoreGifts(c.Gifts);
    TReportGCActivity activity;
    activity.Load("Date Range", {}, March(1), March(3));
    std::vector<std::string> listed;
    for (int i = 0; i < activity.Count(); ++i) {
      const TReportGCActivityColumn& row = activity.GetItem(i);
      // Needs an account of at least four characters, or substr would throw. Rows without an
      // account are not listed, so they do not get here.
      listed.push_back(row[gaReqType] + " " + row[gaAccount].substr(row[gaAccount].size() - 4) + " " + row[gaAmount]);
    }
    EXPECT_EQ(listed, c.Activity);
    TReportGCLiability liability;
    liability.Load("Date Range", {}, March(1), March(3));
    std::vector<std::string> sums;
    for (int i = 0; i < liability.Count(); ++i) {
      std::string row;
      // The comma depends on the text gathered so far, which works because the account comes first
      // and is not empty. An empty issue date after it still gets its comma, as in
      // "6035710000001111,,0".
      for (const std::string& text : liability.Row(i)) row += (row.empty() ? "" : ",") + text;
      sums.push_back(row);
    }
    EXPECT_EQ(sums, c.Liability);
  }
}

TEST_F(GiftReportsTest, SignedCentsReadsTheFormsTheRowsHold) {
  // The sign may stand before or behind the digits, and an empty text counts 0.
  const std::pair<const char*, int> values[] = {{"1250", 1250}, {"-1250", -1250}, {"1250-", -1250},
                                                {"1250+", 1250}, {"", 0},          {"0", 0}};
  for (const auto& [text, cents] : values) EXPECT_EQ(TReportGCLiability::SignedCents(text), cents) << text;
  // A sign without digits, a doubled sign, a trailing blank and a number too large for a 32-bit
  // int are all refused. "12.50" throws here, while the detail report's sort counts an amount with
  // a decimal point as 0.
  for (const char* bad : {"12.50", "abc", "-", "+", "--5", "99999999999", "12 "}) {
    EXPECT_THROW(TReportGCLiability::SignedCents(bad), EQuorlenError) << bad;
  }
}

}  // namespace
}  // namespace quorlen
