// The gift transaction picker without its window, with the clock on 14 March
// 2026: which gift-card transactions it offers from the gift-card
// processor's rows (on the server's computer and on a workstation) and from
// the stored EFSNet transactions, the search and sort by a column, and the
// values handed back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/reports/report_data_packet.h"
#include "common/settings/concord_ini.h"
#include "common/store/report_query_path.h"
#include "terminal/reports/gift_item_no_lookup.h"
#include "terminal/shell/terminal_utility.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

// Answers the workstation's gift query with the gift rows of the database
// of the days the picker offers, as the server's packet writer writes them.
class GiftQueryPath : public TReportQueryPath {
 public:
  // The folder has to end in a separator, since Ask joins the file name straight onto it; the test
  // passes "answers" plus "/".
  explicit GiftQueryPath(std::string folder) : folder_(std::move(folder)) {}
  // The answer does not depend on the query: it covers 11 to 14 March whatever the line says. The
  // line is kept in Lines so that the test can check the dates and the batch field for itself.
  std::string Ask(const std::string& queryLine) override {
    Lines.push_back(queryLine);
    TReportGCDetailItems rows;
    rows.LoadFromDatabase("Date Range", {}, LocalTime(2026, 3, 11), LocalTime(2026, 3, 14));
    EXPECT_TRUE(SaveAsDataPacket(rows, folder_, "answer", "QVXMLANS", ""));
    return folder_ + "answer.QVXMLANS";
  }
  std::vector<std::string> Lines;

 private:
  std::string folder_;
};

// Runs each test with the rows in this machine's own database. The workstation test moves away
// from that after storing its rows.
class GiftItemLookupTest : public ReportFileTest {
 protected:
  void SetUp() override {
    ReportFileTest::SetUp();
    // With UseLocalModem on, the picker reads the local database; switched off, it sends a query
    // line instead.
    TVSKKDRini settings;
    settings.UseLocalModem = true;
    settings.Save();
  }

  // A gift transaction of batch `batch` at a local day and time of March 2026.
  static TQVTransactionValues Gift(const std::string& when, const std::string& type, const std::string& result,
                                   const std::string& item, const std::string& batch = "0012") {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = type;
    v.ACCOUNT = "6035710000001111";
    v.ACCOUNTTYPE = "GFT";
    v.ACCOUNTENTRY = "K";
    v.RESULTCODE = result;
    // The amount is in cents with a leading minus, so the picker shows -1250 as "($12.50)".
    v.AMT = "-1250";
    v.BATCHNO = batch;
    v.ITEMNO = item;
    // The host's id is derived from the item number, so item 7 appears as "H7" in the picker's
    // item column, while the bare "7" goes to the batch reference column.
    v.HOSTTRANSID = "H" + item;
    // `when` starts with the two-digit day: "11 00:00:01" becomes "2026-03-11 00:00:01". Both date
    // fields get the same value.
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-03-" + when;
    return v;
  }
  // Rows 1 and 2 lie two seconds apart on either side of the window's first midnight. Row 9 is
  // approved and in the window, so its batch alone can keep it out. Row 8 is the latest approved
  // one and makes 0012 the last batch; a later approved row of another batch would change what the
  // first test expects.
  static void StoreGiftRows() {
    for (const TQVTransactionValues& v : {
             Gift("10 23:59:59", "402", "0000", "1"),  // four days ago
             Gift("11 00:00:01", "402", "0000", "2"),  // three days ago
             Gift("12 10:00:00", "402", "0000", "9", "0011"),  // another batch
             Gift("13 10:00:00", "402", "0005", "3"),  // declined
             Gift("13 11:00:00", "406", "0000", "4"),  // balance inquiry
             Gift("13 12:00:00", "403", "0000", "5"),  // void
             Gift("13 13:00:00", "411", "0000", "6"),  // close-out
             Gift("14 09:00:00", "412", "45", "7"),    // tip redemption
             Gift("14 09:30:00", "400", "0000", "8"),  // issuance
         })
      Store(v);
  }
  // Cells come in the order of Rows, so comparing the result checks the order of the rows as well
  // as which ones are there.
  static std::vector<std::string> Column(const TGiftItemLookup& lookup, int column) {
    std::vector<std::string> cells;
    for (const TGiftPickRow& row : lookup.Rows) cells.push_back(row[static_cast<size_t>(column)]);
    return cells;
  }
  // The calls are dated 14 March, the test clock's today, so only the method and the result code
  // decide whether one is offered.
  static void SaveCall(const std::string& method, const std::string& result, const std::string& id) {
    TConcordCallRecord record;
    record.MethodName = method;
    record.AccountNumber = "6035710000002222";
    record.TransactionAmount = "5.00";
    record.ReferenceNumber = "R" + id;
    record.ResultCode = result;
    record.TransactionDate = "20260314";
    record.TransactionTime = "101010";
    record.TransactionID = id;
    record.StoreID = "STORE-1";
    // A failed ASSERT leaves this helper but not the calling test, which would run on without the
    // record.
    ASSERT_TRUE(TConcordLocalTransactions().SaveTransaction(record));
  }
};

