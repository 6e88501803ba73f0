// The transaction totals, the card totals and the card totals by day over a
// transaction database written by the system's own insert: their texts and
// report files for a fixture day, and their counting rules case by case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/reports/report_cc_totals.h"
#include "common/reports/report_totals.h"
#include "common/reports/report_tran_totals.h"
#include "terminal/reports/report_cc_totals_by_day.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// Stores rows in QVTRANSACTION, loads them back through three totals reports, and checks what the
// reports hold, print and export. Tran builds a row, Store writes it, and Loaded or LoadedByDay
// reads March 2026 into a fresh report. Results are then compared with golden files, or through
// Find as "count/total/average" strings. Amounts stay whole cents in the rows, the report items
// and the CSV figures checked here; the text reports show dollars. All cases share one table, so
// each case empties it before storing its own rows.
const char kHeading[] = "03/02/2026 to 03/02/2026";

// Full numbers are needed because the reports find the card type from the number: a masked or
// six-digit one lands in no row.
constexpr const char* kVisa = "4111111111111111";
constexpr const char* kMasterCard = "5454545454545454";
constexpr const char* kAmex = "378282246310005";
constexpr const char* kDiners = "30569309025904";
constexpr const char* kDiscover = "6011111111111117";
constexpr const char* kJcb = "3530111333300000";
// Starts with 4, so by its number alone it is a VISA card. Transaction type 100, or a void matched
// to such a purchase, is what makes a row count as debit.
constexpr const char* kDebitCard = "4000056655665556";

// Grouping columns, the same numbers GroupByColumn gives the window for "CC Entry" and "Clerk".
constexpr int kEntry = 2;
constexpr int kClerk = 25;

// Static helpers that build rows, load reports and flatten results to strings, so that one
// comparison covers a whole row and a failure prints readable text.
class ReportTotalsTest : public ReportFileTest {
 protected:
  // A row of MID-1 in batch 7 on 2 March 2026, approved unless changed.
  static TQVTransactionValues Tran(const std::string& time, const std::string& type, const std::string& item,
                                   const std::string& cents, const std::string& card, const std::string& clerk,
                                   const std::function<void(TQVTransactionValues&)>& change = {}) {
    // Row supplies every field not set below.
    TQVTransactionValues v = Row(time, type, item, cents);
    v.ACCOUNT = card;
    // Twelve X and the last four digits, whatever the length, so the 15-digit Amex number becomes
    // 16 characters ending in 0005. The size test is needed because for an empty card size() - 4
    // would wrap round and substr would throw.
    v.ACCOUNTX = card.size() > 4 ? "XXXXXXXXXXXX" + card.substr(card.size() - 4) : card;
    // The entry mode follows the length of the item number, which gives grouping by entry two
    // groups: items 1 to 9 are "S" and items 13 to 16 are "K".
    v.ACCOUNTENTRY = item.size() % 2 == 0 ? "K" : "S";
    v.CLERK = clerk;
    v.CLERK_RAW = clerk;
    // Runs last so that it can override anything set above, such as the result code or DATE_TIME.
    // The default is an empty function, which would throw if called.
    if (change) change(v);
    return v;
  }

