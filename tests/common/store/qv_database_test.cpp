/*
 * Exercises the SQLite connection wrapper on a real database file in a temporary folder: stored
 * results with a movable cursor, streamed rows, bound parameters, error texts and codes, retries
 * on a busy lock, and write transactions. Fixture tests start from a table T with two rows, so
 * later counts are those two plus what the test adds. Exec replaces the stored result, and the
 * reading calls work on the latest one, so a result must be read before the next Exec. Lock tests
 * use a second connection on its own thread, which signals when it holds the write lock; the test
 * writes after that signal.
 */
#include "common/store/qv_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/base/qv_exception.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Row 2 holds a NULL name and the text '05', so tests can see how NULL reads and how a text with a
// leading zero turns into the integer 5.
class DatabaseTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // Opening a database can create the file but not its parent folder, so the folder has to come
    // first.
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    path_ = root_.File("History/tran.qdb");
    db_ = std::make_unique<TQVDatabase>(path_);
    db_->Exec("create table T (ID integer, NAME varchar(20), RESULTCODE varchar(5))");
    db_->Exec("insert into T values (1, 'one', '000'); insert into T values (2, NULL, '05')");
  }

  std::string path_;
  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(DatabaseTest, RowsAreWalkedOnceAndColumnsReadByNumberOrName) {
  // The query writes resultcode in lower case, yet the name is reported as RESULTCODE, and the
  // lookups by name below succeed in other spellings too.
  db_->Exec("select ID, NAME, resultcode from T order by ID");
  EXPECT_EQ(db_->RecordCount(), 2);
  EXPECT_EQ(db_->ColumnNames(), (std::vector<std::string>{"ID", "NAME", "RESULTCODE"}));
  // Exec leaves the cursor before the first row, so one Next is needed before a column can be
  // read.
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->Column(1).AsInteger(), 1);
  EXPECT_EQ(db_->FieldByName("resultcode").AsString(), "000");
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->FieldByName("Name").AsString(), "");  // NULL reads as empty
  EXPECT_EQ(db_->Column(3).AsInteger(), 5);
  // Asked twice because the end must be final: a further Next must not wrap round to the first
  // row.
  EXPECT_FALSE(db_->Next());
  EXPECT_FALSE(db_->Next());
}

TEST_F(DatabaseTest, EmptyResultAndEmptyAggregate) {
  db_->Exec("select ID from T where ID > 5");
  EXPECT_EQ(db_->RecordCount(), 0);
  // A result without rows gives no column names either, so a caller cannot learn the shape of an
  // empty result from them.
  EXPECT_TRUE(db_->ColumnNames().empty());
  EXPECT_FALSE(db_->Next());
  EXPECT_FALSE(db_->Next());

  // An aggregate without a group gives one row even when nothing matches. Its max is NULL, which
  // reads as empty text and as 0.
  db_->Exec("select max(ID) from T where ID > 5");
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->Column(1).AsString(), "");
  EXPECT_EQ(db_->Column(1).AsInteger(), 0);
}

TEST_F(DatabaseTest, CursorMovesBothWaysAndToAGivenRow) {
  db_->Exec("insert into T values (3, 'three', '000')");
  db_->Exec("select ID from T order by ID");
  auto current = [&] { return db_->Column(1).AsInteger(); };
  ASSERT_TRUE(db_->Last());
  EXPECT_EQ(current(), 3);
  ASSERT_TRUE(db_->Prior());
  EXPECT_EQ(current(), 2);
  ASSERT_TRUE(db_->First());
  EXPECT_EQ(current(), 1);
  // Before the first row there is none, and Next does not start over.
  EXPECT_FALSE(db_->Prior());
  EXPECT_FALSE(db_->Next());
  // Off the rows, reading a column raises instead of handing back the last value seen.
  EXPECT_THROW(current(), EQuorlenError);
  // Rows count from 0 while columns count from 1, so MoveTo(1) lands on the row with ID 2.
  ASSERT_TRUE(db_->MoveTo(1));
  EXPECT_EQ(current(), 2);
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(current(), 3);
  // With three rows the valid indexes are 0 to 2, and these are the nearest misses. The cursor
  // stands on the last row before the first bad move, where Prior would succeed; that it fails
  // afterwards shows that a refused move also gives up the old position.
  for (int row : {-1, 3}) {
    try {
      db_->MoveTo(row);
      FAIL() << row;
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), "Invalid Row");
    }
    EXPECT_FALSE(db_->Next()) << row;
    EXPECT_FALSE(db_->Prior()) << row;
  }
}