TEST_F(GiftItemLookupTest, HostRowsOfferedAreApprovedValueChangesOfTheLastThreeDays) {
  StoreGiftRows();
  TGiftItemLookup lookup;
  // SetUp saves no gift processor, so this is the default, which selects the gift-card processor's
  // rows.
  EXPECT_EQ(lookup.GiftProcessor, 0);
  lookup.Load();
  EXPECT_EQ(lookup.LoadError, "");
  // The last approved gift transaction's batch chooses the rows.
  EXPECT_EQ(Column(lookup, gpItem), (std::vector<std::string>{"H2", "H7", "H8"}));
  // Row H7 was stored as type 412 with the two-digit result 45. It shows the type's name in place
  // of its number and the result unchanged.
  const TGiftPickRow& tip = lookup.Rows[1];
  EXPECT_EQ(tip[gpType], "SV TIP REDEMPTION");
  EXPECT_EQ(tip[gpResult], "45");
  EXPECT_EQ(tip[gpAccount], "6035710000001111");
  EXPECT_EQ(tip[gpBatch], "0012");
  EXPECT_EQ(tip[gpBatchRef], "7");
  EXPECT_EQ(tip[gpDate], "03/14/26");
  EXPECT_EQ(tip[gpTime], "09:00:00");
  EXPECT_EQ(tip[gpAmount], "($12.50)");

  struct TCase {
    const char* type;
    const char* result;
    bool offered;
  } cases[] = {{"SV REDEMPTION", "0005", false},     {"SV BALANCE INQUIRY", "0000", false},
               {"SV TRANSACTION VOID", "0000", false}, {"SV BATCH CLOSEOUT", "0000", false},
               {"SV TIP REDEMPTION", "0000", true},  {"SV ISSUANCE", "49", true},
               {"SV ACCOUNT REPLACEMENT", "0046", true}, {"SV REDEMPTION", "", false}};
  // Both conditions must hold. Approvals are accepted in two or four digits ("49", "0046"), an
  // empty result is no approval, and "0000" does not help a balance inquiry, a void or a
  // close-out.
  for (const TCase& c : cases)
    EXPECT_EQ(TGiftItemLookup::IsHostCandidate(c.type, c.result), c.offered) << c.type << " " << c.result;
}

TEST_F(GiftItemLookupTest, AWorkstationWithoutALastGiftRecordListsTheDaysRows) {
  StoreGiftRows();
  ForceDirectories(root_.File("answers"));
  const auto path = std::make_shared<GiftQueryPath>(root_.File("answers") + "/");
  // The query path is shared by the whole process, so the previous one is kept and put back right
  // after the load, before the checks.
  const auto previous = SetReportQueryPath(path);
  BeTheTerminal();
  TVSKKDRini settings;
  settings.UseLocalModem = false;
  settings.Save();
  TGiftItemLookup lookup;
  lookup.Load();
  SetReportQueryPath(previous);
  // The window runs from three days back, 14 - 3 = 11 March, to today. The last field would carry
  // batch numbers; it is empty because no last gift batch is known here.
  EXPECT_EQ(path->Lines,
            std::vector<std::string>{"\"GIFTREPORTDETAIL\",\"Date Range\",\"03-11-2026\",\"03-14-2026\",\"\""});
  EXPECT_EQ(lookup.LoadError, "");
  // Without a batch to narrow the query, H9 of batch 0011 is offered too, in its place by time.
  // Items 3 to 6 are still dropped, so the picker filters the answer's rows itself.
  EXPECT_EQ(Column(lookup, gpItem), (std::vector<std::string>{"H2", "H9", "H7", "H8"}));
}

