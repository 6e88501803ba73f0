// The detail rows loaded from the database: the filters, every slot rule, the
// two options, the busy database, the cursor and the sorts.
#include "common/reports/report_detail_items.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "tests/common/reports/report_fixture.h"

namespace quorlen::testing {
namespace {

// Stores the same fifteen rows before each fixture test, loads them through TReportDetailItems and
// compares what comes out with tables of expected texts. The rows are read back in two ways: Row
// gives a record's slots, while GetColumn fills the one cursor the list owns. With no merchant
// set, a load of Day(2) gives eleven of the rows; the other four differ by merchant, processor or
// day. Expected orders and row indexes follow the order in which SetUp stores, so a row added
// there shifts them. The last test works on records and helpers alone, without a database.
class ReportDetailLoadTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // Takes the row by value, so the change is made to a copy and the altered row can be handed
    // straight to Store.
    auto with = [](TQVTransactionValues v, auto change) {
      change(v);
      return v;
    };
    Store(Row("07:59:00", "1", "5", "800"));                               // sale adjusted below
    // DATE_TIME is set to 07:30:15 while the local time stays 08:00:00, so a test can tell which
    // of the two a slot or column was filled from.
    Store(with(Row("08:00:00", "1", "1", "1000"), [](auto& v) {
      v.CHECK_CUSTOMERID = "CUST1";
      v.CHECK_STATECODE = "TX";
      v.REVERSALNO = "RV1";
      v.DATE_TIME = "2026-03-02 07:30:15";
    }));
    Store(Row("08:01:00", "4", "2", "500"));                               // approved return
    Store(Row("08:02:00", "6", "2", "500"));                               // void of that return: positive
    Store(Row("08:03:00", "6", "1", "1000"));                              // void without a return: negative
    Store(Row("08:04:00", "9", "5", "1200"));                              // approved adjustment
    // A declined adjustment of the same item, later and larger than the approved one. With
    // adjustments hidden, item 5 must read 1200 and not 1300, so the result code has to be looked
    // at.
    Store(with(Row("08:05:00", "9", "5", "1300"), [](auto& v) { v.RESULTCODE = "005"; }));
    Store(Row("08:06:00", "3", "3", "2000"));                              // force
    // BATCHAMT is 9, but the loaded row reads 1500 in both amounts, so the stored batch amount
    // must not show through for this type.
    Store(with(Row("08:07:00", "8", "3", "1500"), [](auto& v) {            // its partial reversal
      v.RESULTCODE = "006";
      v.BATCHAMT = "9";
      v.ACQUIRERREFDATA = "12e0034";
    }));
    // The expiry has lost its leading zero: 612 is padded to 0612, and its two halves are then
    // swapped to read 1206.
    Store(with(Row("08:08:00", "10", "4", "100"), [](auto& v) {
      v.ACCOUNTENTRY.clear();
      v.EXPYYMM = "612";
    }));
    // The length is given, so the account is exactly four bytes, two of them control characters.
    // The load must replace such a text by sixteen zeros and not pass it on.
    Store(with(Row("08:09:00", "11", "6", "100"), [](auto& v) { v.ACCOUNT = std::string("41\x01\x02", 4); }));
    Store(with(Row("08:10:00", "1", "8", "100"), [](auto& v) {
      v.MERCHANTID = "MID-2";
      v.BANKID = "BANK-2";
    }));
    // Same day and merchant as the first rows, yet item 9 is in no expected list: the different
    // processor alone keeps it out.
    Store(with(Row("08:11:00", "1", "9", "100"), [](auto& v) { v.QVPROCESSOR = "3"; }));
    Store(with(Row("08:12:00", "1", "10", "100"), [](auto& v) { v.MERCHANTID = "MID-X"; }));
    // Stored in batch 8 and dated the 5th, outside every date range loaded here, so only a load by
    // batch number can reach it.
    Store(with(Row("08:00:00", "1", "11", "700"), [](auto& v) {
      v.DATE_TIME_LOCAL = "2026-03-05 08:00:00";
      v.BATCHNO = "8";
    }));
    // KdrCom stores the check fields of the detail; the server's insert does not.
    const TQVEncrypt encrypt;
    // The type is needed beside the item number, because the void of this sale also carries item
    // 1. The MICR is written encrypted and must come back from the load as M123.
    TQVDatabase().Exec("update qvtransaction set check_micr = ?, check_checkno = '1001' where itemno = '1' and trantype = 1",
                       {encrypt.EncryptString("M123")});
    // A merchant no settings list has no bank id; its rows were stored with an empty one.
    TQVDatabase().Exec("update qvtransaction set bankid = '' where merchantid = 'MID-X'");
  }

