/*
 * Checks how transactions are stored. An insert takes its id from the counter in QVTRANID,
 * encrypts the account fields and writes the row in one write transaction, so a failure leaves
 * neither a row nor a used id. A row writer decides the fixed values, the columns and the
 * encryption. Most tests store rows under a fixed clock, collect error traces and read the table
 * back with SQL; others set a second connection or several threads against the same file. The last
 * group covers the mappers that turn operation names, entry modes, amounts, dates and accounts
 * into stored values.
 */
#include "common/store/qv_transaction_insert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "common/store/qv_database.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// The fixed clock gives the rows of a test the same DATE_TIME_LOCAL, so the other key columns
// alone decide whether two rows are duplicates. Error traces are collected and other traces are
// dropped.
class InsertTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::FixClock(2026, 3, 1, 10, 0, 0);
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    path_ = root_.File("History/tran.qdb");
    db_ = std::make_unique<TQVDatabase>(path_);
    db_->VerifyAndUpgrade();
    previousSink_ = SetTraceSink([this](bool isError, const std::string& text) {
      if (isError) traces_.push_back(text);
    });
  }
  void TearDown() override {
    // The sink installed in SetUp writes into this object, so it has to be replaced before the
    // fixture is destroyed.
    SetTraceSink(previousSink_);
    testing::TempRootTest::TearDown();
  }
  // The amount also goes into APPROVALCODE and HOSTTRANSID: 1250 gives A1250 and H1250. Rows of
  // different amounts therefore never clash on the unique key, while the same amount stored twice
  // is a duplicate. Tests rely on both.
  static TQVTransactionValues GiftRow(const std::string& amount) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = "402";
    v.ACCOUNTENTRY = "S";
    v.ACCOUNT = "6035710000001234";
    v.ACCOUNTX = "XXXXXXXXXXXX1234";
    v.ACCOUNTTYPE = "GFT";
    v.AMT = amount;
    v.RESULTCODE = "0045";
    v.APPROVALCODE = "A" + amount;
    v.HOSTTRANSID = "H" + amount;
    v.CLERK = "O'Brien";
    v.DATE_TIME = "2026-03-01 09:59:58";
    return v;
  }

  // Gives -1 when there is no row, as a NULL already reads as 0.
  int64_t Integer(const std::string& sql) {
    db_->Exec(sql);
    if (!db_->Next()) return -1;
    return db_->Column(1).AsInteger();
  }
  std::string Text(const std::string& sql) {
    db_->Exec(sql);
    if (!db_->Next()) return "<no row>";
    return db_->Column(1).AsString();
  }

  const testing::NewInstallationKeyService keyService_;
  std::string path_;
  std::unique_ptr<TQVDatabase> db_;
  std::vector<std::string> traces_;
  TraceSink previousSink_;
};

TEST_F(InsertTest, StoresEncryptedAccountNullsAndQuotesIntact) {
  TQVTransactionValues v = GiftRow("1250");
  // An empty type ends up as 999 and not as NULL, which the table would refuse.
  v.TRANTYPE = "";
  v.CHECK_CUSTOMERID = "D1234567";
  v.DESCRIPTION = "it's 'quoted'";
  EXPECT_TRUE(db_->InsertTransaction(v));

  // Ids start at 0, and the counter then holds the id to give next.
  EXPECT_EQ(Integer("select QVID from QVTRANSACTION"), 0);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 1);
  const std::string stored = Text("select ACCOUNT from QVTRANSACTION");
  EXPECT_NE(stored, v.ACCOUNT);
  // The stored text is tested by decrypting it, not against a fixed cipher text.
  EXPECT_EQ(TQVEncrypt().DecryptString(stored), v.ACCOUNT);
  const std::string customer = Text("select CHECK_CUSTOMERID from QVTRANSACTION");
  EXPECT_NE(customer, v.CHECK_CUSTOMERID);
  EXPECT_EQ(TQVEncrypt().DecryptString(customer), v.CHECK_CUSTOMERID);
  // typeof is needed because NULL and empty text read back alike.
  EXPECT_EQ(Text("select typeof(CHECK_STATECODE) from QVTRANSACTION"), "null");
  EXPECT_EQ(Text("select typeof(EXPYYMM) from QVTRANSACTION"), "null");
  EXPECT_EQ(Text("select typeof(BATCHAMT) from QVTRANSACTION"), "null");
  EXPECT_EQ(Text("select CLERK from QVTRANSACTION"), "O'Brien");
  EXPECT_EQ(Text("select DESCRIPTION from QVTRANSACTION"), "it's 'quoted'");
  EXPECT_EQ(Integer("select TRANTYPE from QVTRANSACTION"), 999);
  // The amount was handed over as text; the column holds it as an integer.
  EXPECT_EQ(Text("select typeof(AMT) from QVTRANSACTION"), "integer");
  // This is the fixture's clock and not the row's own DATE_TIME, which is two seconds earlier.
  EXPECT_EQ(Text("select DATE_TIME_LOCAL from QVTRANSACTION"), "2026-03-01 10:00:00");
  EXPECT_EQ(Text("select QVVERSION || '/' || QVRECORDVERSION from QVTRANSACTION"), "6.0/2");
  EXPECT_TRUE(traces_.empty());

  // An empty account is stored as NULL.
  v = GiftRow("300");
  v.ACCOUNT = "";
  EXPECT_TRUE(db_->InsertTransaction(v));
  EXPECT_EQ(Text("select typeof(ACCOUNT) from QVTRANSACTION where QVID = 1"), "null");
}

