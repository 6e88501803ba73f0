// The prior transaction picker without its window, with the clock on 14 March
// 2026: the candidates of each kind from the first processor's rows and from
// the stored EFSNet transactions, the marked rows, the search and the values
// handed back.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "common/settings/concord_ini.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "terminal/reports/item_no_lookup.h"
#include "common/reports/settle_picked_row.h"
#include "terminal/shell/terminal_utility.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

constexpr const char* kForceCard = "5454545454545454";

class ItemNoLookupTest : public ReportFileTest {
 protected:
  // A row of MID-1 in batch 0007 on a day of 2026.
  static TQVTransactionValues On(const std::string& day, const std::string& type, const std::string& item,
                                 const std::string& result, const std::string& cents = "1000") {
    TQVTransactionValues v = Row("10:00:00", type, item, cents);
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-" + day + " 10:" + (item.size() < 2 ? "0" + item : item) + ":00";
    v.RESULTCODE = result;
    v.BATCHNO = "0007";
    v.RECEIPTNO_RAW = "R" + item;
    return v;
  }
  static TQVTransactionValues ForceCard(TQVTransactionValues v, const std::string& approval) {
    v.ACCOUNT = kForceCard;
    v.ACCOUNTX = "XXXXXXXXXXXX5454";
    v.APPROVALCODE = approval;
    return v;
  }
  static void StoreFirstProcessorRows() {
    TQVTransactionValues otherMerchant = On("03-14", "1", "24", "000");
    otherMerchant.MERCHANTID = "MID-2";
    otherMerchant.BANKID = "BANK-2";
    for (const TQVTransactionValues& v : {
             ForceCard(On("02-11", "7", "11", "000"), "P11"),  // 31 days ago
             ForceCard(On("02-13", "7", "10", "000"), "P10"),  // 29 days ago
             On("02-20", "1", "12", "0NC", "1250"),
             ForceCard(On("02-21", "3", "13", "000"), "P10"),  // forces the pre-authorisation
             On("03-12", "1", "20", "000"),
             On("03-13", "4", "21", "000", "500"),
             On("03-14", "1", "22", "0P1"),
             On("03-14", "6", "22", "000"),  // voids the purchase before it
             On("03-14", "1", "23", "005"),
             otherMerchant,
         })
      Store(v);
  }

  static std::vector<std::string> Column(const TItemNoLookup& lookup, int column) {
    std::vector<std::string> cells;
    for (const TPickRow& row : lookup.Rows) cells.push_back(row[static_cast<size_t>(column)]);
    return cells;
  }
  static std::vector<std::string> Marked(const TItemNoLookup& lookup) {
    std::vector<std::string> items;
    for (size_t r = 0; r < lookup.Rows.size(); ++r)
      if (lookup.IsMarked(static_cast<int>(r))) items.push_back(lookup.Rows[r][pcItem]);
    return items;
  }
  // Two merchants, or one EFSNet store; only the first where only this
  // terminal's is wanted.
  static std::vector<std::string> Merchants(bool efsnet, bool clientOnly) {
    if (efsnet) return {"STORE-1"};
    if (clientOnly) return {"MID-1"};
    return {"MID-1", "MID-2"};
  }
  static std::unique_ptr<TItemNoLookup> Loaded(const std::string& kind) {
    auto lookup = std::make_unique<TItemNoLookup>(kind, Merchants);
    lookup->Load();
    return lookup;
  }
};

