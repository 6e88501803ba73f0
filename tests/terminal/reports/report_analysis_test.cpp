// The batch total analysis over a transaction database written by the
// system's own insert: the findings of each kind of batch discrepancy, word
// for word, and the report file that prints them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "terminal/reports/report_analysis.h"
#include "terminal/reports/report_file_reader.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// The second card tells the later of two duplicate rows from the earlier one, and its masked form,
// 545454XXXXXX5454, shows in the findings which of the two was reported.
constexpr const char* kOtherCard = "5454545454545454";
// The analysis does not build this text itself: it is handed to WriteCsvFile and must come back as
// the last field of each row in the report file.
const char kHeading[] = "03/02/2026 to 03/02/2026";

// One stored transaction of MID-1 on 2 March 2026; an empty time is one
// minute after the transaction before it, empty codes follow the item number.
struct TItem {
  // The scenarios fill the first three fields by position, so their order matters: {"0002", "500",
  // "1500"} is item 0002 for 500 cents, after which the host answered a batch total of 1500.
  std::string item;
  std::string cents;
  std::string host;  // the batch total the host answered with
  std::string batch = "7";
  // The defaults describe an approved card purchase in batch 7. Type 6 prints as CC Void with a
  // negative amount, and the type 4 row of 200 lowers the host total from 1500 to 1300.
  std::string type = "1";
  std::string result = "000";
  std::string verbiage = "APPROVED";
  std::string account = kReportCard;
  // Duplicate rows give the same explicit time twice, since the times StoreItems derives differ
  // for each row.
  std::string time = "";
  std::string receipt = "";
};

// An expected finding: the index of its item in the detail and its 26 texts
// as the cursor gives them, separated by '|'.
struct TExpected {
  // The index counts from zero over all stored rows, declined and verification rows included: with
  // two such rows between 0001 and 0003, the finding on 0003 has index 3.
  int index;
  // The first 13 texts describe the item itself, ending with the expected total and the
  // difference; then come the finding and the advice, and the last 11 describe the related item.
  std::string texts;
};

// An empty findings list is a real expectation: the analysis must then report nothing at all for
// the items.
struct TScenario {
  const char* name;
  std::vector<TItem> items;
  std::vector<TExpected> findings;
};

// Starts with one empty field and adds another at each bar, so empty fields survive, the last one
// included: "a||" gives "a", "" and "". The count of 26 relies on this.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == '|') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// The result code 005 is what keeps this row out of the totals. Its host value of 1000 is not
// compared with anything, so the scenarios can place it between approved items without a finding.
TItem Declined(const std::string& item, const std::string& time = "", const std::string& account = kReportCard) {
  return {.item = item, .cents = "500", .host = "1000", .result = "005", .verbiage = "DECLINED", .account = account,
          .time = time};
}

// An approved check verification: no approved item for the analysis.
TItem Verification(const std::string& item) { return {.item = item, .cents = "400", .host = "0", .type = "200"}; }

// The missing number is the previous approved item's plus one, not a value read from the current
// item: after 0001 it is 0002, even when the current item is called X1.
const std::string kPhantom0002 =
    "|Phantom - Item # 0002 saved at the host but not locally in the transaction file"
    "|Return amount to card.  Contact Tarnwell to verify missing transaction information for Batch# 7  Item# 0002"
    "  Date 03/02/26||||0002|7|20260302|||||";
// With no cause found there is no related item either, so the last 11 texts stay empty.
const std::string kUnknown = "|Unknown|Do nothing|||||||||||";
// Both duplicate findings share this sentence and differ in how it ends. The item after the
// duplicate decides: after 0002 twice, a next item 0003 means the host did not save the duplicate,
// and 0004 means it did.
const std::string kDuplicateOf0002 =
    "A transaction was written to the tran file with the previous items data.  The duplicate ";
// The host answered 1500 to both rows. For the second one 1500 + 500 = 2000 was expected, so the
// difference is 1500 - 2000 = -500.
const std::string kDuplicateRow =
    "CC Purchase|545454XXXXXX5454|APPROVED|0002|7|20260302|080100|500|1500|A0002|R0002B|2000|-500|";
// The host's version of the related item is not known, hence the question mark; the card, the date
// and the receipt come from the duplicate row.
const std::string kDuplicateRelated = "|?|545454XXXXXX5454||||20260302|||||R0002B";