TEST_F(InsertTest, WriterGivesItsFixedValuesItsColumnsAndItsEncryption) {
  TQVRowWriter writer;
  // Fixed values win over those of the row: GiftRow says processor 3, but 1 is stored.
  writer.FixedValues = {{"QVPROCESSOR", "1"}, {"QVVERSION", "6.1"}, {"QVRECORDVERSION", "2"}};
  writer.Columns = {"ACCOUNT", "AMT", "CONTACTLESS", "DATE_TIME_LOCAL"};
  // The visible prefix proves that this function was used and not the default encryption.
  // Returning true reports success.
  writer.Encrypt = [](const std::string& plain, std::string& encrypted) {
    encrypted = "sealed:" + plain;
    return true;
  };
  TQVTransactionValues v = GiftRow("1250");
  v.CONTACTLESS = "Y";
  EXPECT_TRUE(db_->InsertTransaction(v, writer));
  EXPECT_EQ(Text("select QVPROCESSOR || '/' || QVVERSION || '/' || QVRECORDVERSION from QVTRANSACTION"), "1/6.1/2");
  EXPECT_EQ(Text("select ACCOUNT from QVTRANSACTION"), "sealed:6035710000001234");
  EXPECT_EQ(Integer("select AMT from QVTRANSACTION"), 1250);
  EXPECT_EQ(Text("select CONTACTLESS from QVTRANSACTION"), "Y");
  // Columns the writer does not name keep the table's defaults.
  EXPECT_EQ(Text("select typeof(CLERK) from QVTRANSACTION"), "null");
  EXPECT_EQ(Integer("select TRANTYPE from QVTRANSACTION"), 999);

  // The server's links store neither the indicator columns nor a version of their own choosing.
  v.QVVERSION = "9.9";
  // CONTACTLESS is still set from above, so both indicator fields hold a value here and must
  // nevertheless be stored as NULL.
  v.CASHBACKAMT = "500";
  // The amount is 1250 again, but the first row has no HOSTTRANSID or APPROVALCODE, as its writer
  // did not name them, so the two do not count as duplicates.
  EXPECT_TRUE(db_->InsertTransaction(v));
  EXPECT_EQ(Text("select QVPROCESSOR || '/' || QVVERSION from QVTRANSACTION where QVID = 1"), "3/6.0");
  EXPECT_EQ(Text("select typeof(CASHBACKAMT) || typeof(CONTACTLESS) from QVTRANSACTION where QVID = 1"), "nullnull");
  EXPECT_TRUE(traces_.empty());
}