  // The fixture day: purchases on every brand, a return, a debit purchase
  // and its void, a credit void, an adjustment, a "006" partial reversal,
  // a decline, a force on a JCB card, a pre-authorisation and a check
  // verification.
  static void StoreFixtureDay() {
    // Sets both code and description, as the goldens are built from a full decline.
    auto declined = [](TQVTransactionValues& v) { v.RESULTCODE = "005"; v.DESCRIPTION = "DECLINED"; };
    // Each brand's purchase has its own amount, so a row counted under the wrong brand changes the
    // figures. The debit void repeats item 8 of the purchase stored before it, which is how the
    // two are matched.
    for (const TQVTransactionValues& v : {
             Tran("08:00:00", "1", "1", "1250", kVisa, "ann"),
             Tran("08:01:00", "1", "2", "2000", kMasterCard, "bob"),
             Tran("08:02:00", "1", "3", "3000", kAmex, "ann"),
             Tran("08:03:00", "1", "4", "4000", kDiners, "bob"),
             Tran("08:04:00", "1", "5", "5000", kDiscover, "ann"),
             Tran("08:05:00", "1", "6", "6000", kJcb, "bob"),
             Tran("08:06:00", "4", "7", "1500", kVisa, "ann"),
             Tran("08:07:00", "100", "8", "2500", kDebitCard, "ann"),
             Tran("08:08:00", "6", "8", "2500", kDebitCard, "ann"),
             Tran("08:09:00", "6", "1", "1250", kVisa, "ann"),
             Tran("08:10:00", "9", "2", "2200", kMasterCard, "bob"),
             Tran("08:12:00", "1", "13", "9900", kVisa, "bob", declined),
             Tran("08:13:00", "3", "14", "700", kJcb, "bob"),
             // Reduces the force before it to $5.00.
             Tran("08:13:30", "8", "14", "500", kJcb, "bob", [](auto& v) {
               // Code 006 and the reference data go together on this row; the other type 8 row, in
               // the counting cases, keeps the defaults.
               v.RESULTCODE = "006";
               v.ACQUIRERREFDATA = "0e00";
             }),
             Tran("08:14:00", "7", "15", "800", kVisa, "ann"),
             Tran("08:15:00", "200", "16", "1000", "", "ann"),
         }) {
      Store(v);
    }
  }