// The expected total is the host total of the previous approved item plus the signed amount, and
// the difference is the host total minus that. For 0007 with host total 1000, then 0009 for 1000
// with host total 3000, this gives 2000 and 1000. Counting from the host's last total, not from a
// running local sum, is what keeps one missing item from raising a finding on each item after it.
const TScenario kScenarios[] = {
    {"host totals that follow the local sums",
     {{"0001", "1000", "1000"}, {"0002", "500", "1500"}, {.item = "0003", .cents = "200", .host = "1300", .type = "4"}},
     {}},
    {"a second batch whose first item carries its own amount",
     {{"0001", "1000", "1000"}, {"0002", "500", "1500"}, {.item = "0001", .cents = "700", .host = "700", .batch = "8"}},
     {}},
    {"a missing item between 0007 and 0009",
     {{"0007", "1000", "1000"}, {"0009", "1000", "3000"}},
     {{1, "CC Purchase|411111XXXXXX1111|APPROVED|0009|7|20260302|080100|1000|3000|A0009|R0009|2000|1000"
          "|Phantom - Item # 0008 saved at the host but not locally in the transaction file"
          "|Return amount to card.  Contact Tarnwell to verify missing transaction information for Batch# 7"
          "  Item# 0008  Date 03/02/26||||0008|7|20260302|||||"}}},
    {"a void after a gap in the item numbers is no phantom",
     {{"0007", "1000", "1000"}, {.item = "0009", .cents = "1000", .host = "1000", .type = "6"}},
     {{1, "CC Void|411111XXXXXX1111|APPROVED|0009|7|20260302|080100|-1000|1000|A0009|R0009|0|1000" + kUnknown}}},
    {"an item after one the host marked AP DUPE",
     {{"0001", "1000", "1000"},
      {.item = "0002", .cents = "500", .host = "1500", .verbiage = "AP DUPE"},
      {"0003", "700", "2700"}},
     {{2, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080200|700|2700|A0003|R0003|2200|500"
          "|Phantom (With AP DUPE) - Item# 0002 was saved at the host but not locally."
          "|Return amount to card.  Batch# 7 Item# 0002  CC# 411111XXXXXX1111  Exp 1226"
          "|CC Purchase|411111XXXXXX1111|AP DUPE|0002|7|20260302|080100|500|1500|A0002|R0002"}}},
    {"an AP DUPE item whose number was approved earlier in the batch, first row included",
     {{"0002", "300", "300"},
      {.item = "0002", .cents = "500", .host = "800", .verbiage = "AP DUPE"},
      {"0003", "700", "2000"}},
     {{2, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080200|700|2000|A0003|R0003|1500|500" +
              kUnknown}}},
    {"a duplicate the host did not save",
     {{"0001", "1000", "1000"},
      {.item = "0002", .cents = "500", .host = "1500", .time = "08:01:00"},
      {.item = "0002", .cents = "500", .host = "1500", .account = kOtherCard, .time = "08:01:00", .receipt = "R0002B"},
      {"0003", "200", "1700"}},
     {{2, kDuplicateRow + "Duplicate (Not saved) - " + kDuplicateOf0002 +
              "did NOT save at the host.|Charge again.   CC# 545454XXXXXX5454  Exp 1226  Receipt# R0002B" +
              kDuplicateRelated}}},
    {"a duplicate the host saved",
     {{"0001", "1000", "1000"},
      {.item = "0002", .cents = "500", .host = "1500", .time = "08:01:00"},
      {.item = "0002", .cents = "500", .host = "1500", .account = kOtherCard, .time = "08:01:00", .receipt = "R0002B"},
      {"0004", "200", "1700"}},
     {{2, kDuplicateRow + "Duplicate (Saved) - " + kDuplicateOf0002 + "WAS saved at the host.|Do nothing" +
              kDuplicateRelated}}},
    {"two rows just before the item that duplicate each other",
     {{"0001", "1000", "1000"},
      Declined("0002", "08:01:00"),
      Declined("0002", "08:01:00", kOtherCard),
      {"0003", "200", "1500"},
      {"0004", "100", "1600"}},
     {}},
    {"a batch that did not start at zero",
     {{"0001", "1000", "1000"}, {.item = "0001", .cents = "500", .host = "2500", .batch = "8"}},
     {{1, "CC Purchase|411111XXXXXX1111|APPROVED|0001|8|20260302|080100|500|2500|A0001|R0001|500|2000"
          "|Incomplete Batch  - Initial batch amount greater than 0 and starts with Item# 0001|Do nothing"
          "|||||||||||"}}},
    {"a mismatch no check explains",
     {{"0001", "1000", "1000"}, {"0002", "500", "2000"}},
     {{1, "CC Purchase|411111XXXXXX1111|APPROVED|0002|7|20260302|080100|500|2000|A0002|R0002|1500|500" +
              kUnknown}}},
    {"a range that starts inside a batch, after a declined row",
     {Declined("0004"), {"0005", "1000", "5000"}, {"0006", "500", "5500"}},
     {}},
    {"declined and verification rows between approved items",
     {{"0001", "1000", "1000"}, Declined("0002"), Verification("0002"), {"0002", "500", "1500"}},
     {}},
    {"the previous approved item skips declined and verification rows",
     {{"0001", "1000", "1000"}, Declined("0002"), Verification("0002"), {"0003", "500", "2500"}},
     {{3, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080300|500|2500|A0003|R0003|1500|1000" +
              kPhantom0002}}},
    {"one missing item gives one finding",
     {{"0001", "1000", "1000"}, {"0003", "1000", "3000"}, {"0004", "1000", "4000"}, {"0005", "500", "4500"}},
     {{1, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080100|1000|3000|A0003|R0003|2000|1000" +
              kPhantom0002}}},
    {"an item the host took back after it was saved here",
     {{"0001", "1000", "1000"}, {"0002", "500", "1500"}, {"0003", "700", "1700"}, {"0004", "100", "1800"}},
     {{2, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080200|700|1700|A0003|R0003|2200|-500"
          "|Rollback - Item# 0002 was saved locally but not at the host"
          "|Charge card again.  CC# 411111XXXXXX1111  Exp 1226  $5.00  Receipt# R0002"
          "|CC Purchase|411111XXXXXX1111|APPROVED|0002|7|20260302|080100|500|1500|A0002|R0002"}}},
    {"a host total short by another amount than the previous item's is no rollback",
     {{"0001", "1000", "1000"}, {"0002", "500", "1500"}, {"0003", "700", "1900"}},
     {{2, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080200|700|1900|A0003|R0003|2200|-300" +
              kUnknown}}},
    {"a host total short by the previous item's amount after a gap is a phantom, no rollback",
     {{"0001", "1000", "1000"}, {"0002", "500", "1500"}, {"0004", "700", "1700"}},
     {{2, "CC Purchase|411111XXXXXX1111|APPROVED|0004|7|20260302|080200|700|1700|A0004|R0004|2200|-500"
          "|Phantom - Item # 0003 saved at the host but not locally in the transaction file"
          "|Return amount to card.  Contact Tarnwell to verify missing transaction information for Batch# 7"
          "  Item# 0003  Date 03/02/26||||0003|7|20260302|||||"}}},
    {"an AP DUPE item the host total lacks is no rollback",
     {{"0001", "1000", "1000"}, {.item = "0002", .cents = "500", .host = "1500", .verbiage = "AP DUPE"},
      {"0003", "700", "1700"}},
     {{2, "CC Purchase|411111XXXXXX1111|APPROVED|0003|7|20260302|080200|700|1700|A0003|R0003|2200|-500"
          "|Phantom (With AP DUPE) - Item# 0002 was saved at the host but not locally."
          "|Return amount to card.  Batch# 7 Item# 0002  CC# 411111XXXXXX1111  Exp 1226"
          "|CC Purchase|411111XXXXXX1111|AP DUPE|0002|7|20260302|080100|500|1500|A0002|R0002"}}},
    {"an item number that is not a number",
     {{"0001", "1000", "1000"}, {"X1", "500", "2000"}},
     {{1, "CC Purchase|411111XXXXXX1111|APPROVED|X1|7|20260302|080100|500|2000|AX1|RX1|1500|500" + kPhantom0002}}},
};