TEST_F(InsertTest, WriterThatCannotEncryptOrNamesAnUnknownColumnStoresNothing) {
  TQVRowWriter writer;
  writer.Columns = {"ACCOUNT", "CHECK_CUSTOMERID"};
  // Returning false must stop the insert; going on would store an account that was never
  // encrypted.
  writer.Encrypt = [](const std::string&, std::string& encrypted) {
    encrypted.clear();
    return false;
  };
  TQVTransactionValues v = GiftRow("1250");
  try {
    db_->InsertTransaction(v, writer);
    FAIL() << "stored without encryption";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Cannot encrypt ACCOUNT");
  }
  // Empty values never reach the encryption.
  v.ACCOUNT = "";
  // CHECK_CUSTOMERID is empty in this row too, so nothing is left for the failing function to
  // encrypt.
  EXPECT_TRUE(db_->InsertTransaction(v, writer));

  // The valid columns stay in the list: one unknown name is enough to refuse the whole row.
  writer.Columns.push_back("NOSUCHCOLUMN");
  try {
    db_->InsertTransaction(v, writer);
    FAIL() << "unknown column accepted";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Unknown column - NOSUCHCOLUMN");
  }
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 1);
  // The two refused inserts used up no id. They failed for different reasons, so each left its own
  // trace.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 1);
  EXPECT_EQ(traces_.size(), 2u);
}

TEST_F(InsertTest, IdsContinueAfterTheHighestStoredIdWhenTheCounterRowIsGone) {
  db_->Exec("delete from QVTRANID");
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("100")));
  EXPECT_EQ(Integer("select QVID from QVTRANSACTION"), 0);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 1);

  // With the counter row gone, the next id is one above the highest stored: 42 after 41. The
  // counter row is written anew with 43, and the insert after that takes its id from there.
  db_->Exec("update QVTRANSACTION set QVID = 41; delete from QVTRANID");
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("200")));
  EXPECT_EQ(Integer("select max(QVID) from QVTRANSACTION"), 42);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 43);
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("300")));
  EXPECT_EQ(Integer("select max(QVID) from QVTRANSACTION"), 43);
  EXPECT_EQ(Integer("select count(*) from QVTRANID"), 1);
}

TEST_F(InsertTest, HandsBackTheIdOfTheRowItStoredAndNothingWhenItStoredNothing) {
  std::string id = "untouched";
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("100"), ServerRowWriter(), &id));
  EXPECT_EQ(id, "0");
  // Another writer's row in between: the next id handed back is still this call's own.
  TQVDatabase other(path_);
  EXPECT_TRUE(other.InsertTransaction(GiftRow("200")));
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("300"), ServerRowWriter(), &id));
  EXPECT_EQ(id, "2");
  EXPECT_EQ(Text("select AMT from QVTRANSACTION where QVID = " + id), "300");

  TQVRowWriter refusing;
  refusing.Columns = {"NOSUCHCOLUMN"};
  // The marker text shows whether a failing call wrote to the id at all.
  id = "untouched";
  EXPECT_THROW(db_->InsertTransaction(GiftRow("400"), refusing, &id), EQuorlenError);
  EXPECT_EQ(id, "untouched");
}

TEST_F(InsertTest, MissingCounterRuleSaysHowFarAboveTheHighestIdsGoOn) {
  struct Case {
    TQVMissingCounter rule;
    const char* rows;
    const char* id;
    int64_t counter;
  };
  // AfterHighest goes on directly, and SkipOne leaves one id unused: 0 against 1 in an empty
  // table, 42 against 43 after a highest id of 41. In both cases the counter ends one above the id
  // given.
  const Case cases[] = {
      {TQVMissingCounter::AfterHighest, "", "0", 1},
      {TQVMissingCounter::SkipOne, "", "1", 2},
      {TQVMissingCounter::AfterHighest, "insert into QVTRANSACTION (QVID) values (41)", "42", 43},
      {TQVMissingCounter::SkipOne, "insert into QVTRANSACTION (QVID) values (41)", "43", 44},
  };
  for (const Case& c : cases) {
    db_->Exec("delete from QVTRANSACTION; delete from QVTRANID");
    if (*c.rows != '\0') db_->Exec(c.rows);
    std::string id;
    // NextQVID reads the counter and moves it on. Inside a write transaction no other connection
    // can take the same id between the two.
    db_->RunWriteTransaction([&] { id = db_->NextQVID(c.rule); });
    EXPECT_EQ(id, c.id) << c.rows;
    EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), c.counter) << c.rows;
    // With the counter row back, both rules take the counter's id.
    db_->RunWriteTransaction([&] { id = db_->NextQVID(c.rule); });
    EXPECT_EQ(id, std::to_string(c.counter)) << c.rows;
  }
}

