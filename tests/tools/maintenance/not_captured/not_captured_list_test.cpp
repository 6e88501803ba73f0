// The tool's reading of the shared detail list, and its test of the "0NC"
// rows already forced.
#include "tools/maintenance/not_captured/not_captured_list.h"

#include <gtest/gtest.h>

#include "common/crypto/qv_encrypt.h"
#include "tests/tools/maintenance/not_captured/not_captured_fixture.h"

namespace quorlen::testing {
namespace {

using NotCapturedListTest = NotCapturedTest;

TEST_F(NotCapturedListTest, AVoidIsPositiveOnlyAfterAReturnOfAP) {
  auto with = [](TQVTransactionValues v, const char* verbiage) {
    v.DESCRIPTION = verbiage;
    return v;
  };
  Store(with(Row("08:00:00", "4", "2", "500"), "APPROVED"));
  Store(Row("08:01:00", "6", "2", "500"));
  Store(with(Row("08:02:00", "4", "3", "700"), "AP"));
  Store(Row("08:03:00", "6", "3", "700"));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].tranType, "CC Void");
  EXPECT_EQ(rows[1].amount, "-500");
  EXPECT_EQ(rows[3].tranType, "CC Void");
  EXPECT_EQ(rows[3].amount, "700");
}

TEST_F(NotCapturedListTest, AnAccountUnderAForeignKeyMakesTheLoadRaise) {
  Store(Row("08:00:00", "1", "1", "500"));
  TQVEncrypt foreign;
  foreign.SetPassphrase("a key of another installation");
  TQVDatabase().Exec("update qvtransaction set account = ?", {foreign.EncryptString(kReportCard)});
  EXPECT_THROW(Rows(), std::exception);
}

TEST_F(NotCapturedListTest, HoldsOnlyTheFirstMerchantsFirstProcessorCardRowsInLocalOrder) {
  auto with = [](TQVTransactionValues v, auto change) {
    change(v);
    return v;
  };
  Store(with(Row("08:00:00", "1", "20", "100"), [](auto& v) { v.QVPROCESSOR = "2"; }));
  Store(with(Row("08:00:00", "1", "21", "100"), [](auto& v) { v.QVPROCESSOR = "3"; }));
  Store(Row("08:00:00", "300", "22", "100"));
  Store(with(Row("08:00:00", "1", "23", "100"), [](auto& v) {
    v.MERCHANTID = "MID-2";
    v.BANKID = "BANK-2";
  }));
  Store(NotCaptured("09:00:00", "9", "100"));
  Store(NotCaptured("09:00:00", "10", "100"));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].receipt, "R10");
  EXPECT_EQ(rows[1].receipt, "R9");
  EXPECT_EQ(rows[0].account, kReportCard);
  EXPECT_EQ(rows[0].expiry, "1226");
  EXPECT_EQ(rows[0].actionCode, "0NC");
  EXPECT_FALSE(rows[0].qvid.empty());
  EXPECT_EQ(rows[0].forcedMark, "");
}

// A "0NC" sale at position 1 and what lies around it.
TEST(AlreadyForcedTest, FindsTheForcesOfARow) {
  const TNotCapturedRow sale{"5", "", "CC Purchase", "4111111111111111", "1226", "1234", "AB1", "0NC", "R1", "C",
                             "MID-1"};
  auto force = [&](const char* type, const char* approval, const char* amount = "1234") {
    TNotCapturedRow f = sale;
    f.tranType = type;
    f.approvalCode = approval;
    f.amount = amount;
    f.actionCode = "000";
    return f;
  };
  auto marked = [&](const char* mark) {
    TNotCapturedRow r = sale;
    r.forcedMark = mark;
    return r;
  };
  const TNotCapturedRow other{"1", "", "CC Purchase", "5500000000000004", "1226", "99", "X", "000", "R0", "C",
                              "MID-1"};
  struct Case {
    const char* name;
    std::vector<TNotCapturedRow> rows;  // the sale is row 1
    bool counted;
  };
  const Case cases[] = {
      {"a later CC Force with 000 and the same four values", {other, sale, force("CC Force", "AB1")}, false},
      {"the same with another approval code", {other, sale, force("CC Force", "ZZ9")}, true},
      {"a matching force before the row", {force("CC Force", "AB1"), sale, other}, true},
      {"a later CC Force Override", {other, sale, force("CC Force Override", "AB1")}, true},
      {"a declined later force", {other, sale, [&] {
          auto f = force("CC Force", "AB1");
          f.actionCode = "005";
          return f;
        }()}, true},
      {"marked 1", {other, marked("1"), other}, false},
      {"marked 2", {other, marked("2"), other}, false},
      {"a later completion for another amount", {other, sale, force("CC Pre-Auth Completion", "AB1", "999")}, false},
      {"a later completion override", {other, sale, force("CC Pre-Auth Completion Override", "AB1")}, false},
      {"a later completion of another approval code", {other, sale, force("CC Pre-Auth Completion", "Q")}, true},
      {"nothing after it", {other, sale}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NeedsForce(c.rows, 1), c.counted);
    EXPECT_EQ(CountToForce(c.rows), c.counted ? 1 : 0);
  }
}