// The helpers turn the tables above into stored rows and the analysis back into comparable texts,
// so a new scenario needs no code of its own.
class ReportAnalysisTest : public ReportFileTest {
 protected:
  // Row supplies a complete transaction, and the fields a scenario cares about are then
  // overwritten. Rows are stored in list order, which is the order the expected indexes count in.
  static void StoreItems(const std::vector<TItem>& items) {
    for (size_t k = 0; k < items.size(); ++k) {
      const TItem& item = items[k];
      // The minute is the item's position padded to two digits, so the fourth item gets 08:03:00.
      // This holds for lists of up to 60 items.
      const std::string minute = (k < 10 ? "0" : "") + std::to_string(k);
      TQVTransactionValues v = Row(item.time.empty() ? "08:" + minute + ":00" : item.time, item.type, item.item,
                                   item.cents);
      v.BATCHAMT = item.host;
      v.BATCHNO = item.batch;
      v.RESULTCODE = item.result;
      v.DESCRIPTION = item.verbiage;
      v.ACCOUNT = item.account;
      // The account type has to agree with the card number, as Row fills in the values for its own
      // card.
      if (item.account == kOtherCard) v.ACCOUNTTYPE = "MAS";
      // Without a receipt of its own the row keeps the one from Row, which shows as R0002 for item
      // 0002.
      if (!item.receipt.empty()) v.RECEIPTNO = item.receipt;
      Store(v);
    }
  }

  // Reads the findings through the same cursor calls the callers use, so both the texts and the
  // item index are covered.
  static std::vector<TExpected> Findings(TReportAnalysis& analysis) {
    std::vector<TExpected> found;
    for (int r = 0; r < analysis.Count(); ++r) {
      const TReportAnalysisColumn& item = analysis.GetItem(r);
      std::string texts;
      // Joining with bars is undone by SplitBars, which works as long as no text contains a bar
      // itself.
      for (size_t c = 0; c < item.Texts.size(); ++c) texts += (c == 0 ? "" : "|") + item.Texts[c];
      found.push_back({analysis.ItemIndex(r), texts});
    }
    return found;
  }
};