// A store tries again at once through the spool and its flush: the same
// failure (a full disk) is one trace line, and a new one after a success.
TEST_F(InsertTest, TheSameFailureAgainAtOnceIsTracedOnce) {
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("1250")));
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_THROW(db_->InsertTransaction(GiftRow("1250")), EQuorlenError);
  }
  EXPECT_EQ(traces_.size(), 1u);
  // The success is what makes the next failure count as new. SQLite names the columns of a broken
  // unique key and not the values, so its message would be the same for both amounts.
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("1300")));
  EXPECT_THROW(db_->InsertTransaction(GiftRow("1300")), EQuorlenError);
  EXPECT_EQ(traces_.size(), 2u);
}

TEST_F(InsertTest, DuplicateIsRefusedRolledBackAndTraced) {
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("1250")));
  try {
    db_->InsertTransaction(GiftRow("1250"));
    FAIL() << "duplicate stored";
  } catch (const EQuorlenError& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 1);
  // The rollback also took back the counter's step, so the next stored row gets id 1 and no gap
  // appears.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 1);
  ASSERT_EQ(traces_.size(), 1u);
  // Searching backwards from position 0 can match at the very start only, so this tests the
  // prefix.
  EXPECT_EQ(traces_[0].rfind("ERROR: InsertTransaction- ", 0), 0u) << traces_[0];
  // The connection goes on working.
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("1300")));
  EXPECT_EQ(Integer("select max(QVID) from QVTRANSACTION"), 1);
}

// Whatever bytes a host's answer puts into a field (a NUL, quotes, a text of
// any length), the row is stored, and each value reads back whole.
TEST_F(InsertTest, EveryFieldIsStoredWholeWhateverItsBytes) {
  // A pointer to a member paired with its column name lets one loop fill any of the fields and
  // read the same one back.
  struct Field {
    std::string TQVTransactionValues::*Value;
    const char* Column;
  };
  const Field fields[] = {
      {&TQVTransactionValues::DESCRIPTION, "DESCRIPTION"}, {&TQVTransactionValues::HOSTTRANSID, "HOSTTRANSID"},
      {&TQVTransactionValues::RESULTCODE, "RESULTCODE"},   {&TQVTransactionValues::APPROVALCODE, "APPROVALCODE"},
      {&TQVTransactionValues::ITEMNO, "ITEMNO"},           {&TQVTransactionValues::BATCHNO, "BATCHNO"},
      {&TQVTransactionValues::MERCHANTID, "MERCHANTID"},   {&TQVTransactionValues::BANKID, "BANKID"},
      {&TQVTransactionValues::CLERK_RAW, "CLERK_RAW"},     {&TQVTransactionValues::EXPYYMM, "EXPYYMM"},
      {&TQVTransactionValues::ACCOUNTX, "ACCOUNTX"},       {&TQVTransactionValues::DATE_TIME, "DATE_TIME"},
  };
  const std::string values[] = {
      std::string("T2\0'T3", 6),         // the cut the gift answer made
      std::string("\0", 1),              // nothing but a NUL
      "it's '); drop table QVTRANSACTION; --",
      std::string(70000, 'L'),
  };
  int stored = 0;
  for (const Field& field : fields) {
    for (const std::string& value : values) {
      // Twelve fields with four values each make 48 rows, with amounts from 1000 to 1047. Without
      // the changing amount, rows that differ only in a field outside the unique key would be
      // refused as duplicates.
      TQVTransactionValues v = GiftRow(std::to_string(1000 + stored));  // each row its own amount
      v.*field.Value = value;
      // 16 digits, the NUL and four letters make 21 bytes, so the encryption too has to carry the
      // part after a NUL.
      v.ACCOUNT = std::string("6035710000001234\0tail", 21);
      std::string id;
      ASSERT_TRUE(db_->InsertTransaction(v, ServerRowWriter(), &id)) << field.Column;
      ++stored;
      // A column name cannot be a bound parameter, so it is joined into the text from the fixed
      // table above, while the id is bound.
      db_->Exec(std::string("select ") + field.Column + ", ACCOUNT from QVTRANSACTION where QVID = ?", {id});
      ASSERT_TRUE(db_->Next()) << field.Column;
      EXPECT_EQ(db_->Column(1).AsString(), value) << field.Column;
      EXPECT_EQ(TQVEncrypt().DecryptString(db_->Column(2).AsString()), v.ACCOUNT) << field.Column;
    }
  }
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), stored);
  // The message part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(traces_.empty()) << traces_.front();
}