TEST_F(ItemNoLookupTest, FirstProcessorCandidatesAndMarks) {
  StoreFirstProcessorRows();
  struct TCase {
    const char* kind;
    std::vector<std::string> items;
    std::vector<std::string> marked;
    bool merchantListVisible;
    const char* legend;
  } cases[] = {
      {"V", {"21", "22"}, {"22"}, true, "Voided Transaction"},
      {"A", {"21"}, {}, false, "Voided Transaction"},
      {"F", {"10", "12"}, {"10"}, false, "Forced Transaction"},
      {"X", {}, {}, true, "Voided Transaction"},
  };
  for (const TCase& c : cases) {
    const auto lookup = Loaded(c.kind);
    EXPECT_EQ(Column(*lookup, pcItem), c.items) << c.kind;
    EXPECT_EQ(Marked(*lookup), c.marked) << c.kind;
    EXPECT_EQ(lookup->MerchantListVisible, c.merchantListVisible) << c.kind;
    EXPECT_EQ(lookup->Legend, c.legend) << c.kind;
    EXPECT_EQ(lookup->MerchantID, "MID-1") << c.kind;
  }
  const auto voids = Loaded("V");
  EXPECT_EQ(voids->Rows[1][pcResult], "0P1");
  EXPECT_EQ(voids->Rows[1][pcType], "CC Purchase");
  EXPECT_EQ(voids->ConfirmQuestion(1), "The selected transaction was previously voided.  Void the transaction again?");
  EXPECT_EQ(voids->ConfirmQuestion(0), "");
  EXPECT_EQ(Loaded("F")->ConfirmQuestion(0), "The selected transaction was previously Forced.  Force the transaction?");
  EXPECT_EQ(Loaded("V")->AuditMessage(), "Transaction Lookup - Void");
}

// A stored void keeps the id of the charge it voided: the void's list shows
// that charge marked, as the first processor's list does.
TEST_F(ItemNoLookupTest, EFSNetVoidCandidatesAreChargesAndTheVoidedOnesAreMarked) {
  TVSKKDRini settings;
  settings.CreditCardProcessor = 1;
  settings.Save();
  TConcordINI stores;
  stores.AddStore("STORE-1", "key", "C:\\STORE1");
  stores.Save();
  const struct {
    const char* method;
    const char* id;
    const char* result;
    const char* voids;
  } calls[] = {{"CreditCardCharge", "T1", "00", ""},  {"CreditCardAuthorize", "T2", "00", ""},
               {"CreditCardCharge", "T3", "05", ""},  {"CreditCardCharge", "T4", "00", ""},
               {"Void", "", "00", "T4"},              {"Void", "", "05", "T1"}};
  for (const auto& call : calls) {
    TConcordCallRecord record;
    record.MethodName = call.method;
    record.AccountNumber = "4111111111111111";
    record.TransactionAmount = "5.00";
    record.ExpirationMonth = "12";
    record.ExpirationYear = "27";
    record.ResultCode = call.result;
    record.ApprovalNumber = "OK1";
    record.TransactionDate = "20260314";
    record.TransactionTime = "101010";
    record.TransactionID = call.id;
    record.OrigTransactionID = call.voids;
    record.StoreID = "STORE-1";
    ASSERT_TRUE(TConcordLocalTransactions().SaveTransaction(record));
  }
  const auto lookup = Loaded("V");
  EXPECT_TRUE(lookup->EFSNet);
  EXPECT_FALSE(lookup->MerchantListVisible);
  EXPECT_TRUE(lookup->LegendVisible);
  EXPECT_EQ(lookup->Legend, "Voided Transaction");
  std::vector<std::string> items = Column(*lookup, pcItem);
  std::sort(items.begin(), items.end());
  ASSERT_EQ(items, (std::vector<std::string>{"T1", "T4"}));
  for (int r = 0; r < static_cast<int>(lookup->Rows.size()); ++r) {
    const std::string& id = lookup->Rows[static_cast<size_t>(r)][pcItem];
    SCOPED_TRACE(id);
    EXPECT_EQ(lookup->Rows[static_cast<size_t>(r)][pcBatch], "");
    EXPECT_EQ(lookup->Rows[static_cast<size_t>(r)][pcType], "CreditCardCharge");
    EXPECT_EQ(lookup->Rows[static_cast<size_t>(r)][pcExpiry], "1227");
    EXPECT_EQ(lookup->Rows[static_cast<size_t>(r)][pcMerchant], "STORE-1");
    // Only the approved void marks its charge.
    EXPECT_EQ(lookup->IsMarked(r), id == "T4");
    EXPECT_EQ(lookup->ConfirmQuestion(r), id == "T4" ? "The selected transaction was previously voided.  Void the "
                                                       "transaction again?"
                                                     : "");
  }
  // The force's list marks nothing of EFSNet.
  EXPECT_TRUE(Loaded("F")->MarkedKeys.empty());
}