TEST_F(GiftItemLookupTest, EFSNetRowsOfferedAreApprovedGiftCharges) {
  struct TCase {
    const char* method;
    const char* result;
    bool offered;
  } cases[] = {{"GiftCardCharge", "00", true},          {"GiftCardRefund", "00", true},
               {"GiftCardCredit", "00", true},          {"GiftCardActivate", "00", true},
               {"GiftCardCharge", "000", false},        {"GiftCardCharge", "0", false},
               {"GiftCardCharge", " 00 ", false},       {"GiftCardCharge", "", false},
               {"GiftCardBalanceInquiry", "00", false}, {"GiftCardDeactivate", "00", false},
               {"CreditCardCharge", "00", false}};
  // The result must be exactly "00": other lengths and surrounding blanks are refused, unlike the
  // host rows' codes.
  for (const TCase& c : cases)
    EXPECT_EQ(TGiftItemLookup::IsEFSNetCandidate(c.method, c.result), c.offered) << c.method << " '" << c.result << "'";

  // An EFSNet installation's picker offers the stored gift calls (and asks
  // nothing of the gift-card processor's rows); another selector loads
  // nothing at all.
  StoreGiftRows();
  TConcordINI stores;
  // The store's id is the one SaveCall writes into its records.
  stores.AddStore("STORE-1", "key", "C:\\STORE1");
  stores.Save();
  SaveCall("GiftCardCharge", "00", "G1");
  SaveCall("GiftCardBalanceInquiry", "00", "G2");
  SaveCall("CreditCardCharge", "00", "C3");
  SaveCall("GiftCardActivate", "00", "G4");
  TVSKKDRini settings;
  // Saved before the lookup is made, because the lookup already holds the selector before Load is
  // called.
  settings.GiftCardProcessor = 1;
  settings.Save();
  TGiftItemLookup lookup;
  EXPECT_EQ(lookup.GiftProcessor, 1);
  lookup.Load();
  // G2 drops out as a balance inquiry and C3 as a card call. None of the H rows stored above may
  // appear.
  EXPECT_EQ(Column(lookup, gpItem), (std::vector<std::string>{"G1", "G4"}));
  EXPECT_EQ(Column(lookup, gpAmount), (std::vector<std::string>{"$5.00", "$5.00"}));
  // The card list of the same days still holds the card call alone.
  TConcordLocalTransactions cards;
  // These bounds have a two-digit year, yymmdd, though the records were saved with "20260314".
  cards.StartDate = "260311";
  cards.EndDate = "260314";
  ASSERT_TRUE(cards.LoadFromDatabase());
  ASSERT_EQ(cards.Count, 1);
  EXPECT_EQ(cards.GetItem(0)[cfRETURN_TRANSACTIONID], "C3");
  // The lookup still holds G1 and G4 here, so this also shows that Load empties the old rows when
  // it loads nothing new.
  lookup.GiftProcessor = 2;
  lookup.Load();
  EXPECT_TRUE(lookup.Rows.empty());
}

TEST_F(GiftItemLookupTest, SearchSortAndReturnedValues) {
  TGiftItemLookup lookup;
  // Filled by hand in the order of the gp columns, without Load. The values are chosen so that
  // number order and text order differ for amounts and batches.
  lookup.Rows = {TGiftPickRow{"1", "", "0000", "6035710000001111", "12", "3", "12/31/25", "", "$100.00"},
                 TGiftPickRow{"2", "", "45", "6035720000002222", "9", "10", "03/14/26", "", "($5.00)"},
                 TGiftPickRow{"3", "", "0000", "6035720000003333", "10", "2", "01/02/26", "", "$12.00"}};
  struct TCase {
    int column;
    const char* text;
    int row;
  } searches[] = {
      {gpAccount, "6035", 0}, {gpAccount, "60357", 0}, {gpAccount, "603572", 1}, {gpAccount, "6035729", 1},
      {gpAmount, "12", 2},    {gpAmount, "$1", 0},     {gpAmount, "(", 0},       {gpItem, "", 0},
      {gpItem, "x", 0},
  };
  // A search falls back to the longest beginning that matches: "6035729" matches no account, but
  // its first six digits lead to row 1. An amount is found without its dollar sign. When nothing
  // fits, the answer is row 0, so a caller cannot tell a miss from a match on the first row.
  for (const TCase& c : searches) EXPECT_EQ(lookup.SearchColumn(c.text, c.column), c.row) << c.column << c.text;

  const auto items = [&lookup] {
    std::vector<std::string> order;
    for (const TGiftPickRow& row : lookup.Rows) order.push_back(row[gpItem]);
    return order;
  };
  // Amounts compare by value with parentheses as a minus: -5.00, 12.00, 100.00. As plain text
  // "$100.00" would come first.
  lookup.SortByColumn(gpAmount, CompareGridText);
  EXPECT_EQ(items(), (std::vector<std::string>{"2", "3", "1"}));
  lookup.SortByColumn(gpDate, CompareGridText);  // as text: by month first
  EXPECT_EQ(items(), (std::vector<std::string>{"3", "2", "1"}));
  // Numerically 9, 10, 12; as text 9 would come last.
  lookup.SortByColumn(gpBatch, CompareGridText);  // as numbers
  EXPECT_EQ(items(), (std::vector<std::string>{"2", "3", "1"}));
  // Items 3 and 1 tie on "0000" and keep the order the batch sort gave them. The expected list
  // therefore depends on the sort before it.
  lookup.SortByColumn(gpResult, CompareGridText);
  EXPECT_EQ(items(), (std::vector<std::string>{"3", "1", "2"}));

  // The index counts the rows as now sorted, so 0 is item 3.
  const TGiftPickedItem picked = lookup.Picked(0);
  EXPECT_EQ(picked.itemNumber, "3");
  EXPECT_EQ(picked.account, "6035720000003333");
  EXPECT_EQ(picked.batchNumber, "10");
  EXPECT_EQ(picked.batchReferenceNumber, "2");
  // The picked amount loses its dollar sign and parentheses, and with them the sign: "($5.00)"
  // becomes "5.00".
  EXPECT_EQ(lookup.Picked(2).amount, "5.00");
  // There are three rows, so index 3 is one past the end and gives an empty item.
  EXPECT_EQ(lookup.Picked(3).itemNumber, "");
  EXPECT_FALSE(lookup.IsVoided(0));
}

}  // namespace
}  // namespace quorlen::testing
