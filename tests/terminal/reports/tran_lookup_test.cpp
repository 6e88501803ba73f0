// The transaction look-up without its window over a transaction database
// written by the system's own insert, with the clock on 14 March 2026: the
// filters, the item report's text and file and the reprint's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/store/host_total_mark.h"
#include "common/store/unknown_outcome_row.h"
#include "terminal/reports/tran_lookup.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// Runs the look-up against a small fixed set of stored rows and compares grid cells, report text,
// report file and receipt records with literal expectations. Rows go into the store first; a
// look-up then gets its merchant or batches and loads them with ShowTransactions(true). Changed
// filters are applied with ShowTransactions(false), which refills Rows. The reports and receipt
// records are then built from single rows of that grid. Expected item lists, counts and sums rest
// on the rows stored in SetUp, so a row added there can change several tests at once.
constexpr const char* kOtherCard = "5454545454545454";

// Items 1 to 6 are what a MID-1 look-up shows; item 7 has a nameless type and item 8 belongs to
// MID-2. Tests that need another row store it before calling Loaded.
class TranLookupTest : public ReportFileTest {
 protected:
  // A row of today (MID-1 unless changed).
  static TQVTransactionValues Today(const std::string& time, const std::string& type, const std::string& item,
                                    const std::string& cents,
                                    const std::function<void(TQVTransactionValues&)>& change = {}) {
    // Amounts are given in cents, so 1250 shows as $12.50.
    TQVTransactionValues v = Row(time, type, item, cents);
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-03-14 " + time;
    v.CLERK = v.CLERK_RAW = "ann";
    // The receipt number derives from the item, R4 for item 4, which lets a test find a row whose
    // item is blank in the grid.
    v.RECEIPTNO_RAW = "R" + item;
    v.BATCHNO = "0007";
    // The change runs last so that it can override any of the defaults above.
    if (change) change(v);
    return v;
  }

  void SetUp() override {
    ReportFileTest::SetUp();
    for (const TQVTransactionValues& v : {
             // Items 1 and 2 differ in sign, so the amount filter must tell 12.50 from (12.50).
             Today("08:00:00", "1", "1", "1250"),
             Today("08:01:00", "1", "2", "-1250", [](auto& v) { v.CLERK = v.CLERK_RAW = "bob"; }),
             Today("08:02:00", "1", "3", "2000", [](auto& v) {
               v.ACCOUNT = kOtherCard;
               v.ACCOUNTX = "XXXXXXXXXXXX5454";
               v.ACCOUNTENTRY = "K";
             }),
             Today("08:03:00", "100", "4", "3000"),
             Today("08:04:00", "1", "5", "4000", [](auto& v) { v.RESULTCODE = "005"; }),
             Today("08:05:00", "7", "6", "0", [](auto& v) { v.BATCHAMT = "0"; }),
             Today("08:06:00", "999", "7", "100"),  // a type without a name
             Today("08:07:00", "1", "8", "500", [](auto& v) {
               v.MERCHANTID = "MID-2";
               v.BANKID = "BANK-2";
             }),
         })
      Store(v);
  }

  // The merchant has to be set before the load, because it decides which rows come back.
  static std::unique_ptr<TTranLookup> Loaded(const std::string& merchant = "MID-1") {
    auto lookup = std::make_unique<TTranLookup>();
    lookup->MerchantID = merchant;
    lookup->ShowTransactions(true);
    return lookup;
  }
  static void StoreName(const std::string& name) {
    TVSKKDRini settings;
    settings.StoreName = name;
    settings.Save();
  }
  // Items come in grid order, so comparing the lists checks the sorting as well as the selection.
  static std::vector<std::string> Items(const TTranLookup& lookup) {
    std::vector<std::string> items;
    for (const TLookupRow& row : lookup.Rows) items.push_back(row[lcItem]);
    return items;
  }
  // The item must be among the shown rows, since the search result is dereferenced unchecked. The
  // reference points into lookup.Rows and lasts only as long as those rows do.
  static const TLookupRow& RowOfItem(const TTranLookup& lookup, const std::string& item) {
    return *std::find_if(lookup.Rows.begin(), lookup.Rows.end(),
                         [&item](const TLookupRow& row) { return row[lcItem] == item; });
  }
};

