// The purge of old card numbers against a database seeded through the one
// insert of the system, under a key held by the real key service.
#include "common/store/card_number_purge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/purge_rows.h"
#include "tests/support/running_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::PurgeRow;

// The replacement of each purged type, written out here rather than taken
// from the code under test.
const std::map<std::string, std::string> kReplaced = {
    {"MAS", "5000000000000000"}, {"VIS", "4000000000000000"}, {"AMX", "3400000000000000"},
    {"DIN", "3000000000000000"}, {"JCB", "3528000000000000"},
};

// Each test starts from the same rows: seeded_ keeps the plain values that were stored, and
// Purged() derives from it what the table must hold after a purge. ExpectRows then compares the
// table with either one.
class CardNumberPurgeTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    // 60 days before 13 December is 14 October.
    testing::FixClock(2026, 12, 13, 15, 30);
    // The two dates are the last day the purge reaches and the first day it keeps, so both sides
    // of the boundary are present.
    seeded_ = testing::RowsAroundCutOff("2026-10-13", "2026-10-14");
    testing::StoreRows(seeded_);
  }
  // The default retry policy is static and outlives the fixture, so the short one set by the lock
  // test has to be put back here, which happens even when a test stops early.
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy({});
    TempRootTest::TearDown();
  }

  // The rows as a purge at the 14 October cut-off leaves them.
  std::vector<PurgeRow> Purged() const {
    // Only Account is changed in the copy, so CheckAccount and the other fields must come back
    // exactly as seeded.
    std::vector<PurgeRow> rows = seeded_;
    for (PurgeRow& row : rows) {
      const auto replaced = kReplaced.find(row.AccountType);
      // Comparing as text works because the timestamps are fixed width with the year first:
      // "2026-10-13 23:59:59" sorts before the cut-off, while a row at exactly midnight on the
      // 14th is kept.
      if (replaced != kReplaced.end() && row.Stored < "2026-10-14 00:00:00") row.Account = replaced->second;
    }
    return rows;
  }
  static void ExpectRows(const std::vector<PurgeRow>& actual, const std::vector<PurgeRow>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      SCOPED_TRACE(expected[i].AccountType + " " + expected[i].Stored);
      EXPECT_EQ(actual[i].AccountType, expected[i].AccountType);
      EXPECT_EQ(actual[i].Stored, expected[i].Stored);
      EXPECT_EQ(actual[i].Account, expected[i].Account);
      EXPECT_EQ(actual[i].CheckAccount, expected[i].CheckAccount);
      // Stored encrypted, never as the plain number.
      EXPECT_NE(actual[i].Encrypted, actual[i].Account);
    }
  }

  const testing::RunningKeyService keyService_;
  std::vector<PurgeRow> seeded_;
};

TEST_F(CardNumberPurgeTest, OldCreditCardRowsGetTheirTypesReplacementAndNothingElseChanges) {
  // Shows that the seed reads back unchanged, so a later difference can only come from the purge.
  ExpectRows(testing::ReadRows(), seeded_);
  EXPECT_EQ(PurgeNumbers(60), 5);
  ExpectRows(testing::ReadRows(), Purged());
}

TEST_F(CardNumberPurgeTest, ASecondPurgeRewritesTheSameRowsWithFreshlyEncryptedNumbers) {
  ASSERT_EQ(PurgeNumbers(60), 5);
  const std::vector<PurgeRow> first = testing::ReadRows();
  // Rows already replaced still match by type and age, so the count is 5 again and not 0.
  EXPECT_EQ(PurgeNumbers(60), 5);
  const std::vector<PurgeRow> second = testing::ReadRows();
  ExpectRows(second, Purged());
  for (size_t i = 0; i < first.size(); ++i) {
    // Rows are paired by position, and a row counts as purged when its number differs from the
    // seeded one.
    const bool purged = first[i].Account != seeded_[i].Account;
    // This checks both directions: a purged row must have new encrypted text, and a kept row must
    // still have the very same text.
    EXPECT_EQ(first[i].Encrypted != second[i].Encrypted, purged) << seeded_[i].AccountType << " " << seeded_[i].Stored;
  }
  // A longer history kept reaches no row.
  EXPECT_EQ(PurgeNumbers(70), 0);
}

TEST_F(CardNumberPurgeTest, ALockHeldPastTheRetriesFailsAndChangesNoRow) {
  // PurgeNumbers takes no database or policy, so the short waits are set through the default.
  TQVDatabase::SetDefaultRetryPolicy({3, std::chrono::milliseconds(2)});
  TQVDatabase holder;
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without a row having to be written.
  holder.Exec("BEGIN IMMEDIATE");
  try {
    PurgeNumbers(60);
    ADD_FAILURE() << "the purge ran under another writer's lock";
  } catch (const EQuorlenError& e) {
    EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
  }
  holder.Rollback();
  ExpectRows(testing::ReadRows(), seeded_);
}

TEST(PurgeCutOff, MidnightOfTheDayTheCountReachesBack) {
  struct Case {
    LocalDateTime now;
    int days;
    const char* cutOff;
  };
  // The count crosses month ends: from 13 December, 13 days reach 30 November, 30 more 31 October
  // and 17 more 14 October. The time of day is dropped, zero gives today's midnight and -1
  // tomorrow's.
  const Case cases[] = {
      {{2026, 12, 13, 15, 30, 0}, 60, "2026-10-14 00:00:00"},
      {{2026, 12, 13, 0, 0, 0}, 60, "2026-10-14 00:00:00"},
      {{2026, 12, 13, 23, 59, 59}, 60, "2026-10-14 00:00:00"},
      {{2028, 3, 1, 8, 0, 0}, 1, "2028-02-29 00:00:00"},
      {{2027, 1, 1, 8, 0, 0}, 1, "2026-12-31 00:00:00"},
      {{2026, 4, 1, 8, 0, 0}, 60, "2026-01-31 00:00:00"},
      {{2026, 12, 13, 8, 0, 0}, 0, "2026-12-13 00:00:00"},
      {{2026, 12, 13, 8, 0, 0}, -1, "2026-12-14 00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(PurgeCutOff(c.days, c.now), c.cutOff) << c.days;
}

}  // namespace
}  // namespace quorlen
