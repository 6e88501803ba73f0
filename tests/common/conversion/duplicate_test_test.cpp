/*
 * Checks the duplicate lookup of the conversion against a real database file. The tests ask
 * IsDuplicate about the three rows that SetUp stores, and about rows they add themselves, and put
 * the statement of DuplicateQuerySql through SQLite's query planner. A lookup answers false both
 * for a miss and for a failure, so the tests read Errors and DuplicateTestFailed along with the
 * result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/conversion/duplicate_query.h"
#include "common/conversion/tran_file_convert.h"
#include "common/store/qv_database.h"
#include "tests/common/conversion/converter_fixture.h"

namespace quorlen {
namespace {

class DuplicateTest : public testing::ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    db_ = std::make_unique<TQVDatabase>(root_.File("tran.qdb"));
    // This has to come before the insert: a database opened without it has no QVTRANSACTION table,
    // which the last test makes use of.
    db_->VerifyAndUpgrade();
    // Row 2 holds its missing account, host id and approval as NULL, row 3 as empty texts, so a
    // lookup with empty values can tell the two apart. 'A''1' is SQL for A'1, which puts a quote
    // into a compared value.
    db_->Exec(
        "insert into QVTRANSACTION (QVID, TRANTYPE, ACCOUNTX, AMT, DATE_TIME_LOCAL, HOSTTRANSID, APPROVALCODE) values "
        "(1, 1, 'XXXXXXXXXXXX1111', 1234, '2005-03-01 14:30:00', 'H1', 'A''1'), "
        "(2, 4, NULL, 500, '2005-03-02 10:00:00', NULL, NULL), "
        "(3, 4, '', 600, '2005-03-02 11:00:00', '', '')");
  }
  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(DuplicateTest, FindsARowWithTheSixValues) {
  struct Case {
    const char* name;
    std::vector<std::string> values;  // type, masked account, amount, local date and time, host id, approval
    bool found;
  };
  // Each of the three near misses changes a single value of row 1, such as 1235 for 1234 or one
  // second more. An empty value asks for NULL, so it finds row 2 and misses row 3.
  const Case cases[] = {
      {"same six", {"1", "XXXXXXXXXXXX1111", "1234", "2005-03-01 14:30:00", "H1", "A'1"}, true},
      {"other approval", {"1", "XXXXXXXXXXXX1111", "1234", "2005-03-01 14:30:00", "H1", "A2"}, false},
      {"other amount", {"1", "XXXXXXXXXXXX1111", "1235", "2005-03-01 14:30:00", "H1", "A'1"}, false},
      {"other time", {"1", "XXXXXXXXXXXX1111", "1234", "2005-03-01 14:30:01", "H1", "A'1"}, false},
      {"empty values match NULL", {"4", "", "500", "2005-03-02 10:00:00", "", ""}, true},
      {"empty values do not match empty texts", {"4", "", "600", "2005-03-02 11:00:00", "", ""}, false},
      {"all empty", {"", "", "", "", "", ""}, false},
  };
  TTranFileConvert convert;
  for (const Case& c : cases) {
    const auto& v = c.values;
    EXPECT_EQ(convert.IsDuplicate(*db_, v[0], v[1], v[2], v[3], v[4], v[5]), c.found) << c.name;
  }
  // A miss is not a failure: seven lookups on one converter leave no message and no mark.
  EXPECT_TRUE(convert.Errors.empty());
  EXPECT_FALSE(convert.DuplicateTestFailed());
}

TEST_F(DuplicateTest, ARowOfTheOpenTransactionCounts) {
  TTranFileConvert convert;
  db_->Exec("begin");
  // The same question is asked before and after the insert on one connection, so the uncommitted
  // row alone turns the answer.
  EXPECT_FALSE(convert.IsDuplicate(*db_, "1", "XXXXXXXXXXXX2222", "99", "2005-03-03 09:00:00", "", ""));
  db_->Exec(
      "insert into QVTRANSACTION (QVID, TRANTYPE, ACCOUNTX, AMT, DATE_TIME_LOCAL) values "
      "(10000000, 1, 'XXXXXXXXXXXX2222', 99, '2005-03-03 09:00:00')");
  EXPECT_TRUE(convert.IsDuplicate(*db_, "1", "XXXXXXXXXXXX2222", "99", "2005-03-03 09:00:00", "", ""));
  db_->Rollback();
}

TEST_F(DuplicateTest, TheTestFindsItsRowsThroughAnIndex) {
  const std::vector<std::vector<std::string>> lines = {
      {"1", "XXXXXXXXXXXX1111", "1234", "2005-03-01 14:30:00", "H1", "A'1"},
      {"", "", "", "2005-03-01 14:30:00", "", ""},
      {"4", "", "", "", "", ""},
  };
  // The pass without statistics has to run first, because analyze stores them in the database and
  // the planner uses them from then on.
  for (const bool analyzed : {false, true}) {
    if (analyzed) {
      // Statistics of a table of some size, as a history of years gives them.
      db_->Exec(
          "with recursive n(i) as (select 100 union all select i + 1 from n where i < 2100) "
          "insert into QVTRANSACTION (QVID, TRANTYPE, ACCOUNTX, AMT, DATE_TIME_LOCAL) "
          "select i, 1 + i % 7, 'XXXXXXXXXXXX' || (1000 + i), i, datetime('2005-01-01', '+' || i || ' hours') from n");
      db_->Exec("analyze");
    }
    for (const auto& v : lines) {
      TQVParams params;
      const std::string sql = DuplicateQuerySql(v[0], v[1], v[2], v[3], v[4], v[5], params);
      db_->Exec("explain query plan " + sql, params);
      std::string plan;
      while (db_->Next()) plan += db_->FieldByName("DETAIL").AsString() + "\n";
      // SQLite starts a plan step with SEARCH when it looks rows up and with SCAN when it reads
      // the whole table. Searching backwards from position 0 compares the start of the text alone.
      EXPECT_EQ(plan.rfind("SEARCH", 0), 0u) << plan << v[0] << " " << v[3] << " " << analyzed;
      EXPECT_NE(plan.find("INDEX"), std::string::npos) << plan;
    }
  }
}

TEST_F(DuplicateTest, AFailingTestIsLoggedAndMarked) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    const char* error;
  };
  // Both texts begin with digits, so a reading that stopped at the first other character would
  // take them as 12 and 1. The whole text has to be a number.
  const Case cases[] = {
      {"amount not a number", {"1", "X", "12; drop table qvtransaction", "", "", ""},
       "IsDuplicate:  '12; drop table qvtransaction' is not a valid amount"},
      {"type not a number", {"1 or 1=1", "X", "1", "", "", ""}, "IsDuplicate:  '1 or 1=1' is not a valid transaction type"},
  };
  for (const Case& c : cases) {
    TTranFileConvert convert;
    const auto& v = c.values;
    EXPECT_FALSE(convert.IsDuplicate(*db_, v[0], v[1], v[2], v[3], v[4], v[5])) << c.name;
    EXPECT_TRUE(convert.DuplicateTestFailed()) << c.name;
    EXPECT_EQ(convert.Errors, std::vector<std::string>{c.error}) << c.name;
  }
  db_->Exec("select count(*) as N from QVTRANSACTION");
  ASSERT_TRUE(db_->Next());
  EXPECT_EQ(db_->FieldByName("N").AsInteger(), 3);

  // A database without the table.
  TQVDatabase empty(root_.File("empty.qdb"));
  TTranFileConvert convert;
  EXPECT_FALSE(convert.IsDuplicate(empty, "1", "X", "1", "", "", ""));
  EXPECT_TRUE(convert.DuplicateTestFailed());
  EXPECT_EQ(convert.Errors, std::vector<std::string>{"IsDuplicate:  no such table: qvtransaction"});
  // The mark outlasts the failed call until it is cleared here.
  convert.ClearDuplicateTestFailure();
  EXPECT_FALSE(convert.DuplicateTestFailed());
}

}  // namespace
}  // namespace quorlen
