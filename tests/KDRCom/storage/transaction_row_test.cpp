/*
 * Tests how CDatabase::AddRecordData turns a CTranData record into a row of QVTRANSACTION: which
 * fields are kept, dropped, fixed or encrypted, and which id the row gets. The id comes from the
 * counter in QVTRANID, or from the highest stored id when the counter row is missing. Two tests
 * put the store under contention, one with a lock that outlasts the retries, so the row is
 * spooled, and one with two processes writing at once. The code tables and text conversions that
 * callers use to fill a record are checked without a database.
 */
#include "KDRCom/storage/transaction_row.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/crypto/qv_encrypt.h"
#include "platform/system_root.h"
#include "tests/support/running_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Rows are written through CDatabase and read back through db_, a separate TQVDatabase on the same
// file, so the tests see what was really stored.
class TransactionRowTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // The fixed clock makes the local time that AddRecordData fills in predictable.
    testing::FixClock(2006, 12, 8, 9, 30, 15);
    ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    path_ = TQVDatabase::GetDatabasePath();
    ASSERT_EQ(path_, root_.File("Quorlen/History/tran.qdb"));
    db_ = std::make_unique<TQVDatabase>(path_);
    db_->VerifyAndUpgrade();
    // Accounts are encrypted with the key service's key, so without the service the storing tests
    // would fail for the wrong reason.
    ASSERT_TRUE(service_.Running());
  }
  void TearDown() override {
    // The retry policy is a static default shared by the whole process. Tests that shorten or
    // lengthen it would otherwise change the ones that run after them.
    TQVDatabase::SetDefaultRetryPolicy(TQVRetryPolicy());
    testing::TempRootTest::TearDown();
  }

  // A complete approved card purchase. The item number is the only thing that varies, and tests
  // use it to tell their rows apart.
  static CTranData Purchase(const std::string& item) {
    CTranData row;
    row.TRANTYPE = CDatabase::GetTranTypeCode("CC Purchase");
    row.ACCOUNTENTRY = CDatabase::GetEntryModeCode("Swiped");
    row.ACCOUNT = "4111111111111111";
    row.ACCOUNTX = "XXXXXXXXXXXX1111";
    row.ACCOUNTTYPE = "VIS";
    row.AMT = "1000";
    row.BATCHAMT = "5000";
    row.ITEMNO = item;
    row.BATCHNO = "7";
    row.DESCRIPTION = "AP";
    row.RESULTCODE = "000";
    row.DATE_TIME = CDatabase::FormatDateTime("061208", "093015");
    return row;
  }

  // Runs the query on db_ and gives the first column of the first row; columns count from 1. The
  // marker keeps a missing row apart from an empty value. Any result still open on db_ is
  // replaced.
  std::string Text(const std::string& sql) {
    db_->Exec(sql);
    return db_->Next() ? db_->Column(1).AsString() : "<no row>";
  }
  // Answers -1 without a row, which no id, counter or count in these tests can be.
  int64_t Integer(const std::string& sql) {
    db_->Exec(sql);
    return db_->Next() ? db_->Column(1).AsInteger() : -1;
  }
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }

  std::string path_;
  std::unique_ptr<TQVDatabase> db_;
  // Built after the base class's temporary root and before SetUp runs, and destroyed before that
  // root.
  const testing::RunningKeyService service_;
};

// What becomes of each field of the record in the stored row.
enum TStored { kSame, kNull, kEncrypted, kFixed };