TEST_F(DatabaseTest, StatementWithoutRowsHasNoRowToMoveTo) {
  // The order matters: BEGIN opens the transaction that COMMIT closes, and a COMMIT on its own
  // would be an SQLite error.
  for (const char* sql : {"BEGIN", "update T set NAME = 'x' where ID = 1", "COMMIT"}) {
    db_->Exec(sql);
    EXPECT_EQ(db_->RecordCount(), 0) << sql;
    EXPECT_FALSE(db_->First()) << sql;
    EXPECT_FALSE(db_->Last()) << sql;
    EXPECT_FALSE(db_->Next()) << sql;
    EXPECT_THROW(db_->MoveTo(0), EQuorlenError) << sql;
  }
  EXPECT_THROW(db_->Exec("insert into T values (1, 'one')"), EQuorlenError);
  EXPECT_EQ(db_->GetErrorCode(), 1);  // SQLITE_ERROR
}

TEST_F(DatabaseTest, BadColumnsRaiseTheirTexts) {
  db_->Exec("select ID, NAME from T");
  ASSERT_TRUE(db_->Next());
  try {
    // Columns count from 1, so 0 and 3 lie just outside this two-column result.
    db_->Column(0);
    FAIL();
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Invalid Column - 0");
  }
  try {
    db_->Column(3);
    FAIL();
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Invalid Column - 3");
  }
  try {
    db_->FieldByName("Missing");
    FAIL();
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Invalid Field Name - Missing");
  }
}

TEST_F(DatabaseTest, FailingStatementRaisesAndLeavesNoEarlierRows) {
  db_->Exec("select ID from T");
  EXPECT_EQ(db_->RecordCount(), 2);
  EXPECT_THROW(db_->Exec("select x from nowhere"), EQuorlenError);
  // The two rows of the earlier select must be gone, or a caller that caught the exception could
  // walk them as if they answered the failed statement.
  EXPECT_EQ(db_->RecordCount(), 0);
  EXPECT_FALSE(db_->Next());
  EXPECT_NE(db_->GetErrorMessage().find("nowhere"), std::string::npos);
}

TEST_F(DatabaseTest, TryExecNeverRaisesAndListsMessageStatementAndBlankLine) {
  std::vector<std::string> errors;
  db_->TryExec("select x from nowhere", &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("nowhere"), std::string::npos);
  EXPECT_EQ(errors[1], "select x from nowhere");
  EXPECT_EQ(errors[2], "");
  db_->TryExec("select x from nowhere");  // without a list
}

// Values go in as bound parameters: whatever their bytes, they are stored
// whole and read back whole, and the statement keeps its shape.
TEST_F(DatabaseTest, BoundValuesAreStoredAndReadBackWhole) {
  struct Case {
    const char* what;
    TQVParam value;
    std::string expected;  // as read back; NULL reads as empty
    // nullptr skips this check. SQLite doubles each quote and wraps the text in two more, so a
    // value of two quotes comes out as six.
    const char* quoted;    // quote() of the stored value
  };
  // The length is given because the literal contains a NUL; without it the string would end after
  // T2. The 22 bytes count the NUL but not the terminator.
  const std::string withNul("T2\0'; drop table T; --", 22);
  const std::string longText(100000, 'x');
  const Case cases[] = {
      {"quote", std::string("O'Brien"), "O'Brien", "'O''Brien'"},
      {"quotes only", std::string("''"), "''", "''''''"},
      {"empty text", std::string(""), "", "''"},
      {"empty text or NULL", TQVParam::TextOrNull(""), "", "NULL"},
      {"blank", TQVParam::TextOrNull(" "), " ", "' '"},
      {"NUL and statement", withNul, withNul, nullptr},
      {"NUL first", std::string("\0abc", 4), std::string("\0abc", 4), nullptr},
      {"very long", longText, longText, nullptr},
      {"integer", TQVParam(int64_t{-1250}), "-1250", "'-1250'"},  // a text column keeps its text
  };
  // The first case gets ID 11, clear of the rows 1 and 2 from SetUp.
  int id = 10;
  for (const Case& c : cases) {
    ++id;
    db_->Exec("insert into T (ID, NAME, RESULTCODE) values (?, ?, 'x')", {id, c.value});
    // SQLite's length() of a text stops at the first NUL, while that of a blob counts the bytes,
    // so the cast is what proves that the part after a NUL was stored.
    db_->Exec("select NAME, quote(NAME), length(cast(NAME as blob)) from T where ID = ?", {id});
    ASSERT_TRUE(db_->Next()) << c.what;
    EXPECT_EQ(db_->Column(1).AsString(), c.expected) << c.what;
    if (c.quoted != nullptr) { EXPECT_EQ(db_->Column(2).AsString(), c.quoted) << c.what; }
    // For the NULL case length() is NULL too, which reads as 0 and so matches the size of the
    // empty expected text.
    EXPECT_EQ(db_->Column(3).AsInteger(), static_cast<int64_t>(c.expected.size())) << c.what;
    // Looked up by the value itself, the row is found (and only it).
    if (c.value.Kind() == TQVParam::TKind::Text) {
      // NULL and integer parameters skip this lookup; a comparison with NULL would match no row.
      db_->Exec("select ID from T where NAME = ?", {c.value});
      ASSERT_EQ(db_->RecordCount(), 1) << c.what;
      ASSERT_TRUE(db_->Next());
      EXPECT_EQ(db_->Column(1).AsInteger(), id) << c.what;
    }
  }
  // The two rows from SetUp plus one for each case: the table is still there, so the drop
  // statement inside a value was stored and not run.
  db_->Exec("select count(*) from T");
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->Column(1).AsInteger(), 2 + static_cast<int64_t>(std::size(cases)));
}