  template <typename TReport>
  static std::vector<std::string> Text(const std::unique_ptr<TReport>& report) {
    std::vector<std::string> lines;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns the lines. After a failure the caller still gets whatever was built.
    EXPECT_TRUE(report->BuildTextReport(lines, kHeading));
    return lines;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its newline too, so a text golden must end with one.
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  template <typename TReport>
  static std::unique_ptr<TReport> Loaded(int grouping = -1) {
    auto report = std::make_unique<TReport>();
    // -1 is what GroupByColumn gives for "<No Grouping>". The column is set before the load so
    // that the rows are totalled under it.
    report->GroupingColumn = grouping;
    // The range covers the whole month, so rows a case moves to 1 March are loaded as well.
    report->Load("Date Range", {}, Day(1), Day(31));
    return report;
  }
  // Takes the same 31 days as Loaded but no grouping column, since the rows of this report are
  // already split by day.
  static std::unique_ptr<TReportCCTotalsByDay> LoadedByDay() {
    auto report = std::make_unique<TReportCCTotalsByDay>();
    report->Load("Date Range", {}, Day(1), Day(31));
    return report;
  }

  // The row of a kind and card type name (or section and kind) as
  // "count/total/average", "none" when there is none.
  template <typename TReport>
  static std::string Find(const std::unique_ptr<TReport>& report, const std::string& first,
                          const std::string& second, const std::string& group = "") {
    // Texts 0 and 1 are the kind and card type in the transaction totals, but the section and kind
    // in the card totals. Texts 2 to 4 are count, total and average, and text 5 is the group.
    for (int i = 0; i < report->Count(); ++i) {
      const auto& row = report->GetItem(i);
      // The group is always compared, so the default "" finds rows of an ungrouped report only.
      if (row.Texts[0] == first && row.Texts[1] == second && row.Texts[5] == group) {
        return row.Texts[2] + "/" + row.Texts[3] + "/" + row.Texts[4];
      }
    }
    // Differs from "0/0/0" on purpose: the transaction totals keep rows of zeros, while the card
    // totals leave out what was not counted.
    return "none";
  }
};

// Text and CSV are taken from the same loaded report, so building the text must leave the rows fit
// for the export that follows.
TEST_F(ReportTotalsTest, TheFixtureDayPrintsAndExportsAsItsGoldens) {
  StoreFixtureDay();
  auto plain = Loaded<TReportTranTotals>();
  ExpectGolden("tran_totals.txt", Joined(Text(plain)));
  ExpectGolden("tran_totals.csv", Take(plain->WriteCsvFile(kHeading)));
  // The clerk grouping splits the day between ann and bob.
  auto byClerk = Loaded<TReportTranTotals>(kClerk);
  ExpectGolden("tran_totals_clerk.txt", Joined(Text(byClerk)));
  auto byEntry = Loaded<TReportCCTotals>(kEntry);
  ExpectGolden("cc_totals_entry.txt", Joined(Text(byEntry)));
  ExpectGolden("cc_totals_entry.csv", Take(byEntry->WriteCsvFile(kHeading)));
  auto byDay = LoadedByDay();
  ExpectGolden("cc_totals_by_day.txt", Joined(Text(byDay)));
  ExpectGolden("cc_totals_by_day.csv", Take(byDay->WriteCsvFile(kHeading)));
}

TEST_F(ReportTotalsTest, CountingRulesCaseByCase) {
  // The rows are stored before check runs, so check has to load its reports itself; one loaded
  // earlier would show another case's rows.
  struct Case {
    const char* name;
    std::vector<TQVTransactionValues> rows;
    std::function<void()> check;
  };
  // A different decline code from the fixture day's 005, with the description left as Row sets it.
  auto declined = [](TQVTransactionValues& v) { v.RESULTCODE = "051"; };
  const std::vector<Case> cases = {
      {"a void of a debit purchase of its batch counts as debit; one whose purchase is elsewhere by its card",
       {Tran("08:00:00", "100", "1", "2500", kDebitCard, "ann"), Tran("08:01:00", "6", "1", "2500", kDebitCard, "ann"),
        Tran("08:02:00", "100", "2", "700", kDebitCard, "ann", [](auto& v) { v.BATCHNO = "6"; }),
        Tran("08:03:00", "6", "2", "700", kDebitCard, "ann")},
       [&] {
         // Item 1 is bought and voided in batch 7, so its void is debit. Item 2 was bought in
         // batch 6 but voided in batch 7; no purchase is found in the void's batch, and the number
         // starting with 4 makes it VISA.
         auto totals = Loaded<TReportTranTotals>();
         EXPECT_EQ(Find(totals, "Void", "Debit"), "1/-2500/-2500");
         EXPECT_EQ(Find(totals, "Void", "VISA"), "1/-700/-700");
         // Both purchases are debit by their own type, whatever their batch: 2500 + 700 = 3200,
         // and 3200 / 2 = 1600.
         EXPECT_EQ(Find(totals, "Purchase", "Debit"), "2/3200/1600");
         // The walk back and the one pass agree on every row.
         TReportDetailItems detail;
         detail.Load("Date Range", {}, Day(1), Day(31));
         const TReportUtility utility;
         // This class keeps what it has seen, while DetailRowCardType looks back through the
         // loaded rows from index i. Both must give the same card type.
         TRowCardTypes inOrder(utility);
         std::string walked, passed;
         for (int i = 0; i < detail.Count(); ++i) {
           // Each row is shown to the one pass before its type is asked for, in row order, so that
           // a purchase is known by the time its void comes.
           inOrder.See(detail.Row(i));
           walked += std::to_string(DetailRowCardType(detail, utility, i));
           passed += std::to_string(inOrder.CardType(detail.Row(i)));
         }
         // One digit per row: 6 for the two purchases and the matched void, 2 for the void that
         // falls back to VISA.
         EXPECT_EQ(walked, "6662");
         EXPECT_EQ(passed, walked);
       }},
      {"forces override, pre-authorisations, adjustments, partial reversals, checks and declines are not counted",
       {Tran("08:00:00", "2", "1", "100", kVisa, "ann", declined), Tran("08:01:00", "7", "2", "200", kVisa, "ann"),
        Tran("08:02:00", "9", "3", "300", kVisa, "ann"), Tran("08:03:00", "8", "4", "400", kVisa, "ann"),
        Tran("08:04:00", "200", "5", "500", kVisa, "ann"), Tran("08:05:00", "3", "6", "600", kVisa, "ann", declined),
        Tran("08:06:00", "1", "7", "700", kVisa, "ann", [](auto& v) { v.RESULTCODE = "0P1"; })},
       [&] {
         // Of the seven rows only the last counts: 0P1 is taken as approved although it is not
         // 000. The amounts run from 100 to 700, so a total other than 700 tells which row slipped
         // in.
         auto totals = Loaded<TReportTranTotals>();
         EXPECT_EQ(Find(totals, "Purchase", "VISA"), "1/700/700");
         // The declined force leaves its row in place with zeros, since the transaction totals
         // always hold every kind and card type.
         EXPECT_EQ(Find(totals, "Force", "VISA"), "0/0/0");
         auto cards = Loaded<TReportCCTotals>();
         // One VISA purchase shows in three sections: All Cards, VISA & MasterCard, and VISA.
         EXPECT_EQ(cards->Count(), 3);
         EXPECT_EQ(Find(cards, "All Cards", "Purchase"), "1/700/700");
       }},
      {"two returns on VISA: negative total and average, in parentheses in the text",
       {Tran("08:00:00", "4", "1", "1000", kVisa, "ann"), Tran("08:01:00", "4", "2", "2500", kVisa, "ann")},
       [&] {
         auto totals = Loaded<TReportTranTotals>();
         // Returns count as negative: -1000 - 2500 = -3500, and -3500 / 2 = -1750.
         EXPECT_EQ(Find(totals, "Return", "VISA"), "2/-3500/-1750");
         const std::vector<std::string> lines = Text(totals);
         // The whole line is compared, so the column widths are checked along with the
         // parentheses. The total line has the same figures because VISA is the only card.
         EXPECT_NE(std::find(lines.begin(), lines.end(), "VISA         2     ($35.00)     ($17.50)"), lines.end())
             << Joined(lines);
         EXPECT_NE(std::find(lines.begin(), lines.end(), "Total:       2     ($35.00)     ($17.50)"), lines.end());
       }},
      {"a masked or short card number is in no row",
       {Tran("08:00:00", "1", "1", "100", "XXXXXXXXXXXX1111", "ann"), Tran("08:01:00", "1", "2", "200", "411111", "ann")},
       [&] {
         // The last four digits of the masked number do not help; without the leading digits no
         // card type is found.
         auto totals = Loaded<TReportTranTotals>();
         for (int i = 0; i < totals->Count(); ++i) EXPECT_EQ(totals->GetItem(i)[ttCount], "0");
         EXPECT_EQ(Loaded<TReportCCTotals>()->Count(), 0);
         auto byDay = LoadedByDay();
         // The day still gets its row, because the rows exist in the range, but even All Cards
         // stays at 0.
         ASSERT_EQ(byDay->Count(), 1);
         EXPECT_EQ(byDay->GetItem(0)[cdAllCards], "0");
       }},
      {"clerks spelled in two cases are one group holding both rows",
       {Tran("08:00:00", "1", "1", "100", kVisa, "ann"), Tran("08:01:00", "1", "2", "200", kVisa, "ANN"),
        Tran("08:02:00", "1", "3", "400", kVisa, "Bob"), Tran("08:03:00", "1", "4", "800", "", "carl")},
       [&] {
         auto totals = Loaded<TReportTranTotals>(kClerk);
         // The group takes the spelling met first, "ann", and the "ANN" row joins it. Plain byte
         // order would put Bob first. Carl's purchase has no card, so he gets no group.
         EXPECT_EQ(totals->GroupValues(), (std::vector<std::string>{"ann", "Bob"}));
         // Two groups of 28 rows each, being 4 kinds by 7 card types.
         EXPECT_EQ(totals->Count(), 56);
         EXPECT_EQ(Find(totals, "Purchase", "VISA", "ann"), "2/300/150");
         auto cards = Loaded<TReportCCTotals>(kClerk);
         EXPECT_EQ(Find(cards, "VISA", "Purchase", "ann"), "2/300/150");
         EXPECT_EQ(Find(cards, "VISA", "Purchase", "Bob"), "1/400/400");
       }},
      {"no rows: 28 rows of zeros without a total line, and card totals of the head only",
       {},
       [&] {
         auto totals = Loaded<TReportTranTotals>();
         // Four kinds by seven card types. Row 14 = 2 x 7 opens the third kind, and row 20 = 14 +
         // 6 is its last card type.
         ASSERT_EQ(totals->Count(), 28);
         EXPECT_EQ(totals->GetItem(14)[ttKind], "Force");
         EXPECT_EQ(totals->GetItem(20)[ttCardType], "JCB");
         for (int i = 0; i < totals->Count(); ++i) {
           // Joining the three texts checks count, total and average at once; each must be "0" and
           // not empty.
           EXPECT_EQ(totals->GetItem(i)[ttCount] + totals->GetItem(i)[ttTotal] + totals->GetItem(i)[ttAverage], "000");
         }
         const std::vector<std::string> lines = Text(totals);
         // Three head lines, then for each of the four kinds 4 lines besides the 7 card lines: 3 +
         // 44 = 47.
         EXPECT_EQ(lines.size(), 3u + 4 * (4 + 7));
         // rfind with position 0 looks only at the start of the line, so this fails only on a line
         // that begins with "Total:".
         for (const std::string& line : lines) EXPECT_NE(line.rfind("Total:", 0), 0u) << line;
         EXPECT_EQ(lines[7], "MC           0        $0.00        $0.00");
         auto cards = Loaded<TReportCCTotals>();
         EXPECT_EQ(cards->Count(), 0);
         EXPECT_EQ(Text(cards), (std::vector<std::string>{"Quorlen Credit Card Totals", "Printed 03/14/2026", kHeading}));
         // Rows are made per group, so a grouped report without transactions has none at all, not
         // 28 rows of zeros.
         EXPECT_EQ(Loaded<TReportTranTotals>(kClerk)->Count(), 0);
       }},
      {"VISA & MasterCard is VISA plus MasterCard in both reports",
       {Tran("08:00:00", "1", "1", "1000", kVisa, "ann"), Tran("08:01:00", "1", "2", "300", kMasterCard, "ann"),
        Tran("08:02:00", "4", "3", "200", kMasterCard, "ann"), Tran("08:03:00", "1", "4", "5000", kAmex, "ann")},
       [&] {
         // The Amex sale must stay out of the pair: 1000 + 300 = 1300 over two sales is 650, while
         // All Cards adds 5000 for 6300 over three, or 2100.
         auto cards = Loaded<TReportCCTotals>();
         EXPECT_EQ(Find(cards, "VISA & MasterCard", "Purchase"), "2/1300/650");
         EXPECT_EQ(Find(cards, "VISA & MasterCard", "Return"), "1/-200/-200");
         EXPECT_EQ(Find(cards, "All Cards", "Purchase"), "3/6300/2100");
         auto byDay = LoadedByDay();
         ASSERT_EQ(byDay->Count(), 1);
         // The by-day report nets returns into one figure: MasterCard 300 - 200 = 100, the pair
         // 1000 + 100 = 1100, and All Cards 1100 + 5000 = 6100.
         EXPECT_EQ(byDay->GetItem(0)[cdVisaMasterCard], "1100");
         EXPECT_EQ(byDay->GetItem(0)[cdVisa], "1000");
         EXPECT_EQ(byDay->GetItem(0)[cdMasterCard], "100");
         EXPECT_EQ(byDay->GetItem(0)[cdAllCards], "6100");
       }},
      {"a day of declines and pre-authorisations shows only All Cards",
       {Tran("08:00:00", "1", "1", "1000", kVisa, "ann", declined), Tran("08:01:00", "7", "2", "300", kMasterCard, "ann")},
       [&] {
         auto byDay = LoadedByDay();
         ASSERT_EQ(byDay->Count(), 1);
         const std::vector<std::string> lines = Text(byDay);
         const std::vector<std::string> day(lines.begin() + 4, lines.begin() + 8);
         EXPECT_EQ(day, (std::vector<std::string>{"", "03/02/26", std::string(40, '-'),
                                                  "All Cards                          $0.00"}));
         EXPECT_EQ(lines.size(), 8u + 3 + 9);
       }},
      {"a date that comes back after another date shares its row",
       {Tran("10:00:00", "1", "1", "100", kVisa, "ann", [](auto& v) { v.DATE_TIME = "2026-03-01 10:00:00"; }),
        Tran("11:00:00", "1", "2", "200", kVisa, "ann", [](auto& v) { v.DATE_TIME = "2026-03-02 11:00:00"; }),
        Tran("12:00:00", "1", "3", "400", kVisa, "ann", [](auto& v) { v.DATE_TIME = "2026-03-01 12:00:00"; })},
       [&] {
         auto byDay = LoadedByDay();
         ASSERT_EQ(byDay->Count(), 2);
         // The first row adds the two sales of 1 March, 100 + 400 = 500, although a sale of 2
         // March lies between them. A new row at each change of date would give three.
         EXPECT_EQ(byDay->GetItem(0)[cdDay] + "=" + byDay->GetItem(0)[cdVisa], "20260301=500");
         EXPECT_EQ(byDay->GetItem(1)[cdDay] + "=" + byDay->GetItem(1)[cdVisa], "20260302=200");
       }},
      {"two sales of $20,000,000.00 total $40,000,000.00 in every text and file",
       {Tran("08:00:00", "1", "1", "2000000000", kVisa, "ann"), Tran("08:01:00", "1", "2", "2000000000", kVisa, "ann")},
       [&] {
         // Each sale of 2000000000 cents fits a signed 32-bit integer, whose limit is 2147483647,
         // but the sum of 4000000000 does not. Any step of adding, formatting or exporting done in
         // 32 bits would show here.
         auto totals = Loaded<TReportTranTotals>();
         auto cards = Loaded<TReportCCTotals>();
         auto byDay = LoadedByDay();
         for (const std::string& text : {Joined(Text(totals)), Joined(Text(cards)), Joined(Text(byDay))}) {
           EXPECT_NE(text.find("$40000000.00"), std::string::npos) << text;
         }
         // The CSV order differs from the report's own: kind, card, average, count, total. The
         // card totals file also puts the kind before the section.
         EXPECT_NE(Take(totals->WriteCsvFile(kHeading)).find("Purchase,VISA,2000000000,2,4000000000,,"), std::string::npos);
         EXPECT_NE(Take(cards->WriteCsvFile(kHeading)).find("Purchase,All Cards,2000000000,2,4000000000,,"),
                   std::string::npos);
         // The whole file is compared: date, nine amounts in cents, heading and a CRLF line end.
         // The first three amounts are All Cards, the pair and VISA, all equal as only VISA was
         // used.
         EXPECT_EQ(Take(byDay->WriteCsvFile(kHeading)),
                   "03/02/26,4000000000,4000000000,4000000000,0,0,0,0,0,0," + std::string(kHeading) + "\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT stops the test here, since rows left from the case before would be counted in this
    // one.
    ASSERT_TRUE(TQVDatabase().Exec("delete from QVTRANSACTION"));
    for (const TQVTransactionValues& v : c.rows) Store(v);
    c.check();
  }
}

// The position is checked by plain index, because the window's EFSNet by-day grid shows JCB before
// debit while the stored order is the reverse. Code that reads these rows by position depends on
// it.
TEST_F(ReportTotalsTest, TheByDayCursorHasDebitBeforeJcb) {
  Store(Tran("08:00:00", "1", "1", "600", kJcb, "ann"));
  Store(Tran("08:01:00", "100", "2", "2500", kDebitCard, "ann"));
  auto byDay = LoadedByDay();
  ASSERT_EQ(byDay->Count(), 1);
  EXPECT_EQ(byDay->GetItem(0)[8], "2500");
  EXPECT_EQ(byDay->GetItem(0)[9], "600");
  EXPECT_EQ(byDay->Row(0).Slot(cdJCB + 1), "600");
  // Reading one row past the end gives a row of empty text instead of failing.
  EXPECT_EQ(byDay->GetItem(1)[0], "");
}

}  // namespace
}  // namespace quorlen::testing
