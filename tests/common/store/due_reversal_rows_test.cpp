// The rows that may owe a reversal whose try has come: chosen by processor
// and time of next try from an index of these rows alone, the mark of the
// next try read back only when it is whole.
#include "common/store/due_reversal_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using std::chrono::seconds;

TEST(ReversalNextTry, ReadsBackOnlyAWholeMark) {
  EXPECT_EQ(ReversalNextTry(seconds(1765812345)), "next@1765812345");
  EXPECT_EQ(ReversalNextTry(seconds(42)), "next@0000000042");
  EXPECT_EQ(ReversalNextTry(seconds(-5)), "next@0000000000");
  EXPECT_EQ(ReadReversalNextTry("next@1765812345"), seconds(1765812345));
  EXPECT_EQ(ReadReversalNextTry("next@0000000000"), seconds(0));
  const std::string hostile[] = {
      "",
      "next@",
      "next@176581234",                            // cut
      "next@17658123456",                          // oversize
      "next@17658x2345",                           // not a digit
      std::string("next@176581234\0", 15),         // NUL
      std::string("next\0@176581234", 15),
      "NEXT@1765812345",
      " next@1765812345",
      "next 1765812345",
      "4242@1765812345",                           // a claim
      "TimeOutReversal",
      "1",
  };
  for (const std::string& text : hostile) EXPECT_FALSE(ReadReversalNextTry(text).has_value()) << text;
}

class DueReversalRowsTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::TempRootTest::SetUp();
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
  }

  static std::int64_t Store(int processor, const std::string& result, const std::string& note,
                            const TQVParam& reversalNo, int cents) {
    TQVTransactionValues v;
    v.QVPROCESSOR = std::to_string(processor);
    v.TRANTYPE = "1";
    v.AMT = std::to_string(cents);
    v.RESULTCODE = result;
    if (result == kOutcomeUnknownCode) v = UnknownOutcomeRow(v, kNoUsableAnswer, note);
    TQVDatabase database;
    EXPECT_TRUE(database.InsertTransaction(v));
    database.Exec("select max(QVID) from QVTRANSACTION");
    const std::int64_t id = database.Next() ? database.Column(1).AsInteger() : 0;
    database.Exec("update QVTRANSACTION set REVERSALNO = ? where QVID = ?", {reversalNo, id});
    return id;
  }
};

TEST_F(DueReversalRowsTest, ADatabaseNotMadeYetOwesNothing) {
  TQVDatabase database;
  database.Open(TQVDatabase::GetDatabasePath());
  EXPECT_FALSE(PrepareDueReversalRows(database));
}

// Each row as stored, and whether a pass at `now` finds it.
TEST_F(DueReversalRowsTest, ChoosesByProcessorAndNextTry) {
  TQVDatabase().VerifyAndUpgrade();
  const seconds now(1765812345);
  const seconds furthest(600);
  const std::string due = "reversal due";
  struct TCase {
    const char* name;
    int processor;
    std::string result;
    std::string note;
    TQVParam reversalNo;
    bool found;
  };
  const TCase cases[] = {
      {"never tried, NULL", 1, kOutcomeUnknownCode, due, TQVParam::Null(), true},
      {"never tried, empty", 1, kOutcomeUnknownCode, due, "", true},
      {"a type", 1, kOutcomeUnknownCode, "reversal of type 2 due", "2", true},
      {"EFSNet's time-out reversal", 1, kOutcomeUnknownCode, "time-out reversal due", "TimeOutReversal", true},
      {"a claim", 1, kOutcomeUnknownCode, due, "4242@1765812000", true},
      {"its try came", 1, kOutcomeUnknownCode, due + " (tried 1)", ReversalNextTry(now - seconds(5)), true},
      {"its try comes now", 1, kOutcomeUnknownCode, due + " (tried 1)", ReversalNextTry(now), true},
      {"its try to come", 1, kOutcomeUnknownCode, due + " (tried 1)", ReversalNextTry(now + seconds(1)), false},
      {"at the longest pause", 1, kOutcomeUnknownCode, due + " (tried 9)", ReversalNextTry(now + furthest), false},
      {"a clock set back", 1, kOutcomeUnknownCode, due + " (tried 9)",
       ReversalNextTry(now + furthest + seconds(1)), true},
      {"an earlier version's", 1, kOutcomeUnknownCode, "reversal sent", "", true},
      {"reversed", 1, kOutcomeUnknownCode, "reversed", "", false},
      {"owes none", 1, kOutcomeUnknownCode, "", "", false},
      {"answered", 1, "000", "", "", false},
      {"another processor's", 2, kOutcomeUnknownCode, due, "", false},
  };
  std::vector<std::int64_t> ids;
  int cents = 100;
  for (const TCase& c : cases) ids.push_back(Store(c.processor, c.result, c.note, c.reversalNo, ++cents));
  // The rows never tried go first (by their marks, then as stored), then
  // those tried, in the order of their next try.
  const std::vector<std::int64_t> expected = {ids[0], ids[1], ids[10], ids[2], ids[4],
                                              ids[3], ids[5], ids[6], ids[9]};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(std::find(expected.begin(), expected.end(), ids[i]) != expected.end(), cases[i].found)
        << cases[i].name;
  }
  TQVDatabase database;
  ASSERT_TRUE(PrepareDueReversalRows(database));
  EXPECT_EQ(DueReversalRowIds(database, 1, now, furthest, false, 100), expected);
  // A limit takes the first in that order.
  EXPECT_EQ(DueReversalRowIds(database, 1, now, furthest, false, 2),
            (std::vector<std::int64_t>{expected[0], expected[1]}));

  // Whatever the next try: every row of the index, those not tried first.
  const std::vector<std::int64_t> all = DueReversalRowIds(database, 1, now, furthest, true, 100);
  ASSERT_EQ(all.size(), 11u);
  EXPECT_EQ(all.front(), expected[0]);
  EXPECT_EQ(all.back(), expected.back());  // the clock set back's mark sorts last
}