TEST_F(DatabaseTest, StreamedSelectsBindTheirValues) {
  const std::string withNul("a\0b", 3);
  db_->Exec("insert into T (ID, NAME) values (?, ?)", {7, withNul});
  std::vector<std::string> names;
  // Streamed rows number their columns from 0, where Column starts at 1. The query has no order
  // clause; SQLite scans this unindexed table by rowid, so row 1 comes before the later row 7.
  db_->ForEachRow("select NAME from T where NAME = ? or ID = ?", {withNul, 1},
                  [&](const TQVStreamRow& row) { names.emplace_back(row.Text(0)); });
  EXPECT_EQ(names, (std::vector<std::string>{"one", withNul}));
}

TEST_F(DatabaseTest, ValuesThatDoNotMatchTheStatementAreRefused) {
  // SQLite treats an unbound parameter as NULL, so a missing value would quietly match nothing.
  // Too few and too many values both raise instead.
  EXPECT_THROW(db_->Exec("select * from T where ID = ?", {}), EQuorlenError);
  EXPECT_THROW(db_->Exec("select * from T where ID = ?", {1, 2}), EQuorlenError);
  EXPECT_THROW(db_->ForEachRow("select * from T where ID = ?", {1, 2}, [](const TQVStreamRow&) {}), EQuorlenError);
  // Several statements share one list, in order.
  db_->Exec("insert into T (ID, NAME) values (?, ?); insert into T (ID, NAME) values (?, ?)", {3, "c", 4, "d"});
  // ParamList makes the placeholders, so its count must equal the number of values in the list
  // beside it.
  db_->Exec("select NAME from T where ID in (" + ParamList(2) + ") order by ID", {3, 4});
  ASSERT_EQ(db_->RecordCount(), 2);
  EXPECT_EQ(ParamList(0), "NULL");
  // For no ids the text becomes in (NULL), which is valid SQL, needs no bound value and matches no
  // row.
  db_->Exec("select NAME from T where ID in (" + ParamList(0) + ")");
  EXPECT_EQ(db_->RecordCount(), 0);
}