// Another program (a local server) storing its own row the same way: it holds
// the write lock from its id to its commit, which comes once `hold` returns.
void StoreLikeAnotherWriter(const std::string& path, const std::function<void()>& hold,
                            std::atomic<bool>& locked) {
  TQVDatabase other(path);
  // The lock comes before the id. Taken the other way round, another writer could read the same
  // counter value in between.
  other.Exec("BEGIN IMMEDIATE");
  const std::string id = other.NextQVID();
  other.Exec("insert into QVTRANSACTION (QVID, QVPROCESSOR, TRANTYPE, DATE_TIME_LOCAL) values (?, 1, 1, "
             "'2026-03-01 10:00:00')",
             {id});
  // Raised after the insert and before the commit, so a test that waits for it is sure to meet an
  // open write transaction.
  locked = true;
  hold();
  other.Commit();
}

TEST_F(InsertTest, SecondWriterWaitsAndBothRowsAreStored) {
  // About 2 seconds of retries against a lock held for 80 ms.
  db_->SetRetryPolicy({400, 5ms});
  std::atomic<bool> locked{false};
  // A thread copies its arguments and an atomic cannot be copied, hence std::ref. The flag and the
  // path must therefore stay usable until the thread is done with them.
  std::thread writer(StoreLikeAnotherWriter, path_, [] { std::this_thread::sleep_for(80ms); }, std::ref(locked));
  while (!locked) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(db_->InsertTransaction(GiftRow("1250")));
  writer.join();
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 2);
  EXPECT_EQ(Integer("select count(distinct QVID) from QVTRANSACTION"), 2);
  // The other writer took id 0 and this one id 1, so the counter stands at 2.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 2);
  EXPECT_TRUE(traces_.empty());
}

TEST_F(InsertTest, LockHeldPastTheRetriesIsAReportedFailureWithNoHalfRow) {
  db_->SetRetryPolicy({3, 2ms});
  std::atomic<bool> locked{false};
  // Held until every retry has failed, however long a busy machine takes
  // over them.
  std::atomic<bool> triedOut{false};
  std::thread writer(
      StoreLikeAnotherWriter, path_,
      [&] {
        while (!triedOut) std::this_thread::sleep_for(1ms);
      },
      std::ref(locked));
  while (!locked) std::this_thread::sleep_for(1ms);
  // EXPECT rather than ASSERT matters here: an early return would skip the join, and destroying a
  // thread that is still joinable ends the program.
  EXPECT_THROW(db_->InsertTransaction(GiftRow("1250")), EQuorlenError);
  triedOut = true;
  writer.join();
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 1);
  // The one stored row belongs to the other writer, which uses processor 1; GiftRow uses 3.
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION where QVPROCESSOR = 3"), 0);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 1);
  ASSERT_EQ(traces_.size(), 1u);
  EXPECT_EQ(traces_[0].rfind("ERROR: InsertTransaction- ", 0), 0u);
}