TEST_F(ReportAnalysisTest, EachBatchScenarioGivesExactlyItsFindings) {
  for (const TScenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    // Checks the table before the analysis: a miscounted bar in an expected text would otherwise
    // look like a wrong finding.
    for (const TExpected& expected : scenario.findings) ASSERT_EQ(SplitBars(expected.texts).size(), 26u);
    // All scenarios share the database of this one test, so rows left from the previous scenario
    // would change the totals and the indexes.
    ASSERT_TRUE(TQVDatabase().Exec("delete from qvtransaction"));
    StoreItems(scenario.items);
    TReportAnalysis analysis;
    analysis.Load("Date Range", {}, Day(2), Day(2));
    const std::vector<TExpected> found = Findings(analysis);
    // Must stop the test on a mismatch, because the loop below indexes the expected findings by
    // the position of the found ones.
    ASSERT_EQ(found.size(), scenario.findings.size());
    for (size_t r = 0; r < found.size(); ++r) {
      EXPECT_EQ(found[r].index, scenario.findings[r].index);
      // Compares the separate fields, so a failure shows which text differs.
      EXPECT_EQ(SplitBars(found[r].texts), SplitBars(scenario.findings[r].texts));
    }
  }
}

// The number is needed here because 0004 is stored twice, and judging the second row means reading
// the number of the item after it, which is X. In the X1 scenario above there is no duplicate, so
// nothing has to be converted.
TEST_F(ReportAnalysisTest, AnItemNumberTheDuplicateCheckCannotReadEndsTheLoadKeepingEarlierFindings) {
  StoreItems({{"0001", "1000", "1000"},
              {"0003", "1000", "3000"},
              {.item = "0004", .cents = "500", .host = "3500", .time = "08:02:00"},
              {.item = "0004", .cents = "500", .host = "3500", .account = kOtherCard, .time = "08:02:00"},
              {"X", "100", "3600"}});
  TReportAnalysis analysis;
  try {
    analysis.Load("Batch Number(s)", {"7"}, Day(2), Day(2));
    // Reached when Load returns normally, which would otherwise let the test pass without the
    // error.
    ADD_FAILURE() << "no conversion error";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "'X' is not a valid integer value");
  }
  // The finding made before the error stays: 0003 expected 1000 + 1000 = 2000 but the host said
  // 3000, so item 0002 is missing.
  ASSERT_EQ(analysis.Count(), 1);
  EXPECT_EQ(analysis.GetItem(0)[acRelatedItemNum], "0002");
  // Positions before the first and after the last finding give an item with empty texts instead of
  // an error.
  for (int outside : {-1, 1}) {
    const TReportAnalysisColumn& empty = analysis.GetItem(outside);
    for (const std::string& text : empty.Texts) EXPECT_EQ(text, "");
  }
}

// The items give one phantom, for 0002, and one duplicate not saved at the host, since 0005
// directly follows the two rows of 0004.
TEST_F(ReportAnalysisTest, TheReportFileOfTwoFindingsMasksEveryCardNumber) {
  StoreItems({{"0001", "1000", "1000"},
              {"0003", "1000", "3000"},
              {.item = "0004", .cents = "500", .host = "3500", .time = "08:02:00"},
              {.item = "0004",
               .cents = "500",
               .host = "3500",
               .account = kOtherCard,
               .time = "08:02:00",
               .receipt = "R0004B"},
              {"0005", "200", "3700"}});
  TReportAnalysis analysis;
  analysis.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(analysis.Count(), 2);
  const std::string path = analysis.WriteCsvFile(kHeading);
  TReportFileReader reader;
  reader.Open(path);
  std::vector<std::string> fields;
  int rows = 0;
  while (reader.Next(fields)) {
    ++rows;
    // The 26 texts of a finding and the heading make 27 fields.
    EXPECT_EQ(fields.size(), 27u);
    EXPECT_EQ(fields.back(), kHeading);
  }
  reader.Close();
  const std::string text = Take(path);
  EXPECT_EQ(rows, 2);
  // The golden file fixes the whole output, including quoting and line ends that the reader above
  // would hide.
  EXPECT_EQ(text, ReadTextFile(ReportTestFile("golden/analysis.csv")));
  // The advice text quotes the card number too, so the search covers the whole file and not just
  // the card fields.
  EXPECT_EQ(text.find(kReportCard), std::string::npos);
  EXPECT_EQ(text.find(kOtherCard), std::string::npos);
}

}  // namespace
}  // namespace quorlen::testing