TEST(DatabaseColumn, DecimalNumbersFromWholeNumberTexts) {
  testing::TempRoot root;
  TQVDatabase db(root.File("x.qdb"));
  db.Exec("select '1.5', '-2', '1e3', '', 'abc', '12abc', ' 3', NULL");
  ASSERT_TRUE(db.Next());
  // A text counts as a number when the whole of it is one: 1e3 gives 1000, but 12abc gives 0 and
  // not 12, and the leading blank turns ' 3' into 0.
  const double expected[] = {1.5, -2, 1000, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(db.Column(i).AsFloat(), expected[i - 1]) << i;
}

TEST(DatabaseColumn, IntegersOnlyFromWholeDecimalTexts) {
  testing::TempRoot root;
  TQVDatabase db(root.File("x.qdb"));
  db.Exec("select '42', '-7', '', 'abc', '12.5', ' 3', '99999999999999999999'");
  ASSERT_TRUE(db.Next());
  // 12.5 is not cut to 12, and the 20-digit number, too large for 64 bits, gives 0 rather than a
  // wrapped or clamped value.
  const int64_t expected[] = {42, -7, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(db.Column(i).AsInteger(), expected[i - 1]) << i;
}

TEST(DatabaseOpen, MissingFolderFailsWithSqliteMessage) {
  testing::TempRoot root;
  // The file is opened in the constructor, so a bad path raises there and no object comes into
  // being.
  EXPECT_THROW(TQVDatabase(root.File("no/such/folder/tran.qdb")), EQuorlenError);
}

// A second connection that holds the write lock for `holdFor`, or until told
// to let go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path, std::chrono::milliseconds holdFor = 60s) {
    // The path is captured by value, so the thread keeps its own copy. It also uses this object's
    // flags, so the object must outlive the thread; the join in the destructor sees to that.
    thread_ = std::thread([this, path, holdFor] {
      TQVDatabase db(path);
      // IMMEDIATE takes the write lock at once, where a plain BEGIN would put it off until the
      // first write.
      db.Exec("BEGIN IMMEDIATE");
      db.Exec("insert into T values (99, 'holder', '000')");
      locked_ = true;
      const auto until = std::chrono::steady_clock::now() + holdFor;
      while (!release_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
      // The commit itself can meet the test's own connection in the middle
      // of a retry; the transaction stays open then, so it is tried again.
      for (;;) {
        try {
          db.Commit();
          break;
        } catch (const EQuorlenError&) {
          std::this_thread::sleep_for(2ms);
        }
      }
    });
    while (!locked_) std::this_thread::sleep_for(1ms);
  }
  // Releasing before the join matters, as the join would otherwise wait out the hold time, 60
  // seconds by default. Once this returns, the holder's row is committed and its lock is gone.
  ~LockHolder() {
    Release();
    thread_.join();
  }
  void Release() { release_ = true; }

 private:
  std::atomic<bool> locked_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

TEST_F(DatabaseTest, ExecRetryWaitsForAnotherWriter) {
  // 400 tries at 5 ms span about 2 seconds, well beyond the 60 ms for which the lock is held.
  db_->SetRetryPolicy({400, 5ms});
  LockHolder holder(path_, 60ms);
  // A plain Exec meets the lock at once.
  EXPECT_THROW(db_->Exec("insert into T values (3, 'three', '000')"), EQuorlenError);
  EXPECT_EQ(db_->LastResultCode(), TQVDatabase::kBusyCode);
  EXPECT_TRUE(db_->ExecRetry("insert into T values (3, 'three', '000')"));
  db_->Exec("select count(*) from T");
  ASSERT_TRUE(db_->Next());
  // Two rows from SetUp, the holder's row 99 and the retried row 3.
  EXPECT_EQ(db_->Column(1).AsInteger(), 4);
}

TEST_F(DatabaseTest, ExecRetryGivesUpWithoutRaisingWhenTheLockStays) {
  db_->SetRetryPolicy({4, 2ms});
  LockHolder holder(path_);
  // Giving up is a false result and not an exception, so a caller has to check it.
  EXPECT_FALSE(db_->ExecRetry("insert into T values (3, 'three', '000')"));
  holder.Release();
}

TEST_F(DatabaseTest, WriteTransactionRollsBackOnFailure) {
  // The first insert works and the second fails. The count of 2 below shows that the exception
  // undid the whole body.
  EXPECT_THROW(db_->RunWriteTransaction([&] {
    db_->Exec("insert into T values (3, 'three', '000')");
    db_->Exec("insert into Missing values (1)");
  }),
               EQuorlenError);
  db_->Exec("select count(*) from T");
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->Column(1).AsInteger(), 2);
  // The connection is usable for the next transaction.
  db_->RunWriteTransaction([&] { db_->Exec("insert into T values (3, 'three', '000')"); });
  db_->Exec("select count(*) from T");
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->Column(1).AsInteger(), 3);
}

TEST_F(DatabaseTest, WriteTransactionWaitsForTheLockAndReportsWhenItStays) {
  db_->SetRetryPolicy({3, 2ms});
  {
    LockHolder holder(path_);
    try {
      db_->RunWriteTransaction([&] { db_->Exec("insert into T values (3, 'three', '000')"); });
      FAIL();
    } catch (const EQuorlenError& e) {
      EXPECT_EQ(db_->LastResultCode(), TQVDatabase::kBusyCode);
      EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
  }
  // The first holder was joined at the end of the block above; the second could not take the lock
  // while the first still had it.
  db_->SetRetryPolicy({400, 5ms});
  LockHolder holder(path_, 60ms);
  db_->RunWriteTransaction([&] { db_->Exec("insert into T values (3, 'three', '000')"); });
  // Our row once, beside the two rows the holders stored.
  db_->Exec("select count(*) from T where ID = 3");
  ASSERT_TRUE(db_->Next());
  // The attempt that gave up left nothing behind, and the waiting one stored its row once despite
  // its retries.
  EXPECT_EQ(db_->Column(1).AsInteger(), 1);
}

}  // namespace
}  // namespace quorlen