TEST_F(ItemNoLookupTest, SearchAndReturnedValues) {
  StoreFirstProcessorRows();
  const auto lookup = Loaded("F");
  // Rows: 10 (card 5454..., approval P10, $10.00), 12 (card 4111..., A12, $12.50).
  struct TCase {
    int column;
    const char* text;
    int row;
  } cases[] = {
      {pcAccount, kForceCard, 0},          {pcAccount, "4111111111119999", 1}, {pcAccount, "9", 0},
      {pcApproval, "a12", 1},              {pcApproval, "", 0},                {pcAmount, "12", 1},
      {pcAmount, "$10", 0},
  };
  lookup->SortByColumn(pcAmount, CompareGridText);
  for (const TCase& c : cases) EXPECT_EQ(lookup->SearchGrid(c.column, c.text), c.row) << c.column << " " << c.text;

  const TPickedItem picked = lookup->Picked(1);
  EXPECT_EQ(picked.itemNumber, "12");
  EXPECT_EQ(picked.amount, "12.50");
  EXPECT_EQ(picked.cardNumber, "4111111111111111");
  EXPECT_EQ(picked.approvalCode, "A12");
  EXPECT_EQ(picked.merchantId, "MID-1");
  EXPECT_EQ(picked.pickedRow, "");
  EXPECT_EQ(picked.receipt, "R12");
  EXPECT_EQ(lookup->Picked(5).itemNumber, "");
}