  // The four texts that tell the loaded rows apart. Amounts are cents as text, so a sign or a
  // stray zero counts as a difference.
  struct Shown {
    std::string type;
    std::string item;
    std::string amount;
    std::string batchAmount;
    bool operator==(const Shown&) const = default;
    // GoogleTest finds this friend by argument lookup and uses it to print rows that differ;
    // without it a failure would show raw bytes.
    friend void PrintTo(const Shown& s, std::ostream* out) {
      *out << "{" << s.type << ", " << s.item << ", " << s.amount << ", " << s.batchAmount << "}";
    }
  };

  // GetColumn returns a reference to the list's single cursor, which the next call refills, so the
  // texts are copied into a Shown before the loop goes on.
  static std::vector<Shown> Rows(TReportDetailItems& items) {
    std::vector<Shown> rows;
    for (int i = 0; i < items.Count(); ++i) {
      const auto& c = items.GetColumn(i);
      rows.push_back({c[dcTRANTYPE], c[dcITEMNUM], c[dcAPPROVEDAMOUNT], c[dcBATCHAMOUNT]});
    }
    return rows;
  }
};

TEST_F(ReportDetailLoadTest, LoadsAsATableOfFiltersAndOptions) {
  // The approved amount carries the sign and the batch amount does not: the return reads -500
  // against 500. A void takes the opposite sign of what it voids, so the void of the return is 500
  // and the void of the sale is -1000. Types 10 and 11 load with an empty type text.
  const Shown sale5{"CC Purchase", "5", "800", "800"}, sale1{"CC Purchase", "1", "1000", "1000"},
      ret{"CC Return", "2", "-500", "500"}, voidRet{"CC Void", "2", "500", "500"},
      voidSale{"CC Void", "1", "-1000", "1000"}, adj{"CC Adjustment", "5", "1200", "1200"},
      adjDeclined{"CC Adjustment", "5", "1300", "1300"}, force{"CC Force", "3", "2000", "2000"},
      reversal{"CC Partial Reversal", "3", "1500", "1500"}, t10{"", "4", "100", "100"}, t11{"", "6", "100", "100"};
  struct Case {
    const char* name;
    std::string kind;
    std::vector<std::string> batches;
    std::string merchant;
    bool hideAdjustments;
    bool hidePartialReversals;
    std::vector<Shown> rows;
  };
  // Hiding a kind of row also moves its amount to the row it changed. Hidden adjustments give sale
  // 5 an approved amount of 1200 while its batch amount stays 800; a hidden partial reversal turns
  // both amounts of force 3 from 2000 into 1500. The kind of load is matched whatever its case,
  // and an empty batch list loads nothing, not everything.
  const Case cases[] = {
      {"date range in lower case", "date range", {}, "MID-1", false, false,
       {sale5, sale1, ret, voidRet, voidSale, adj, adjDeclined, force, reversal, t10, t11}},
      {"adjustments hidden", "Date Range", {}, "MID-1", true, false,
       {{"CC Purchase", "5", "1200", "800"}, sale1, ret, voidRet, voidSale, force, reversal, t10, t11}},
      {"partial reversals hidden", "DATE RANGE", {}, "MID-1", false, true,
       {sale5, sale1, ret, voidRet, voidSale, adj, adjDeclined, {"CC Force", "3", "1500", "1500"}, t10, t11}},
      {"one batch of another day", "Batch Number(s)", {"8"}, "MID-1", false, false,
       {{"CC Purchase", "11", "700", "700"}}},
      // A batch number is a number whatever its zeros, either way round.
      {"one batch written with its zeros", "Batch Number(s)", {"0008"}, "MID-1", false, false,
       {{"CC Purchase", "11", "700", "700"}}},
      {"one batch among texts that are not numbers", "Batch Number(s)", {"X8", " 08 ", "8.0"}, "MID-1", false,
       false, {{"CC Purchase", "11", "700", "700"}}},
      {"an empty batch list", "Batch Number(s)", {}, "MID-1", false, false, {}},
      {"another merchant", "Date Range", {}, "MID-2", false, false, {{"CC Purchase", "8", "100", "100"}}},
      {"a merchant the settings do not list", "Date Range", {}, "MID-X", false, false,
       {{"CC Purchase", "10", "100", "100"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReportDetailItems items;
    items.MerchantID = c.merchant;
    items.HideAdjustments = c.hideAdjustments;
    items.HidePartialReversals = c.hidePartialReversals;
    // The dates are passed for batch loads too but must not narrow them: batch 8 holds a row of
    // the 5th, and it is expected although the range ends on the 3rd.
    items.Load(c.kind, c.batches, Day(2), Day(3));
    EXPECT_EQ(Rows(items), c.rows);
    EXPECT_FALSE(items.LastLoadFailed());
    // An unlisted merchant leaves BankID empty, which agrees with the empty bank id SetUp wrote
    // into its row.
    if (c.merchant == "MID-X") { EXPECT_EQ(items.BankID, ""); }
  }
}

TEST_F(ReportDetailLoadTest, EverySlotRuleHolds) {
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(items.Count(), 11);
  // Index 1 is the second row stored, the sale of item 1. RowNumber counts from zero like the
  // index, and the two agree only while the list is in load order.
  const ReportRecord& sale = items.Row(1);
  EXPECT_EQ(sale.RowNumber, 1);
  EXPECT_EQ(sale.Slot(rsFileVersion), kInsertRecordVersion);
  EXPECT_EQ(sale.Slot(rsKeyed), "Swiped");
  EXPECT_EQ(sale.Slot(rsAccount), kReportCard);
  EXPECT_EQ(sale.Slot(rsExp), "1226");
  EXPECT_EQ(sale.Slot(rsVerbiage), "APPROVED");
  EXPECT_EQ(sale.Slot(rsDate), "20260302");
  // The plain date and time come from DATE_TIME, the local pair from DATE_TIME_LOCAL. Only the
  // times differ in this row, so they are what would reveal a swap.
  EXPECT_EQ(sale.Slot(rsTime), "073015");
  EXPECT_EQ(sale.Slot(rsLocalDate), "20260302");
  EXPECT_EQ(sale.Slot(rsLocalTime), "080000");
  EXPECT_EQ(sale.Slot(rsCustomerID), "CUST1");
  EXPECT_EQ(sale.Slot(rsStateCode), "TX");
  EXPECT_EQ(sale.Slot(rsMICR), "M123");
  EXPECT_EQ(sale.Slot(rsCheckCheckNo), "1001");
  EXPECT_EQ(sale.Slot(rsReversalNumber), "RV1");
  EXPECT_EQ(sale.Slot(rsXAccount), "XXXXXXXXXXXX1111");
  EXPECT_EQ(sale.Slot(rsCCType), "VISA");
  EXPECT_EQ(sale.Slot(rsMerchantID), "MID-1");
  EXPECT_EQ(sale.Slot(rsBankID), "BANK-1");
  EXPECT_EQ(sale.Slot(rsApprovedAmount2), "");
  // Type 10 with no entry and a three-digit expiry; type 11 whose account is not printable.
  EXPECT_EQ(items.Row(9).Slot(rsKeyed), "N/A");
  EXPECT_EQ(items.Row(9).Slot(rsExp), "1206");
  EXPECT_EQ(items.Row(10).Slot(rsAccount), "0000000000000000");
  // The stored rows hold no card number in clear.
  TQVDatabase database;
  database.Exec("select account, check_customerid from qvtransaction");
  while (database.Next()) EXPECT_NE(database.Column(1).AsString(), kReportCard);
}

TEST_F(ReportDetailLoadTest, TheCursorMapsItsFortyFourTextsAndIsEmptyOutsideTheRows) {
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(items.Count(), 11);
  // One step before the first row and one past the last: both must give blank texts and neither an
  // exception nor the row read before.
  for (const int index : {-1, items.Count()}) {
    const auto& empty = items.GetColumn(index);
    for (const auto& text : empty.Texts) EXPECT_EQ(text, "") << index;
  }
  const auto& c = items.GetColumn(1);
  // The reference is to the list's public Column itself, so a caller that needs two rows at once
  // has to copy the first.
  EXPECT_EQ(&c, &items.Column);
  EXPECT_EQ(c[dcXACCOUNT], "XXXXXXXXXXXX1111");
  EXPECT_EQ(c[dcCCTYPE], "VISA");
  EXPECT_EQ(c[dcDEBITACCOUNTTYPE], "");
  EXPECT_EQ(c[dcMICR], "M123");
  EXPECT_EQ(c[dcCHECK_CHECKNO], "1001");
  EXPECT_EQ(c[dcACQUIRERREFDATA], "");
  EXPECT_EQ(c[dcTIME], "073015");
  // REVERSALNUMBER, LOCALDATE and LOCALTIME are not among the 44 texts.
  for (const auto& text : c.Texts) {
    // Both values are present in this row's slots, so a column wrongly mapped to either would be
    // caught. The local date can't be checked this way, since it equals the DATE text.
    EXPECT_NE(text, "RV1");
    EXPECT_NE(text, "080000");
  }
  // The names are indexed by the same dc constants as the texts, so the two orders have to change
  // together.
  EXPECT_STREQ(TReportDetailItemsColumn::FieldNames()[dcCHECK_CHECKNO], "CHECK_CHECKNO");
}

TEST_F(ReportDetailLoadTest, ALoadWaitsForAWriterThatHoldsTheDatabase) {
  // 400 tries 5 ms apart make about 2 s, which keeps the expected failure below short. The policy
  // is a static default, so it reaches databases the load opens for itself.
  TQVDatabase::SetDefaultRetryPolicy({400, std::chrono::milliseconds(5)});
  TQVDatabase writer;
  // The exclusive transaction shuts out readers as well as writers, which is why even a plain
  // select fails once its tries run out.
  writer.Exec("BEGIN EXCLUSIVE");
  EXPECT_THROW(TQVDatabase().Exec("select count(*) from qvtransaction"), EQuorlenError);
  // The load retries for 10 s: far longer than the writer holds the database
  // however busy the machine is.
  TQVDatabase::SetDefaultRetryPolicy({2000, std::chrono::milliseconds(5)});
  // -1 means the load has not finished. Zero would not do, as it is also the count of a load that
  // found no rows.
  std::atomic<int> count{-1};
  std::thread reader([&] {
    // An exception that left the thread function would end the whole test program, so it is turned
    // into an ordinary failure here.
    try {
      TReportDetailItems items;
      items.Load("Date Range", {}, Day(2), Day(2));
      count = items.Count();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(count, -1);
  writer.Exec("COMMIT");
  // The join comes before the final check, so the count is complete, and before the locals the
  // thread refers to go away.
  reader.join();
  EXPECT_EQ(count, 11);
  // Puts the default policy back, because it outlives this test and would change how long later
  // ones wait.
  TQVDatabase::SetDefaultRetryPolicy({});
}

TEST_F(ReportDetailLoadTest, ALoadThatFailsRaisesAndIsRecorded) {
  // Removes a table the load reads, so the query itself fails. The failure must be raised and also
  // remembered, with no rows left in the list.
  TQVDatabase().Exec("drop table qvaccountentry");
  TReportDetailItems items;
  EXPECT_THROW(items.Load("Date Range", {}, Day(2), Day(2)), EQuorlenError);
  EXPECT_TRUE(items.LastLoadFailed());
  EXPECT_EQ(items.Count(), 0);
}

TEST_F(ReportDetailLoadTest, OutsideTheServerWithoutTheLocalDatabaseNorAQueryPathNothingLoads) {
  BeTheTerminal();
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n");
  TReportDetailItems items;
  // Caught by hand because the text of the message is checked too, not only the type. Reaching the
  // line after Load means nothing was raised.
  try {
    items.Load("Date Range", {}, Day(2), Day(2));
    ADD_FAILURE() << "no raise";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Report query not available in this program");
  }
  EXPECT_EQ(items.Count(), 0);
}

TEST_F(ReportDetailLoadTest, SortsAsATableOfChoices) {
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  // Item numbers repeat, so an order text shows the sequence of items but not which of two rows
  // with the same item came first.
  auto items_of = [&] {
    std::string order;
    for (int i = 0; i < items.Count(); ++i) order += std::string(items.Row(i).Slot(rsItemNum)) + " ";
    return order;
  };
  struct Case {
    int a, b, c;
    const char* order;  // item numbers
  };
  // Amounts sort as numbers; as text, 800 would come after 2000. Rows that tie on all keys fall
  // back to load order, as items 4 and 6 do at 100 each.
  const Case cases[] = {
      {6, -1, -1, "1 2 4 6 2 5 1 5 5 3 3 "},    // APPROVEDAMOUNT as numbers: -1000 -500 100 100 500 ...
      {7, 8, -1, "4 6 2 2 5 1 1 5 5 3 3 "},     // BATCHAMOUNT, then item
      {0, 8, 6, "4 6 5 5 3 3 1 5 2 1 2 "},      // TRANTYPE text, item, amount
      {20, 20, 20, "5 1 2 2 1 5 5 3 3 4 6 "},   // no key: load order
      {18, 19, 8, "5 1 2 2 1 5 5 3 3 4 6 "},
  };
  for (const Case& c : cases) {
    // The same list is sorted again for each case, so a case starts from the order the last one
    // left. The case without keys must therefore restore the load order, not merely leave the rows
    // alone.
    items.Sort(c.a, c.b, c.c);
    EXPECT_EQ(items_of(), c.order) << c.a << " " << c.b << " " << c.c;
  }
  EXPECT_EQ(TReportDetailItems::SortKeyColumn(2), rsCCType);
  EXPECT_EQ(TReportDetailItems::SortKeyColumn(19), rsLocalTime);
  // A choice outside the table, on either side, gives -1, which Sort treats as no key.
  EXPECT_EQ(TReportDetailItems::SortKeyColumn(20), -1);
  EXPECT_EQ(TReportDetailItems::SortKeyColumn(-1), -1);
  EXPECT_EQ(CompareNumericText("-5", "3"), -1);
  // A text that is no number counts as zero, so it ties with 0.
  EXPECT_EQ(CompareNumericText("x", "0"), 0);
  EXPECT_EQ(CompareNumericText("12", "9"), 1);
}

// Sort keys must belong to the list being sorted. If they were shared, one thread's keys would
// order the other thread's rows.
TEST_F(ReportDetailLoadTest, TwoListsSortedOnTwoThreadsEachKeepTheirOwnKeys) {
  TReportDetailItems byAmount;
  TReportDetailItems byType;
  byAmount.Load("Date Range", {}, Day(2), Day(2));
  byType.Load("Date Range", {}, Day(2), Day(2));
  auto order = [](const TReportDetailItems& items) {
    std::string text;
    // RowNumber travels with its row and is unique, so this text tells apart rows that share an
    // item number.
    for (int i = 0; i < items.Count(); ++i) text += std::to_string(items.Row(i).RowNumber) + " ";
    return text;
  };
  byAmount.Sort(6, -1, -1);
  const std::string amountOrder = order(byAmount);
  byType.Sort(0, 8, 6);
  const std::string typeOrder = order(byType);
  // If both orders were the same, a mix-up of keys could not be seen.
  ASSERT_NE(amountOrder, typeOrder);
  std::atomic<bool> mixed{false};
  auto sorter = [&](TReportDetailItems& items, int a, int b, int c, const std::string& expected) {
    for (int i = 0; i < 300; ++i) {
      // Goes back to load order first, so each round has to move rows again and does not find them
      // already sorted.
      items.Sort(20, 20, 20);
      items.Sort(a, b, c);
      if (order(items) != expected) mixed = true;
    }
  };
  // std::thread copies its arguments, so std::ref is needed for the thread to work on the list
  // itself.
  std::thread one(sorter, std::ref(byAmount), 6, -1, -1, amountOrder);
  std::thread two(sorter, std::ref(byType), 0, 8, 6, typeOrder);
  one.join();
  two.join();
  EXPECT_FALSE(mixed);
}

TEST(ReportDetailItemsTest, RowTextsAndHelpers) {
  ReportRecord row;
  ReportRecord::TTexts texts;
  // The texts count from 0 and the slots from 1, so texts[1] is slot 2, the type, and texts[13] is
  // slot 14, the approved amount.
  texts[1] = "CC Purchase";
  texts[13] = "1250";
  row.Assign(texts);
  EXPECT_EQ(row.Slot(rsTranType), "CC Purchase");
  // The new text is longer than the 1250 it replaces, so the texts around it have to survive the
  // shift.
  row.SetSlot(rsApprovedAmount, "-99999");
  row.SetSlot(rsAccount, "4111");
  EXPECT_EQ(row.Slot(rsApprovedAmount), "-99999");
  EXPECT_EQ(row.Slot(rsAccount), "4111");
  EXPECT_EQ(row.Slot(rsTranType), "CC Purchase");
  EXPECT_EQ(row.Slot(50), "");
  // Slot 50 is the last one and may be empty; 51 is a caller's error and raises.
  EXPECT_THROW(row.Slot(51), std::out_of_range);
  // A row whose texts pass 64 kB keeps them whole.
  const std::string big(70000, 'x');
  row.SetSlot(rsVerbiage, big);
  row.SetSlot(rsMarketData, "M");
  EXPECT_EQ(row.Slot(rsVerbiage), big);
  EXPECT_EQ(row.Slot(rsMarketData), "M");
  EXPECT_EQ(row.Slot(rsApprovedAmount), "-99999");

  // Each width of the slot table, at its edges: every slot read back whole,
  // moved rows included.
  for (const size_t total : {size_t{0}, size_t{255}, size_t{256}, size_t{65535}, size_t{65536}}) {
    // 255 and 65535 are the largest lengths that one and two bytes can hold, and 256 and 65536 the
    // first that need more. Half the length goes in the first slot and the rest in the last: 255
    // splits into 127 and 128.
    ReportRecord::TTexts edge;
    edge[0] = std::string(total / 2, 'a');
    edge[24] = "";
    edge[49] = std::string(total - total / 2, 'z');
    ReportRecord made;
    made.Assign(edge);
    std::vector<ReportRecord> moved;
    moved.push_back(std::move(made));
    moved.emplace_back();
    // The texts now live in moved[2]; moved[0] has been moved from and is not read again. moved[1]
    // was never filled and must read empty throughout.
    moved.push_back(std::move(moved[0]));
    for (int slot = 1; slot <= ReportRecord::kSlotCount; ++slot) {
      EXPECT_EQ(moved[2].Slot(slot), edge[static_cast<size_t>(slot - 1)]) << total << " slot " << slot;
      EXPECT_EQ(moved[1].Slot(slot), "") << slot;
    }
    // Slot 25 was empty between two filled ones, so one more byte moves the last text along. At
    // 255 and 65535 it also pushes the total over the edge of its width.
    moved[2].SetSlot(25, "m");
    EXPECT_EQ(moved[2].Slot(25), "m");
    EXPECT_EQ(moved[2].Slot(50), edge[49]) << total;
  }

  struct Exponent {
    const char* text;
    bool zero;
  };
  // The first lower-case e decides, and two zeros must follow it. 1e01e00 fails because its first
  // e is followed by 01, and 1e0 because it has only one zero; digits before the e are not needed.
  for (const Exponent& e : {Exponent{"12e0034", true}, Exponent{"e00", true}, Exponent{"1e01e00", false},
                            Exponent{"E00", false}, Exponent{"", false}, Exponent{"1e0", false}}) {
    EXPECT_EQ(TReportDetailItems::HasZeroExponent(e.text), e.zero) << e.text;
  }
  EXPECT_EQ(TReportDetailItems::JoinLines({"1", "2", "3"}), "1,2,3");
  EXPECT_EQ(TReportDetailItems::JoinLines({}), "");
  EXPECT_EQ(TReportDetailItems::TranTypeName("12"), "CC Pre-Auth Completion");
  EXPECT_EQ(TReportDetailItems::TranTypeName("302"), "Balance Tran");
  // A type without a name gives an empty text, not an error.
  EXPECT_EQ(TReportDetailItems::TranTypeName("104"), "");
}

}  // namespace
}  // namespace quorlen::testing