// One table drives both the filling and the checking. kSame must come back unchanged, kNull is
// dropped although the record has a value, kEncrypted must be readable only with the service's
// key, and kFixed is set by the store whatever the record says. A new column needs its line here,
// or nothing checks it.
TEST_F(TransactionRowTest, StoredColumnsAndTheirConversions) {
  // A pointer to member ties the field to its column name, so a value can be put into the record
  // and looked up in the row without code for each column.
  struct Column {
    std::string TQVTransactionValues::*field;
    const char* name;
    TStored stored;
    const char* fixed = nullptr;
  };
  using V = TQVTransactionValues;
  const Column columns[] = {
      {&V::QVID, "QVID", kFixed, "0"},
      {&V::QVPROCESSOR, "QVPROCESSOR", kFixed, "1"},
      {&V::QVVERSION, "QVVERSION", kFixed, "6.1"},
      {&V::QVRECORDVERSION, "QVRECORDVERSION", kFixed, "2"},
      {&V::QVTRANSTATUS, "QVTRANSTATUS", kNull},
      {&V::TRANTYPE, "TRANTYPE", kSame},
      {&V::ACCOUNT, "ACCOUNT", kEncrypted},
      {&V::ACCOUNTX, "ACCOUNTX", kSame},
      {&V::ACCOUNTTYPE, "ACCOUNTTYPE", kSame},
      {&V::ACCOUNTENTRY, "ACCOUNTENTRY", kSame},
      {&V::EXPYYMM, "EXPYYMM", kSame},
      {&V::AMT, "AMT", kSame},
      {&V::AMT2, "AMT2", kSame},
      {&V::BATCHAMT, "BATCHAMT", kSame},
      {&V::CASHBACKAMT, "CASHBACKAMT", kSame},
      {&V::ORIGAMT, "ORIGAMT", kNull},
      {&V::SALESTAXAMT, "SALESTAXAMT", kNull},
      {&V::MERCHANTID, "MERCHANTID", kSame},
      {&V::BANKID, "BANKID", kSame},
      {&V::HOSTTRANSID, "HOSTTRANSID", kNull},
      {&V::ORIGHOSTTRANSID, "ORIGHOSTTRANSID", kSame},
      {&V::ITEMNO, "ITEMNO", kSame},
      {&V::BATCHNO, "BATCHNO", kSame},
      {&V::MERCHANTTYPE, "MERCHANTTYPE", kSame},
      {&V::DATE_TIME, "DATE_TIME", kSame},
      {&V::DATE_TIME_LOCAL, "DATE_TIME_LOCAL", kSame},
      {&V::ACQUIRERREFDATA, "ACQUIRERREFDATA", kSame},
      {&V::APPROVALCODE, "APPROVALCODE", kSame},
      {&V::AUTHCHAR, "AUTHCHAR", kSame},
      {&V::AUTHORIZATIONNO, "AUTHORIZATIONNO", kNull},
      {&V::AUTHTRANSID, "AUTHTRANSID", kSame},
      {&V::AVSRESULT, "AVSRESULT", kSame},
      {&V::CHECK_ACCOUNTNO, "CHECK_ACCOUNTNO", kNull},
      {&V::CHECK_CUSTOMERID, "CHECK_CUSTOMERID", kEncrypted},
      {&V::CHECK_MICR, "CHECK_MICR", kNull},
      {&V::CHECK_CHECKNO, "CHECK_CHECKNO", kNull},
      {&V::CHECK_ROUTINGDATA, "CHECK_ROUTINGDATA", kNull},
      {&V::CHECK_STATECODE, "CHECK_STATECODE", kEncrypted},
      {&V::CLERK, "CLERK", kSame},
      {&V::CLERK_RAW, "CLERK_RAW", kSame},
      {&V::CLIENTIPADDRESS, "CLIENTIPADDRESS", kNull},
      {&V::CONTACTLESS, "CONTACTLESS", kSame},
      {&V::CURRENCY, "CURRENCY", kNull},
      {&V::CVVRESULT, "CVVRESULT", kSame},
      {&V::DEBIT_ACCOUNTTYPE, "DEBIT_ACCOUNTTYPE", kSame},
      {&V::DEBIT_REFERENCENO, "DEBIT_REFERENCENO", kSame},
      {&V::DEBIT_TRACENO, "DEBIT_TRACENO", kSame},
      {&V::DESCRIPTION, "DESCRIPTION", kSame},
      {&V::GIFT_BALANCEAMT, "GIFT_BALANCEAMT", kSame},
      {&V::GIFT_PREVBALANCEAMT, "GIFT_PREVBALANCEAMT", kSame},
      {&V::MARKETDATA, "MARKETDATA", kSame},
      {&V::POSENTRYMODE, "POSENTRYMODE", kSame},
      {&V::PURCHASECARD, "PURCHASECARD", kSame},
      {&V::RECEIPTNO, "RECEIPTNO", kSame},
      {&V::RECEIPTNO_RAW, "RECEIPTNO_RAW", kSame},
      {&V::RECURRING, "RECURRING", kSame},
      {&V::REGISTER, "REGISTER", kNull},
      {&V::REGISTER_RAW, "REGISTER_RAW", kSame},
      {&V::RESULTCODE, "RESULTCODE", kSame},
      {&V::REVERSALNO, "REVERSALNO", kSame},
      {&V::ROUTINGNO, "ROUTINGNO", kNull},
      {&V::TERMINALID, "TERMINALID", kNull},
      {&V::TRANSTATUS, "TRANSTATUS", kNull},
      {&V::SETTLE_BATCHCNT, "SETTLE_BATCHCNT", kSame},
      {&V::SETTLE_CCPURCHASECNT, "SETTLE_CCPURCHASECNT", kSame},
      {&V::SETTLE_CCPURCHASEAMT, "SETTLE_CCPURCHASEAMT", kSame},
      {&V::SETTLE_CCRETURNCNT, "SETTLE_CCRETURNCNT", kSame},
      {&V::SETTLE_CCRETURNAMT, "SETTLE_CCRETURNAMT", kSame},
      {&V::SETTLE_DBPURCHASECNT, "SETTLE_DBPURCHASECNT", kSame},
      {&V::SETTLE_DBPURCHASEAMT, "SETTLE_DBPURCHASEAMT", kSame},
      {&V::SETTLE_DBRETURNCNT, "SETTLE_DBRETURNCNT", kSame},
      {&V::SETTLE_DBRETURNAMT, "SETTLE_DBRETURNAMT", kSame},
  };
  // Every field holds a text of its own with a quote in it, so a value stored
  // under another column or with its quote doubled would show.
  CTranData row;
  for (const Column& c : columns) row.*c.field = std::string(c.name) + " o'clock";
  row.DESCRIPTION = "   ";  // blanks are a value, not an empty field
  const CTranData given = row;
  CDatabase database;
  ASSERT_TRUE(database.AddRecordData(row));
  EXPECT_EQ(row.ACCOUNT, given.ACCOUNT);  // the caller's record is not changed

  // The NULL columns are asked for by typeof, because a NULL read as text could pass for an empty
  // one. This runs before the select below, since Text uses the same db_ and would replace its
  // result.
  for (const Column& c : columns) {
    if (c.stored != kNull) continue;
    EXPECT_EQ(Text(std::string("select typeof(") + c.name + ") from QVTRANSACTION"), "null") << c.name;
  }
  db_->Exec("select * from QVTRANSACTION");
  ASSERT_EQ(db_->RecordCount(), 1);
  ASSERT_TRUE(db_->Next());
  // Decrypting here with the service's key shows that the row was encrypted under that key and not
  // another.
  const TQVEncrypt serviceKey(testing::kServiceKey);
  for (const Column& c : columns) {
    const std::string stored = db_->FieldByName(c.name).AsString();
    const std::string& plain = given.*c.field;
    if (c.stored == kSame) {
      EXPECT_EQ(stored, plain) << c.name;
    } else if (c.stored == kFixed) {
      EXPECT_EQ(stored, c.fixed) << c.name;
    } else if (c.stored == kEncrypted) {
      // Checked before decrypting: the readable text must not occur anywhere in the stored value.
      EXPECT_EQ(stored.find("o'clock"), std::string::npos) << c.name;
      EXPECT_EQ(serviceKey.DecryptString(stored), plain) << c.name;
    }
  }
  EXPECT_EQ(ErrorLog(), "");
}