// A call of unknown outcome is offered to void or force until the owner
// settled it (or it was reversed): with its amount, its card and no item or
// approval number, which the processor's statement gives; taking it asks first.
TEST_F(ItemNoLookupTest, CallsOfUnknownOutcomeAreOfferedUntilSettled) {
  const auto unknown = [](const std::string& day, const std::string& type, const std::string& minute,
                          const std::string& reason) {
    TQVTransactionValues v = UnknownOutcomeRow(On(day, type, minute, "000", "1575"), reason);
    v.DATE_TIME_LOCAL = "2026-" + day + " 10:" + minute + ":00";
    return v;
  };
  for (const TQVTransactionValues& v : {
           unknown("03-14", "1", "30", "no usable answer from the host (Connection timed out)"),
           unknown("03-14", "1", "31", "no usable answer from the host; reversed"),
           unknown("03-14", "4", "32", "the program ended during the host call"),
           unknown("03-14", "1", "33", "no usable answer from the host"),
           On("03-14", "6", "40", "000", "1575"),  // the owner's void of the last one
           // The statement may come days later: both reach 30 days back.
           unknown("02-20", "1", "34", "no usable answer from the host"),
       })
    Store(v);
  // The reversed and the settled ones are listed with their state, not offered.
  const struct {
    const char* kind;
    std::vector<std::string> times;
    std::vector<std::string> closed;
  } cases[] = {
      {"V", {"10:34:00", "10:30:00", "10:32:00"}, {"10:31:00", "10:33:00"}},
      {"F", {"10:34:00", "10:30:00"}, {"10:31:00", "10:33:00"}},
      {"A", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto lookup = Loaded(c.kind);
    std::vector<std::string> times;
    std::vector<std::string> closed;
    for (int r = 0; r < static_cast<int>(lookup->Rows.size()); ++r) {
      if (lookup->IsClosed(r)) closed.push_back(lookup->Rows[static_cast<size_t>(r)][pcTime]);
      if (!lookup->IsUnknownOutcomeRow(r) || lookup->IsClosed(r)) continue;
      times.push_back(lookup->Rows[static_cast<size_t>(r)][pcTime]);
      // A return's in brackets, as every return's.
      EXPECT_NE(lookup->Rows[static_cast<size_t>(r)][pcAmount].find("$15.75"), std::string::npos);
      const TPickedItem picked = lookup->Picked(r);
      EXPECT_EQ(picked.itemNumber, "");
      EXPECT_EQ(picked.approvalCode, "");
      EXPECT_EQ(picked.amount, "15.75");
      EXPECT_EQ(picked.cardNumber, kReportCard);
      EXPECT_EQ(picked.merchantId, "MID-1");
      // Named by its date and time, which the void or force made for it carries.
      EXPECT_EQ(picked.pickedRow, (times.back() == "10:34:00" ? "02/20/26 " : "03/14/26 ") + times.back());
      EXPECT_EQ(lookup->ConfirmQuestion(r), c.kind == std::string("V") ? kVoidUnknownQuestion : kForceUnknownQuestion);
    }
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(closed, c.closed);
  }
}

// A host may give one approval code again: a force marks the pre-authorisation
// it forced, the nearest one before it of its code and card, never a later one.
TEST_F(ItemNoLookupTest, AForceMarksOnlyThePreAuthorisationItForced) {
  for (const TQVTransactionValues& v : {
           ForceCard(On("03-10", "7", "10", "000"), "123456"),
           ForceCard(On("03-11", "7", "11", "000"), "123456"),
           ForceCard(On("03-12", "3", "12", "000"), "123456"),  // forces the one of the 11th
           ForceCard(On("03-13", "7", "13", "000"), "123456"),  // a new one, the code given again
       })
    Store(v);
  const auto lookup = Loaded("F");
  EXPECT_EQ(Column(*lookup, pcItem), (std::vector<std::string>{"10", "11", "13"}));
  EXPECT_EQ(Marked(*lookup), std::vector<std::string>{"11"});
}

// A call of unknown outcome shows its state. Only an open one (unknown, its
// reversal declined or due) may be taken; one reversed, settled or whose
// reversal is at the processor now is listed and refused with the reason.
class PickStatesTest : public ItemNoLookupTest {
 protected:
  // A sale of unknown outcome of 15.75 on 14 March at 11:<minute>, its
  // description's last note `note`, its REVERSALNO `reversalNo`.
  static TQVTransactionValues Unknown(const std::string& minute, const std::string& note,
                                      const std::string& reversalNo = "") {
    TQVTransactionValues v = UnknownOutcomeRow(On("03-14", "1", "1", "000", "1575"), kNoUsableAnswer, note);
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2026-03-14 11:" + minute + ":00";
    v.REVERSALNO = reversalNo;
    return v;
  }
  static void Rewrite(const std::string& minute, const std::string& note, const std::string& reversalNo) {
    TQVDatabase database;
    database.Exec("update QVTRANSACTION set DESCRIPTION = ?, REVERSALNO = ? where DATE_TIME_LOCAL = ?",
                  {WithReversalNote(std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer, note), reversalNo,
                   "2026-03-14 11:" + minute + ":00"});
  }
  static int RowAt(const TItemNoLookup& lookup, const std::string& time) {
    for (size_t r = 0; r < lookup.Rows.size(); ++r)
      if (lookup.Rows[r][pcTime] == time) return static_cast<int>(r);
    return -1;
  }
};

TEST_F(PickStatesTest, EachRowShowsItsStateAndOnlyOpenOnesAreTaken) {
  for (const TQVTransactionValues& v : {
           Unknown("01", ""),
           Unknown("02", ReversalDueNote("1", 2), ReversalNextTry(std::chrono::seconds(1773500000))),
           Unknown("03", ReversalDueNote("1"), ReversalClaim()),
           Unknown("04", ReversedNote()),
           Unknown("05", SettledNote("a force, approval 654321"), kSettledReversalNo),
           Unknown("06", ReversalDeclinedNote("051")),
       })
    Store(v);
  const struct {
    const char* time;
    const char* state;
    const char* refusal;  // a part of it; empty: taken after the question
  } cases[] = {
      {"11:01:00", "UNKNOWN", ""},
      {"11:02:00", "REVERSAL DUE", ""},
      {"11:03:00", "REVERSING", "is being reversed: its reversal is at the processor now"},
      {"11:04:00", "REVERSED", "was reversed: the processor approved its reversal, so it moved no money"},
      {"11:05:00", "SETTLED", "is settled already, by a force, approval 654321: nothing is left to force."},
      {"11:06:00", "REV DECLINED", ""},
  };
  const auto lookup = Loaded("F");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const int row = RowAt(*lookup, c.time);
    ASSERT_GE(row, 0);
    EXPECT_EQ(lookup->Rows[static_cast<size_t>(row)][pcResult], c.state);
    EXPECT_TRUE(lookup->IsUnknownOutcomeRow(row));
    EXPECT_EQ(lookup->IsClosed(row), *c.refusal != '\0');
    const std::string refusal = lookup->RefusalText(row);
    if (*c.refusal == '\0') {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(lookup->ConfirmQuestion(row), kForceUnknownQuestion);
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
      // The row named as the grid shows it.
      EXPECT_EQ(refusal.rfind(std::string("The selected transaction (03/14/26 ") + c.time + ", $15.75, card ", 0), 0u)
          << refusal;
    }
  }
}

