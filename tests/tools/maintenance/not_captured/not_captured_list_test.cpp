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
  const TNotCapturedRow sale{"5", "", "CC Purchase", "4111111111111111", "1226", "1234", "AB1", "0NC", "R1", "C"};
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
  const TNotCapturedRow other{"1", "", "CC Purchase", "5500000000000004", "1226", "99", "X", "000", "R0", "C"};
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

}  // namespace
}  // namespace quorlen::testing