// On a new store the two rows get ids 0 and 1. The first shows the filling: no type becomes 999,
// and no local time becomes the fixed clock's 09:30:15. The second shows that given values stay,
// both its type and its local time.
TEST_F(TransactionRowTest, EmptyFieldsAreNullTypeAndLocalTimeAreFilled) {
  CTranData row = Purchase("1");
  row.TRANTYPE = "";
  row.EXPYYMM = "";
  row.CHECK_CUSTOMERID = "";
  CTranData blank = Purchase("2");
  blank.ACCOUNT = "";
  blank.DATE_TIME_LOCAL = "2006-12-07 23:59:59";
  CDatabase database;
  ASSERT_TRUE(database.AddRecordData(row));
  ASSERT_TRUE(database.AddRecordData(blank));
  EXPECT_EQ(Text("select TRANTYPE from QVTRANSACTION where QVID = 0"), "999");
  EXPECT_EQ(Text("select typeof(EXPYYMM) from QVTRANSACTION where QVID = 0"), "null");
  EXPECT_EQ(Text("select typeof(CHECK_CUSTOMERID) from QVTRANSACTION where QVID = 0"), "null");
  EXPECT_EQ(Text("select DATE_TIME_LOCAL from QVTRANSACTION where QVID = 0"), "2006-12-08 09:30:15");
  EXPECT_EQ(Text("select DATE_TIME from QVTRANSACTION where QVID = 0"), "2006-12-08 09:30:15");
  // The amount is given as the text 1000 but stored as a number.
  EXPECT_EQ(Text("select typeof(AMT) from QVTRANSACTION where QVID = 0"), "integer");
  // An empty account is NULL, not an encrypted empty text.
  EXPECT_EQ(Text("select typeof(ACCOUNT) from QVTRANSACTION where QVID = 1"), "null");
  EXPECT_EQ(Text("select DATE_TIME_LOCAL from QVTRANSACTION where QVID = 1"), "2006-12-07 23:59:59");
  EXPECT_EQ(Text("select TRANTYPE from QVTRANSACTION where QVID = 1"), "1");
}