// Between the pick and the send the runner's reversal went, or another void
// or force settled the row: the owner is told, naming the row, before anything
// is sent; a row still open asks nothing.
TEST_F(PickStatesTest, ARowThatChangedSinceThePickIsNamedBeforeTheSend) {
  Store(Unknown("01", ReversalDueNote("1")));
  const auto lookup = Loaded("F");
  const TPickedItem picked = lookup->Picked(RowAt(*lookup, "11:01:00"));
  ASSERT_EQ(picked.pickedRow, "03/14/26 11:01:00");
  const struct {
    const char* what;
    std::string note, reversalNo;
    const char* told;  // a part of the question; empty: none
  } cases[] = {
      {"still due", ReversalDueNote("1", 1), ReversalNextTry(std::chrono::seconds(1773500000)), ""},
      {"its reversal at the host", ReversalDueNote("1"), ReversalClaim(), "is being reversed"},
      {"reversed", ReversedNote(), "", "was reversed: the processor approved its reversal"},
      {"settled", SettledNote("a void, item 1234"), kSettledReversalNo, "is settled already, by a void, item 1234"},
      {"its reversal declined", ReversalDeclinedNote("051"), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rewrite("01", c.note, c.reversalNo);
    const std::string question = PickedRowChangedQuestion("F", picked, Merchants);
    if (*c.told == '\0') {
      EXPECT_EQ(question, "");
      continue;
    }
    EXPECT_EQ(question.rfind("Since you picked it, the transaction (03/14/26 11:01:00, $15.75, card ", 0), 0u)
        << question;
    EXPECT_NE(question.find(c.told), std::string::npos) << question;
    EXPECT_TRUE(question.ends_with("  Send the force anyway?")) << question;
  }
  // A void of it is not offered anyway: the owner is told it is not sent.
  Rewrite("01", ReversedNote(), "");
  const auto voids = Loaded("V");
  const TPickedItem pickedForVoid = voids->Picked(RowAt(*voids, "11:01:00"));
  const std::string told = PickedRowChangedQuestion("V", pickedForVoid, Merchants);
  EXPECT_NE(told.find("was reversed: the processor approved its reversal"), std::string::npos) << told;
  EXPECT_TRUE(told.ends_with(std::string("  ") + kPickedVoidNotSent)) << told;
  // Another card or amount typed since: not the picked row, nothing asked.
  TPickedItem typed = picked;
  typed.amount = "15.76";
  EXPECT_EQ(PickedRowChangedQuestion("F", typed, Merchants), "");
  EXPECT_EQ(PickedRowChangedQuestion("F", TPickedItem{}, Merchants), "");
}

TEST_F(ItemNoLookupTest, AmountsSortByValueAndComeBackWithoutSign) {
  const auto lookup = std::make_unique<TItemNoLookup>("V", Merchants);
  lookup->Rows = {TPickRow{"1", "", "", "", "", "", "", "", "", "$100.00"},
                  TPickRow{"2", "", "", "", "", "", "", "", "", "($5.00)"},
                  TPickRow{"3", "", "", "", "", "", "", "", "", "$12.00"}};
  lookup->SortByColumn(pcAmount, CompareGridText);
  EXPECT_EQ(Column(*lookup, pcItem), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(lookup->SearchGrid(pcAmount, "12"), 1);
  EXPECT_EQ(lookup->Picked(0).amount, "5.00");
}

}  // namespace
}  // namespace quorlen::testing