// A database another writer holds: the index waits for the next time, and
// the search finds the rows without it.
TEST_F(DueReversalRowsTest, AnIndexThatCannotBeMadeNowLeavesTheSearchWorking) {
  TQVDatabase().VerifyAndUpgrade();
  const std::int64_t id = Store(1, kOutcomeUnknownCode, "reversal due", "", 100);
  TQVDatabase holder;
  holder.Exec("begin immediate");
  TQVDatabase database;
  database.SetRetryPolicy({2, std::chrono::milliseconds(10)});
  EXPECT_TRUE(PrepareDueReversalRows(database));
  EXPECT_EQ(DueReversalRowIds(database, 1, seconds(1765812345), seconds(600), false, 10),
            std::vector<std::int64_t>{id});
  const auto indexes = [&] {
    database.Exec("select count(*) from sqlite_master where name = 'QVTRANSACTION_REVERSALS_OWED'");
    return database.Next() ? database.Column(1).AsString() : "";
  };
  EXPECT_EQ(indexes(), "0");
  holder.Exec("rollback");
  EXPECT_TRUE(PrepareDueReversalRows(database));
  EXPECT_EQ(indexes(), "1");
}

// The index is made once, on a database of an earlier version too, and the
// search uses it.
TEST_F(DueReversalRowsTest, TheSearchUsesTheIndexOfTheRowsThatMayOweAReversal) {
  TQVDatabase().VerifyAndUpgrade();
  TQVDatabase database;
  ASSERT_TRUE(PrepareDueReversalRows(database));
  ASSERT_TRUE(PrepareDueReversalRows(database));
  const auto count = [&](const char* name) {
    database.Exec(std::string("select count(*) from sqlite_master where type = 'index' and name = '") + name + "'");
    return database.Next() ? database.Column(1).AsString() : "";
  };
  EXPECT_EQ(count("QVTRANSACTION_REVERSALS_OWED"), "1");
  // The index of an earlier version, which held the declined rows too, is gone.
  EXPECT_EQ(count("QVTRANSACTION_REVERSALS_DUE"), "0");
  database.Exec(std::string("explain query plan select QVID from QVTRANSACTION where QVPROCESSOR = 1 and ") +
                "RESULTCODE = '" + kOutcomeUnknownCode + "' and DESCRIPTION like '%reversal%' and DESCRIPTION not "
                "like '%reversal declined (%' and DESCRIPTION not glob '*reversal not approved ([0-9]*' and "
                "REVERSALNO < 'next@'");
  std::string plan;
  while (database.Next()) plan += database.FieldByName("detail").AsString() + "\n";
  EXPECT_NE(plan.find("QVTRANSACTION_REVERSALS_OWED"), std::string::npos) << plan;
}

}  // namespace
}  // namespace quorlen