// A sale whose Force by the tool has an unknown outcome (mark 1) and what was
// stored around it: whether a Force approved since counts as its Force (it is
// then named no more), told by merchant, card and amount, whatever approval
// code the host gave it, and never when it may be another sale's.
TEST(ForcedSinceUnknownTest, AnApprovedForceSinceOfTheSameMerchantCardAndAmountIsTheSalesAndNoOtherSales) {
  const TNotCapturedRow sale{"5", "1", "CC Purchase", "4111111111111111", "1226", "1250", "PA0501", "0NC", "R1", "C",
                             "MID-1"};
  auto with = [](TNotCapturedRow r, auto change) {
    change(r);
    return r;
  };
  // An approved Force of the sale as the host stored it: a code of its own.
  const TNotCapturedRow force = with(sale, [](auto& r) {
    r.forcedMark.clear();
    r.tranType = "CC Force";
    r.actionCode = "000";
    r.approvalCode = "100006";
  });
  auto forceWith = [&](auto change) { return with(force, change); };
  // Another "0NC" sale of the same card and amount.
  auto otherSale = [&](const char* mark, const char* approval) {
    return with(sale, [&](auto& r) {
      r.forcedMark = mark;
      r.approvalCode = approval;
    });
  };
  const TNotCapturedRow unrelated{"1", "", "CC Purchase", "5500000000000004", "1226", "99", "X", "000", "R0", "C",
                                  "MID-1"};
  struct Case {
    const char* name;
    std::vector<TNotCapturedRow> rows;
    std::size_t at;  // the sale whose Force nobody knew
    bool named;      // still named: no Force since is its own
  };
  const Case cases[] = {
      {"an approved Force since, of the same merchant, card and amount", {unrelated, sale, force}, 1, false},
      {"the same, the tool's Force of unknown outcome between them",
       {sale, with(force, [](auto& r) { r.actionCode = "UNK"; r.approvalCode.clear(); }), force}, 0, false},
      {"the tool's own Force answered late, with the sale's approval code",
       {sale, forceWith([](auto& r) { r.approvalCode = "PA0501"; })}, 0, false},
      {"the Force of another amount", {sale, forceWith([](auto& r) { r.amount = "1251"; })}, 0, true},
      {"the Force of another card", {sale, forceWith([](auto& r) { r.account = "4012888888881881"; })}, 0, true},
      {"the Force of another merchant", {sale, forceWith([](auto& r) { r.merchant = "MID-2"; })}, 0, true},
      {"a Force stored before the sale", {force, sale}, 1, true},
      {"a declined Force", {sale, forceWith([](auto& r) { r.actionCode = "051"; })}, 0, true},
      {"a Force of unknown outcome", {sale, forceWith([](auto& r) { r.actionCode = "UNK"; })}, 0, true},
      {"a CC Force Override", {sale, forceWith([](auto& r) { r.tranType = "CC Force Override"; })}, 0, true},
      {"a completion of the amount", {sale, forceWith([](auto& r) { r.tranType = "CC Pre-Auth Completion"; })}, 0,
       true},
      {"the Force another sale's approval code names", {sale, otherSale("", "100006"), force}, 0, true},
      {"a sale the tool forced since, whose Force came back with a code of its own",
       {sale, otherSale("2", "PA0502"), force}, 0, true},
      {"the same, and the owner's Force after it", {sale, otherSale("2", "PA0502"), force, force}, 0, false},
      {"a sale not forced yet between the sale and the Force", {sale, otherSale("", "PA0502"), force}, 0, true},
      {"a second sale of unknown Force before the one Force: the first takes it",
       {sale, otherSale("1", "PA0502"), force}, 1, true},
      {"the same, and a Force for each", {sale, otherSale("1", "PA0502"), force, force}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ForcedSinceUnknown(c.rows).at(c.at), !c.named);
    EXPECT_EQ(AwaitsCheck(c.rows, c.at), c.named);
    EXPECT_FALSE(NeedsForce(c.rows, c.at)) << "a Force of unknown outcome is never sent again";
  }
  // The first version's test is the same as before for a sale the tool never
  // forced: a Force with another approval code does not count for it.
  const std::vector<TNotCapturedRow> neverForced = {otherSale("", "PA0501"), force};
  EXPECT_TRUE(NeedsForce(neverForced, 0));
  EXPECT_FALSE(ForcedSinceUnknown(neverForced).at(0));
}

}  // namespace
}  // namespace quorlen::testing