// A part of a card number finds nothing while the full number finds its row, although the grid
// shows it masked. Clerk names match by exact case, and the declined item 5 is listed like the
// approved ones.
TEST_F(TranLookupTest, FiltersSelectExactlyTheirRows) {
  struct TCase {
    const char* name;
    std::function<void(TLookupFilters&)> set;
    std::vector<std::string> items;
  } cases[] = {
      {"none (a nameless type never shows)", [](TLookupFilters&) {}, {"1", "2", "3", "4", "5", "6"}},
      {"nothing matches", [](TLookupFilters& f) { f.receipt = "R99"; }, {}},
      {"partial card number", [](TLookupFilters& f) { f.account = "411111"; }, {}},
      {"full card number", [](TLookupFilters& f) { f.account = kOtherCard; }, {"3"}},
      {"12.50", [](TLookupFilters& f) { f.amount = "12.50"; }, {"1"}},
      {"(12.50)", [](TLookupFilters& f) { f.amount = "(12.50)"; }, {"2"}},
      {"clerk", [](TLookupFilters& f) { f.clerk = "bob"; }, {"2"}},
      {"clerk case", [](TLookupFilters& f) { f.clerk = "BOB"; }, {}},
      {"receipt", [](TLookupFilters& f) { f.receipt = "R4"; }, {"4"}},
      {"approval", [](TLookupFilters& f) { f.approval = "A5"; }, {"5"}},
      {"type", [](TLookupFilters& f) { f.tranType = "DB Purchase"; }, {"4"}},
  };
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  for (const TCase& c : cases) {
    // Filters start empty for each case; otherwise the previous case's filter would still narrow
    // the result.
    lookup.Filters = {};
    c.set(lookup.Filters);
    lookup.ShowTransactions(false);
    EXPECT_EQ(Items(lookup), c.items) << c.name;
  }
}