// The cases build on each other. With the counter at 41 the row gets 41 and the counter moves to
// 42. Then the counter row is deleted and the row 41 renumbered to 57, so the next id is 58 and
// the counter 59. With both tables empty, numbering starts again at 0. Changing the order would
// break the second case, which needs the row of the first.
TEST_F(TransactionRowTest, IdsComeFromTheCounterOrFollowTheHighestId) {
  struct Case {
    const char* setup;
    int64_t id;
    int64_t counter;
  };
  const Case cases[] = {
      {"update QVTRANID set NEXTQVID = 41", 41, 42},
      {"delete from QVTRANID; update QVTRANSACTION set QVID = 57 where QVID = 41", 58, 59},
      {"delete from QVTRANID; delete from QVTRANSACTION", 0, 1},
  };
  for (const Case& c : cases) {
    db_->Exec(c.setup);
    CDatabase database;
    ASSERT_TRUE(database.AddRecordData(Purchase("1"))) << c.setup;
    EXPECT_EQ(Integer("select max(QVID) from QVTRANSACTION"), c.id) << c.setup;
    EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), c.counter) << c.setup;
    // The counter row is made anew where it was missing, and there must never be a second one.
    EXPECT_EQ(Integer("select count(*) from QVTRANID"), 1) << c.setup;
  }
}

TEST_F(TransactionRowTest, LockHeldPastTheRetriesLosesNothingAndSaysSo) {
  // A short policy, so that the store gives up on the lock after a few milliseconds.
  TQVDatabase::SetDefaultRetryPolicy({3, 2ms});
  std::atomic<bool> locked{false};
  std::atomic<bool> release{false};
  // The lock is held by a connection of its own, in its own thread. BEGIN IMMEDIATE takes the
  // write lock at once, without writing anything, and the rollback gives it back with the tables
  // unchanged.
  std::thread holder([&] {
    TQVDatabase other(path_);
    other.Exec("BEGIN IMMEDIATE");
    locked = true;
    while (!release) std::this_thread::sleep_for(2ms);
    other.Rollback();
  });
  while (!locked) std::this_thread::sleep_for(1ms);
  {
    // The row goes to the spool: stored, later.
    CDatabase database;
    // True means that the row is not lost, not that it is in the table already.
    EXPECT_TRUE(database.AddRecordData(Purchase("1")));
  }
  // Has to come before the join, as the holder waits for it and would never end.
  release = true;
  holder.join();
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 0);
  // The counter stands still too: a spooled row has taken no id yet.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 0);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("CDatabase::AddRecordData: the host's answer is stored later, the database is busy ("),
            std::string::npos)
      << log;
  // Once the lock is gone the spooled row goes in first, with the id that
  // was not used up, then the next.
  CDatabase database;
  // Storing the second purchase is what brings in the first. Item 1 gets id 0 and item 2 id 1, so
  // the order of the host's answers survives the lock.
  ASSERT_TRUE(database.AddRecordData(Purchase("2")));
  EXPECT_EQ(Integer("select ITEMNO from QVTRANSACTION where QVID = 0"), 1);
  EXPECT_EQ(Integer("select ITEMNO from QVTRANSACTION where QVID = 1"), 2);
}