TEST_F(InsertTest, ConcurrentWritersNeverShareAnId) {
  constexpr int kWriters = 3;
  constexpr int kRows = 8;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    // The writer's number is captured by value because the loop changes it. The rest is shared by
    // reference and outlives the threads, which are joined below.
    writers.emplace_back([&, w] {
      // Each thread opens its own connection, so the writers meet at the file's lock and not
      // inside one shared object.
      TQVDatabase db(path_);
      db.SetRetryPolicy({2000, 1ms});
      for (int i = 0; i < kRows; ++i) {
        try {
          // The amounts are 1 to 8, 101 to 108 and 201 to 208, so no two rows are duplicates and a
          // failure would point to locking or to a shared id.
          db.InsertTransaction(GiftRow(std::to_string(w * 100 + i + 1)));
        } catch (const EQuorlenError&) {
          // An exception that left the thread function would end the program, so failures are
          // counted and checked after the join.
          ++failures;
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), kWriters * kRows);
  EXPECT_EQ(Integer("select count(distinct QVID) from QVTRANSACTION"), kWriters * kRows);
  // 3 writers with 8 rows use the ids 0 to 23, so a counter of 24 means that no id was skipped.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), kWriters * kRows);
}

TEST(InsertMappers, OperationNamesBecomeTypeCodes) {
  // Names are matched with their case: CreditCardCharge gives 1, its lower-case form 999. The code
  // 999 also answers an empty name, and it is the type a row gets when none is given.
  const std::pair<const char*, const char*> cases[] = {
      {"CreditCardCharge", "1"},    {"creditcardcharge", "999"}, {"CreditCardRefund", "999"},
      {"TimeOutReversal", "303"},   {"GetProcessorTotals", "304"}, {"RequestPassThrough", "305"},
      {"SV REACTIVATE", "414"},     {"GiftCardBalanceIncrease", "416"}, {"", "999"},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(TQVDatabase::TranTypeCode(name), code) << name;
}

TEST(InsertMappers, EntryModesBecomeEntryCodes) {
  // Whole words and single letters are both understood, and m shares the code of keyed. The
  // fallback 9 is also what the views put in for a missing entry code.
  const std::pair<const char*, const char*> cases[] = {
      {"keyed", "K"}, {"m", "K"}, {"Swiped", "S"}, {"s", "S"}, {"X", "9"}, {"", "9"},
  };
  for (const auto& [mode, code] : cases) EXPECT_EQ(TQVDatabase::AccountEntryCode(mode), code) << mode;
}

TEST(InsertMappers, AmountsAreReadAsExactDecimals) {
  // The result counts hundredths: 5 is filled up to 500 and 5.5 to 550, and -0.05 loses its
  // leading zeros to become -5.
  EXPECT_EQ(TQVDatabase::AmountDigits("12.34"), "1234");
  EXPECT_EQ(TQVDatabase::AmountDigits("5"), "500");
  EXPECT_EQ(TQVDatabase::AmountDigits("5.5"), "550");
  EXPECT_EQ(TQVDatabase::AmountDigits("-0.05"), "-5");
  EXPECT_EQ(TQVDatabase::AmountDigits(""), "");
  // A third decimal raises instead of being rounded, so no part of an amount is lost unnoticed.
  EXPECT_THROW(TQVDatabase::AmountDigits("12.345"), EQuorlenError);
  EXPECT_THROW(TQVDatabase::AmountDigits("abc"), EQuorlenError);
}

TEST(InsertMappers, HostDatesBecomeSqlDates) {
  EXPECT_EQ(TQVDatabase::HostDateTimeToSQL("20260301", "093015"), "2026-03-01 09:30:15");
  // A six-digit date has a two-digit year, which is completed with 20: 260301 becomes 2026-03-01.
  EXPECT_EQ(TQVDatabase::HostDateTimeToSQL("260301", "093015"), "2026-03-01 09:30:15");
  // Seven digits fit neither form, so the date part stays empty while the blank and the time
  // remain. An empty date or time, by contrast, empties the whole result.
  EXPECT_EQ(TQVDatabase::HostDateTimeToSQL("2603011", "093015"), " 09:30:15");
  EXPECT_EQ(TQVDatabase::HostDateTimeToSQL("", "093015"), "");
  EXPECT_EQ(TQVDatabase::HostDateTimeToSQL("20260301", ""), "");
}

TEST(InsertMappers, AccountsBecomeAccountTypeCodes) {
  EXPECT_EQ(TQVDatabase::AccountTypeCode("4111111111111111"), "VIS");
  EXPECT_EQ(TQVDatabase::AccountTypeCode("5500000000000004"), "MAS");
  EXPECT_EQ(TQVDatabase::AccountTypeCode("340000000000009"), "AMX");
  // Masking removes the leading digits that tell the card type, so the code has to be taken from
  // the full number before it is masked.
  EXPECT_EQ(TQVDatabase::AccountTypeCode("XXXXXXXXXXXX1111"), "999");
  EXPECT_EQ(TQVDatabase::AccountTypeCode(""), "999");
}

}  // namespace
}  // namespace quorlen