// The text is rewritten in place and the return value tells whether it was an amount. Half a cent
// rounds away from zero, so 12.345 gives 12.35 and -0.005 gives (0.01). Text already in
// parentheses passes unchanged, and invalid text is left as typed.
TEST_F(TranLookupTest, AmountTextsNormaliseOnceToCents) {
  struct TCase {
    std::string text;
    bool valid;
    std::string result;
  } cases[] = {{"12.5", true, "12.50"},    {"-12.5", true, "(12.50)"}, {"12.345", true, "12.35"},
               {"-0.005", true, "(0.01)"}, {"(1.2)", true, "(1.2)"},   {"abc", false, "abc"},
               {"<ALL>", false, "<ALL>"},  {"1.2.3", false, "1.2.3"}};
  for (TCase c : cases) {
    // A copy is passed because the call overwrites its argument, and the failure messages still
    // need the original.
    std::string text = c.text;
    EXPECT_EQ(TTranLookup::NormalizeAmountText(text), c.valid) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST_F(TranLookupTest, GridCellsAndSorts) {
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  const TLookupRow& preAuth = RowOfItem(lookup, "6");
  // Item 6 was stored with a BATCHAMT of 0, and its cell is blank rather than $0.00.
  EXPECT_EQ(preAuth[lcBatchTotal], "");
  EXPECT_EQ(RowOfItem(lookup, "1")[lcAccount], "411111XXXXXX1111");
  EXPECT_EQ(RowOfItem(lookup, "1")[lcAmount], "$12.50");
  EXPECT_EQ(RowOfItem(lookup, "2")[lcAmount], "($12.50)");
  EXPECT_EQ(RowOfItem(lookup, "1")[lcDate], "03/14/26");
  lookup.SortItems = {7, 0, 0};  // "Amount $"
  lookup.ShowTransactions(false);
  // The order follows the signed value: -12.50, 0.00, 12.50, 20.00, 30.00, 40.00.
  EXPECT_EQ(Items(lookup), (std::vector<std::string>{"2", "6", "1", "3", "4", "5"}));
  lookup.SortItems = {0, 0, 0};
  lookup.ShowTransactions(true);
  EXPECT_EQ(Items(lookup), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(TranLookupTest, BatchModeLoadsTheListedBatches) {
  TTranLookup lookup;
  lookup.MerchantID = "MID-1";
  lookup.BatchMode = true;
  lookup.Batches = {"0007", "0009"};
  lookup.ShowTransactions(true);
  // All the fixture's rows are in batch 0007, so the six MID-1 rows with a named type come from
  // there and 0009 adds none.
  EXPECT_EQ(lookup.Rows.size(), 6u);
  lookup.Batches = {"0009"};
  lookup.ShowTransactions(true);
  EXPECT_TRUE(lookup.Rows.empty());
}

TEST_F(TranLookupTest, ItemReportTextHasFortyColumnFieldLines) {
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  for (const std::string& store : {std::string(""), std::string("Corner Shop")}) {
    // Saved after the look-up was loaded, so the report has to pick up the store name when it is
    // built.
    StoreName(store);
    std::vector<std::string> lines;
    lookup.BuildItemReportText(RowOfItem(lookup, "3"), lines, "??");
    // A store name adds one line between the title and the Printed line; without one there is no
    // blank line in its place.
    ASSERT_EQ(lines.size(), store.empty() ? 21u : 22u) << store;
    EXPECT_EQ(lines[0], "Quorlen Single Transaction Detail");
    // Counting back from the end keeps the positions below valid for both lengths: the sixteen
    // field lines start at index 5 without a store name and at 6 with one.
    const size_t first = lines.size() - 16;
    EXPECT_EQ(lines[first - 1], std::string(40, '-'));
    for (size_t i = first; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 40u) << lines[i];
    // The label fills 21 columns and the value 19, which makes the 40 of a line.
    EXPECT_EQ(lines[first], "Transaction Type     CC Purchase        ");
    EXPECT_EQ(lines[first + 10], "Keyed                Keyed              ");
    EXPECT_EQ(lines[first + 13], "Date/Time            03/14/26 08:02:00  ");
    EXPECT_EQ(lines[lines.size() - 1], "Clerk                ann                ");
    EXPECT_EQ(lines[first - 3], "Merchant ID MID-1");
    EXPECT_EQ(lines[first - 4], "Printed 03/14/2026");
  }
}

TEST_F(TranLookupTest, ItemReportFileHoldsOneLineOfTwentyThreeFields) {
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  const std::string path = lookup.WriteItemReportFile(RowOfItem(lookup, "1"), "??");
  EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 3), "ORV");
  const std::string text = Take(path);
  EXPECT_EQ(text, "CC Purchase,APPROVED,1,0007,$12.50,03/14/26 08:00:00,08:00:00,000,A1,$12.50,R1,Swiped,,,"
                  "411111XXXXXX1111,VISA,1226,,,,ann,MID-1,??\r\n");
  // Twenty-three fields need 22 commas, blank fields included; the count works because no value in
  // this row contains a comma.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 22);
  // The file is gone once Take has handed back its text.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TranLookupTest, ReprintRecords) {
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  EXPECT_TRUE(TTranLookup::IsApproved(RowOfItem(lookup, "1")));
  EXPECT_FALSE(TTranLookup::IsApproved(RowOfItem(lookup, "5")));

  const Rcpt_Data debit = lookup.ReceiptRecord(RowOfItem(lookup, "4"));
  EXPECT_TRUE(debit.IsDebit);
  // Receipt amounts carry no dollar sign, unlike the grid's.
  EXPECT_EQ(debit.Amount, "30.00");
  EXPECT_EQ(debit.DebitTotal, "30.00");
  EXPECT_EQ(debit.DebitAmount, "");

  const Rcpt_Data keyed = lookup.ReceiptRecord(RowOfItem(lookup, "3"));
  EXPECT_TRUE(keyed.Keyed);
  EXPECT_FALSE(keyed.IsDebit);
  EXPECT_EQ(keyed.CardNumber, "545454XXXXXX5454");
  EXPECT_EQ(keyed.DateTime, "03/14/26 08:02:00");
  EXPECT_EQ(keyed.MerchantId, "MID-1");
  EXPECT_EQ(keyed.DebitTotal, "");

  // The second merchant's row prints that merchant.
  const auto secondHeld = Loaded("MID-2");
  TTranLookup& second = *secondHeld;
  // Stops the test unless item 8 is the only row, so that Rows[0] below is certain to be it.
  ASSERT_EQ(Items(second), std::vector<std::string>{"8"});
  EXPECT_EQ(second.ReceiptRecord(second.Rows[0]).MerchantId, "MID-2");
}

TEST_F(TranLookupTest, AnUnknownOutcomeShowsItsStateTimeAndAmountOutsideTheAmountColumn) {
  // Stored as the time-out path stores it: no item, no host time.
  Store(UnknownOutcomeRow(Today("08:08:00", "1", "9", "1500"), "H32 Connection Timed out; reversal due"));
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  // Searched by receipt number, because this row has no item for RowOfItem to match.
  const auto unknown = std::find_if(lookup.Rows.begin(), lookup.Rows.end(),
                                    [](const TLookupRow& row) { return row[lcReceipt] == "R9"; });
  ASSERT_NE(unknown, lookup.Rows.end());
  EXPECT_EQ((*unknown)[lcResult], "REVERSAL DUE");
  EXPECT_EQ((*unknown)[lcResultCode], "UNK");
  // The amount stands in a column of its own, which keeps money of unknown outcome apart from the
  // ordinary amounts.
  EXPECT_EQ((*unknown)[lcAmount], "");
  EXPECT_EQ((*unknown)[lcUnknownAmount], "$15.00");
  EXPECT_EQ((*unknown)[lcDate], "03/14/26");
  EXPECT_EQ((*unknown)[lcTime], "08:08:00");
  EXPECT_EQ(RowOfItem(lookup, "1")[lcUnknownAmount], "");
  // The amount box finds it by its amount.
  lookup.Filters.amount = "15.00";
  lookup.ShowTransactions(false);
  // Only this row amounts to 15.00, so the filter must look at the unknown amount too.
  ASSERT_EQ(lookup.Rows.size(), 1u);
  EXPECT_EQ(lookup.Rows[0][lcReceipt], "R9");

  // Its item report prints the unknown amount; another row's has no such line.
  std::vector<std::string> lines;
  lookup.BuildItemReportText(*unknown, lines, "");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unknown $            $15.00             "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Result               REVERSAL DUE       "), lines.end());
  lines.clear();
  lookup.BuildItemReportText(RowOfItem(lookup, "1"), lines, "");
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Unknown"); }));
}