TEST_F(TransactionRowTest, TwoProcessesStoringAtOnceBothSucceedWithDifferentIds) {
  constexpr int kRows = 10;
  // Set before the fork so that both processes have it. It is generous, because each must wait out
  // the other's locks; giving up would spool a row instead of storing it.
  TQVDatabase::SetDefaultRetryPolicy({4000, 1ms});
  // The pipe is the starting signal: both processes block on reading one byte, so they begin
  // together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Runs in both processes and answers the number of rows that failed. Each row goes through a new
  // CDatabase, so the child does not use the db_ connection it inherited. Nothing may be thrown
  // out of it, or the child would run on into the test framework.
  const auto store = [&](const std::string& who) {
    char go = 0;
    // Without the starting byte nothing is stored, which counts as if every row had failed.
    if (::read(start[0], &go, 1) != 1) return kRows;
    int failures = 0;
    for (int i = 0; i < kRows; ++i) {
      try {
        CDatabase database;
        if (!database.AddRecordData(Purchase(who + std::to_string(i)))) ++failures;
      } catch (...) {
        ++failures;
      }
    }
    return failures;
  };
  // _exit ends the child with its failures as exit code, without the destructors and TearDown that
  // belong to the parent.
  if (child == 0) ::_exit(store("c"));
  // One byte for each process, written only once both exist.
  ASSERT_EQ(::write(start[1], "gg", 2), 2);
  const int failures = store("p");
  int status = 0;
  // The child must be finished before the rows are counted.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(start[0]);
  ::close(start[1]);
  EXPECT_EQ(failures, 0);
  // A child ended by a signal has no exit code to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 2 * kRows);
  EXPECT_EQ(Integer("select count(distinct QVID) from QVTRANSACTION"), 2 * kRows);
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION where ITEMNO like 'c%'"), kRows);
  // Ids start at 0, so 20 different ids and a next id of 20 leave no gap.
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 2 * kRows);
  // A row that had gone to the spool would have left a line here.
  EXPECT_EQ(ErrorLog(), "");
}

// The names must match exactly: other case, a trailing blank or an unknown name gives 999, the
// same code that an empty type is stored under. The codes are not continuous, as 10 is not given
// to any name here.
TEST(TransactionRowConversions, TypeNamesBecomeKdrComsOwnCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"CC Purchase", "1"},        {"CC Purchase Override", "2"}, {"CC Force", "3"},
      {"CC Return", "4"},          {"CC Return Override", "5"},   {"CC Void", "6"},
      {"CC Pre-Auth", "7"},        {"CC Partial Reversal", "8"},  {"CC Adjustment", "9"},
      {"CC Force Override", "11"}, {"CC Pre-Auth Completion", "12"}, {"DB Purchase", "100"},
      {"DB Return", "101"},        {"DB Purchase Override", "102"}, {"DB Return Override", "103"},
      {"DB Reversal", "104"},      {"CH Verification", "200"},    {"eCheck Verify", "204"},
      {"eCheck Override", "205"},  {"eCheck Void", "206"},        {"eCheck Deposit", "207"},
      {"Totals Review", "300"},    {"Force Balance", "301"},      {"Balance Tran", "302"},
      {"CC Pre-Auth Completion Override", "999"}, {"CC Settle", "999"}, {"cc purchase", "999"},
      {"CC Purchase ", "999"},     {"", "999"},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(CDatabase::GetTranTypeCode(name), code) << name;
}

TEST(TransactionRowConversions, EntryModesAmountsDatesAndTexts) {
  // Only Swiped and S, written exactly so, count as swiped. Anything else, even an empty mode, is
  // taken as keyed.
  const std::pair<const char*, const char*> modes[] = {
      {"Keyed", "K"}, {"K", "K"}, {"Swiped", "S"}, {"S", "S"}, {"swiped", "K"}, {"s", "K"}, {"", "K"}, {"X", "K"},
  };
  for (const auto& [mode, code] : modes) EXPECT_EQ(CDatabase::GetEntryModeCode(mode), code) << mode;

  // A C at the end, in either case, marks a credit and becomes a leading minus: 100.00C turns into
  // -100.00. The rest is upper-cased but not checked for being a number, so a lone C leaves just
  // the minus.
  const std::pair<const char*, const char*> amounts[] = {
      {"100.00C", "-100.00"}, {"12.34c", "-12.34"}, {"100.00", "100.00"}, {"ab", "AB"}, {"", ""}, {"C", "-"},
  };
  for (const auto& [amount, signed_] : amounts) EXPECT_EQ(CDatabase::FormatSignedAmount(amount), signed_) << amount;

  EXPECT_EQ(CDatabase::FormatDateTime("061208", "093015"), "2006-12-08 09:30:15");
  EXPECT_EQ(CDatabase::FormatDateTime("20061208", "093015"), "2006-12-08 09:30:15");
  // A six-digit date always gets 20 in front, so 99 means 2099, while eight digits are taken as
  // they are.
  EXPECT_EQ(CDatabase::FormatDateTime("991231", "235959"), "2099-12-31 23:59:59");
  // With either part empty the result is empty rather than half a date.
  EXPECT_EQ(CDatabase::FormatDateTime("", "093015"), "");
  EXPECT_EQ(CDatabase::FormatDateTime("061208", ""), "");
  // The quote is not doubled and the blanks stay.
  EXPECT_EQ(CDatabase::FormatText(" it's "), " it's ");
}

}  // namespace
}  // namespace quorlen