// What a row's state asks of the owner stands in the Note column and on the
// item report's lines, whole words: for a row the host's total lacked, and for
// a row of unknown outcome a void settled, what settled it.
TEST_F(TranLookupTest, TheNoteSaysWhatHostLacksAndSettledMean) {
  Store(Today("08:09:00", "1", "21", "900", [](auto& v) { v.DESCRIPTION = WithHostTotalLacksNote("AP"); }));
  Store(UnknownOutcomeRow(Today("08:10:00", "1", "22", "1700"), "H32 Connection Timed out"));
  // The void carries the same 1700 cents as the unknown row, whose note then names it by its item,
  // 77.
  Store(Today("08:20:00", "6", "77", "1700"));
  const auto held = Loaded();
  TTranLookup& lookup = *held;
  const TLookupRow& lacking = RowOfItem(lookup, "21");
  EXPECT_EQ(lacking[lcResult], kHostTotalLacksState);
  EXPECT_EQ(lacking[lcNote], kHostTotalLacksExplanation);
  const auto settled = std::find_if(lookup.Rows.begin(), lookup.Rows.end(),
                                    [](const TLookupRow& row) { return row[lcReceipt] == "R22"; });
  ASSERT_NE(settled, lookup.Rows.end());
  EXPECT_EQ((*settled)[lcResult], kSettledState);
  EXPECT_EQ((*settled)[lcNote], "settled by a void, item 77");
  EXPECT_EQ(RowOfItem(lookup, "1")[lcNote], "");

  std::vector<std::string> lines;
  lookup.BuildItemReportText(lacking, lines, "");
  // The label on the first of its lines; the words read back whole.
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Note"); });
  ASSERT_NE(first, lines.end());
  // The note takes five lines, the labelled one and four more, and closes the report.
  ASSERT_EQ(first + 1, lines.end() - 4);
  std::string words;
  for (auto line = first; line != lines.end(); ++line) {
    EXPECT_EQ(line->size(), 40u) << *line;
    // Continuation lines leave the 21 label columns blank.
    if (line != first) { EXPECT_EQ(line->substr(0, 21), std::string(21, ' ')); }
    std::string piece = line->substr(21);
    // Cuts the padding; a piece of blanks only would become empty, since npos + 1 wraps to 0.
    piece.erase(piece.find_last_not_of(' ') + 1);
    // Joining with single spaces restores the sentence only if the report broke its lines between
    // words.
    words += (words.empty() ? "" : " ") + piece;
  }
  EXPECT_EQ(words, kHostTotalLacksExplanation);
}

}  // namespace
}  // namespace quorlen::testing
