/*
 * Stores transaction records through CFZTranHistory into a database under a temporary root and
 * reads the rows back with SQL. AddRecord turns the record into a row, encrypts some columns,
 * which is why the fixture keeps a key service running, and takes the id from the NEXTQVID
 * counter. A row that meets a lasting lock is spooled and goes in ahead of the next one. Further
 * tests let three writers compete for ids from separate processes, and the last one checks the
 * text conversions without a database.
 */
#include "FZCom/storage/tran_history.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/system_root.h"
#include "tests/support/running_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

class TranHistoryTest : public testing::TempRootTest {
 protected:
  // Order matters: the folder must exist before the database is opened, and VerifyAndUpgrade
  // prepares the tables before the first row goes in. The path is checked so that the tests look
  // into the very file the writers use.
  void SetUp() override {
    testing::FixClock(2007, 1, 2, 9, 5, 7);
    ASSERT_TRUE(ForceDirectories(root_.File("FZ")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    path_ = TQVDatabase::GetDatabasePath();
    ASSERT_EQ(path_, root_.File("Quorlen/History/tran.qdb"));
    db_ = std::make_unique<TQVDatabase>(path_);
    db_->VerifyAndUpgrade();
    ASSERT_TRUE(service_.Running());
  }
  // The retry policy is a static setting that some tests shorten or stretch, so it is put back
  // before the next test runs.
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(TQVRetryPolicy());
    testing::TempRootTest::TearDown();
  }

  static CFZTranData Redemption(const std::string& item) {
    CFZTranData record;
    record.TRANTYPE = CFZTranHistory::GetTranTypeCode("SV REDEMPTION");
    record.ACCOUNTENTRY = CFZTranHistory::GetEntryModeCode("Swiped");
    record.ACCOUNT = "6035710000001234";
    record.ACCOUNTX = "XXXXXXXXXXXX1234";
    record.AMT = CFZTranHistory::FormatSignedAmount("1250-");
    record.ITEMNO = item;
    record.RESULTCODE = "0000";
    record.DATE_TIME = CFZTranHistory::FormatDateTime("20070102", "090500");
    return record;
  }

  // Gives the first column of the first row; columns count from 1. The marker for no row keeps
  // that case apart from NULL, which reads as an empty text.
  std::string Text(const std::string& sql) {
    db_->Exec(sql);
    return db_->Next() ? db_->Column(1).AsString() : "<no row>";
  }
  int64_t Integer(const std::string& sql) {
    db_->Exec(sql);
    return db_->Next() ? db_->Column(1).AsInteger() : -1;
  }

  std::string path_;
  std::unique_ptr<TQVDatabase> db_;
  // Being a member, it is constructed before SetUp asks whether it is running; declared last, it
  // is destroyed first.
  const testing::RunningKeyService service_;
};

// What becomes of each field of the record in the stored row.
enum TStored { kSame, kNull, kEncrypted, kFixed };

TEST_F(TranHistoryTest, StoredColumnsAndTheirConversions) {
  struct Column {
    std::string TQVTransactionValues::*field;
    const char* name;
    TStored stored;
    const char* fixed = nullptr;
  };
  using V = TQVTransactionValues;
  const Column columns[] = {
      {&V::QVID, "QVID", kFixed, "0"},
      {&V::QVPROCESSOR, "QVPROCESSOR", kFixed, "3"},
      {&V::QVVERSION, "QVVERSION", kFixed, "6.0"},
      {&V::QVRECORDVERSION, "QVRECORDVERSION", kFixed, "1"},
      {&V::QVTRANSTATUS, "QVTRANSTATUS", kNull},
      {&V::TRANTYPE, "TRANTYPE", kSame},
      {&V::ACCOUNT, "ACCOUNT", kEncrypted},
      {&V::ACCOUNTX, "ACCOUNTX", kSame},
      {&V::ACCOUNTTYPE, "ACCOUNTTYPE", kFixed, "GFT"},
      {&V::ACCOUNTENTRY, "ACCOUNTENTRY", kSame},
      {&V::EXPYYMM, "EXPYYMM", kSame},
      {&V::AMT, "AMT", kSame},
      {&V::AMT2, "AMT2", kSame},
      {&V::BATCHAMT, "BATCHAMT", kSame},
      {&V::CASHBACKAMT, "CASHBACKAMT", kNull},
      {&V::ORIGAMT, "ORIGAMT", kNull},
      {&V::SALESTAXAMT, "SALESTAXAMT", kNull},
      {&V::MERCHANTID, "MERCHANTID", kSame},
      {&V::BANKID, "BANKID", kSame},
      {&V::HOSTTRANSID, "HOSTTRANSID", kSame},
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
      {&V::CONTACTLESS, "CONTACTLESS", kNull},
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
      {&V::PURCHASECARD, "PURCHASECARD", kNull},
      {&V::RECEIPTNO, "RECEIPTNO", kSame},
      {&V::RECEIPTNO_RAW, "RECEIPTNO_RAW", kSame},
      {&V::RECURRING, "RECURRING", kNull},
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
  CFZTranData record;
  for (const Column& c : columns) record.*c.field = std::string(c.name) + " o'clock";
  // Kept aside before the call, since the checks below compare with the plain texts and with the
  // account as it was given.
  const CFZTranData given = record;
  CFZTranHistory history;
  ASSERT_TRUE(history.AddRecord(record));
  EXPECT_EQ(record.ACCOUNT, given.ACCOUNT);  // the caller's record is not changed

  for (const Column& c : columns) {
    if (c.stored != kNull) continue;
    // Asks for the type because NULL and an empty text look the same through AsString.
    EXPECT_EQ(Text(std::string("select typeof(") + c.name + ") from QVTRANSACTION"), "null") << c.name;
  }
  db_->Exec("select * from QVTRANSACTION");
  ASSERT_EQ(db_->RecordCount(), 1);
  ASSERT_TRUE(db_->Next());
  const TQVEncrypt serviceKey(testing::kServiceKey);
  for (const Column& c : columns) {
    const std::string stored = db_->FieldByName(c.name).AsString();
    const std::string& plain = given.*c.field;
    if (c.stored == kSame) {
      EXPECT_EQ(stored, plain) << c.name;
    } else if (c.stored == kFixed) {
      EXPECT_EQ(stored, c.fixed) << c.name;
    } else if (c.stored == kEncrypted) {
      EXPECT_EQ(stored.find("o'clock"), std::string::npos) << c.name;
      EXPECT_EQ(serviceKey.DecryptString(stored), plain) << c.name;
    }
  }
}

TEST_F(TranHistoryTest, EmptyRecordIsAGiftRowOfNowWithNullElsewhere) {
  CFZTranHistory history;
  ASSERT_TRUE(history.AddRecord(CFZTranData()));
  db_->Exec("select * from QVTRANSACTION");
  ASSERT_EQ(db_->RecordCount(), 1);
  ASSERT_TRUE(db_->Next());
  const std::vector<std::string> names = db_->ColumnNames();
  // 999 is the code for a transaction type that is not known, and the local time comes from the
  // fixed clock; DATE_TIME is not listed because the record brought none.
  const std::map<std::string, std::string> filled = {
      {"QVID", "0"},          {"QVPROCESSOR", "3"},  {"QVVERSION", "6.0"},
      {"QVRECORDVERSION", "1"}, {"TRANTYPE", "999"}, {"ACCOUNTTYPE", "GFT"},
      {"DATE_TIME_LOCAL", "2007-01-02 09:05:07"},
  };
  // Goes through the columns the table really has, so a column added later that gets a value makes
  // the test fail until it is listed above.
  for (const std::string& name : names) {
    const auto found = filled.find(name);
    EXPECT_EQ(db_->FieldByName(name).AsString(), found == filled.end() ? "" : found->second) << name;
  }
  for (const char* name : {"ACCOUNT", "AMT", "DESCRIPTION", "HOSTTRANSID", "GIFT_BALANCEAMT"}) {
    EXPECT_EQ(Text(std::string("select typeof(") + name + ") from QVTRANSACTION"), "null") << name;
  }
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 1);
}

TEST_F(TranHistoryTest, ConsecutiveRowsTakeConsecutiveIdsAndTheAccountDecrypts) {
  // NEXTQVID names the id the next row will take, so from 7 on three rows use 7, 8 and 9 and leave
  // 10.
  db_->Exec("update QVTRANID set NEXTQVID = 7");
  for (const char* item : {"1", "2", "3"}) {
    // A new object for each row: the count goes on in the database and not in the object.
    CFZTranHistory history;
    ASSERT_TRUE(history.AddRecord(Redemption(item)));
  }
  EXPECT_EQ(Text("select group_concat(QVID || ':' || ITEMNO, ' ') from QVTRANSACTION order by QVID"),
            "7:1 8:2 9:3");
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 10);
  EXPECT_EQ(Text("select TRANTYPE || ' ' || ACCOUNTENTRY || ' ' || AMT || ' ' || DATE_TIME from QVTRANSACTION "
                 "where QVID = 7"),
            "402 S -1250 2007-01-02 09:05:00");
  EXPECT_EQ(TQVEncrypt(testing::kServiceKey).DecryptString(Text("select ACCOUNT from QVTRANSACTION where QVID = 8")),
            "6035710000001234");
}

TEST_F(TranHistoryTest, WithoutTheCounterRowIdsGoOnTwoAboveTheHighest) {
  struct Case {
    const char* setup;
    int64_t id;
    int64_t counter;
  };
  // Without a counter the highest id plus two is taken and the counter is put back one above it:
  // 41 gives 43 and 44. An empty table gives 1 and 2. The order of the cases counts, because the
  // second renumbers the row that the first one stored.
  const Case cases[] = {
      {"delete from QVTRANID; delete from QVTRANSACTION", 1, 2},
      {"delete from QVTRANID; update QVTRANSACTION set QVID = 41", 43, 44},
  };
  for (const Case& c : cases) {
    db_->Exec(c.setup);
    CFZTranHistory history;
    ASSERT_TRUE(history.AddRecord(Redemption("1"))) << c.setup;
    EXPECT_EQ(Integer("select max(QVID) from QVTRANSACTION"), c.id) << c.setup;
    EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), c.counter) << c.setup;
    EXPECT_EQ(Integer("select count(*) from QVTRANID"), 1) << c.setup;
  }
  // From then on the counter gives the ids.
  CFZTranHistory history;
  ASSERT_TRUE(history.AddRecord(Redemption("2")));
  EXPECT_EQ(Integer("select max(QVID) from QVTRANSACTION"), 44);
}

TEST_F(TranHistoryTest, LockHeldPastTheRetriesSpoolsTheRowWhichLandsBeforeTheNext) {
  // Few and short retries, so AddRecord gives up while the lock is still held instead of waiting
  // for it.
  TQVDatabase::SetDefaultRetryPolicy({3, 2ms});
  db_->Exec("update QVTRANID set NEXTQVID = 5");
  std::atomic<bool> locked{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    TQVDatabase other(path_);
    // SQLite's BEGIN IMMEDIATE takes the write lock at once, without a write. It is held on a
    // connection of its own because a connection does not lock itself out. The flag goes up
    // afterwards, so the row is not tried too early.
    other.Exec("BEGIN IMMEDIATE");
    locked = true;
    while (!release) std::this_thread::sleep_for(2ms);
    other.Rollback();
  });
  while (!locked) std::this_thread::sleep_for(1ms);
  {
    CFZTranHistory history;
    // True although the row is not in the table yet: spooling counts as accepted. EXPECT and not
    // ASSERT, because a return from here would destroy a thread that is still running, which ends
    // the program.
    EXPECT_TRUE(history.AddRecord(Redemption("1")));
  }
  release = true;
  holder.join();
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 0);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 5);
  // Once the lock is gone the spooled row goes in first, with the id that
  // was not used up, then the next.
  CFZTranHistory history;
  ASSERT_TRUE(history.AddRecord(Redemption("2")));
  EXPECT_EQ(Integer("select ITEMNO from QVTRANSACTION where QVID = 5"), 1);
  EXPECT_EQ(Integer("select ITEMNO from QVTRANSACTION where QVID = 6"), 2);
}

// The system's three row writers, each in a process of its own, storing at
// once into a table whose counter row is gone.
TEST_F(TranHistoryTest, IdsNeverCollideWithKdrComsAndTheServersRows) {
  constexpr int kRows = 8;
  // So many retries that a writer waits for the others instead of spooling; set before the fork so
  // that the children inherit it.
  TQVDatabase::SetDefaultRetryPolicy({4000, 1ms});
  // The first writer to get the lock has to bring the counter back from the highest id, 41, while
  // the others are pressing for ids too.
  db_->Exec("delete from QVTRANID");
  db_->Exec("insert into QVTRANSACTION (QVID, QVPROCESSOR) values (41, 1)");
  using TStore = std::function<bool(const std::string& item)>;
  // Writer 0 runs in this process, 1 and 2 in the children. The first stores its rows as processor
  // 3 by itself, and the last is given 2 here.
  const TStore writers[] = {
      [](const std::string& item) { return CFZTranHistory().AddRecord(Redemption(item)); },
      [](const std::string& item) {
        CTranData row = Redemption(item);
        row.TRANTYPE = CDatabase::GetTranTypeCode("CC Purchase");
        return CDatabase().AddRecordData(row);
      },
      [](const std::string& item) {
        CFZTranData row = Redemption(item);
        row.QVPROCESSOR = "2";
        return TQVDatabase().InsertTransaction(row);
      },
  };
  // Starting gate: the processes block on the empty pipe until a byte arrives, so that they begin
  // together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  // Each writer's failures, counted in its own process.
  const auto store = [&](int writer) {
    char go = 0;
    if (::read(start[0], &go, 1) != 1) return kRows;
    int failures = 0;
    for (int i = 0; i < kRows; ++i) {
      try {
        if (!writers[writer](std::to_string(writer) + "-" + std::to_string(i))) ++failures;
      } catch (...) {
        ++failures;
      }
    }
    return failures;
  };
  pid_t children[2];
  for (int n = 0; n < 2; ++n) {
    children[n] = ::fork();
    ASSERT_GE(children[n], 0);
    // The number of failures, at most 8, travels as the exit status. _exit skips destructors and
    // exit handlers, so the child does not take down the database, key service or folder of the
    // parent.
    if (children[n] == 0) ::_exit(store(n + 1));
  }
  // One byte for each of the three processes, this one included, since each reads one.
  ASSERT_EQ(::write(start[1], "ggg", 3), 3);
  EXPECT_EQ(store(0), 0);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ::close(start[0]);
  ::close(start[1]);
  // The row with id 41 was there before, so 3 times 8 gives 24 new rows; the distinct ids below
  // come to 25 with it.
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION where QVID <> 41"), 3 * kRows);
  EXPECT_EQ(Integer("select count(distinct QVID) from QVTRANSACTION"), 3 * kRows + 1);
  for (const char* processor : {"1", "2", "3"}) {
    EXPECT_EQ(Integer(std::string("select count(*) from QVTRANSACTION where QVID <> 41 and QVPROCESSOR = ") +
                      processor),
              kRows)
        << processor;
  }
  EXPECT_EQ(Integer("select NEXTQVID - max(QVID) from QVTRANID, QVTRANSACTION"), 1);
  EXPECT_EQ(Integer("select count(*) from QVTRANID"), 1);
}

TEST(TranHistoryConversions, SignedAmountsDatesTypesAndEntryModes) {
  struct Case {
    std::function<std::string()> convert;
    const char* expected;
  };
  // The last character is dropped whatever it is, and a '-' there moves to the front: 125- gives
  // -125, 125+ gives 125, and 125 gives 12. The closures keep bare pointers, which is enough
  // because the texts are literals.
  const auto amount = [](const char* text) { return [text] { return CFZTranHistory::FormatSignedAmount(text); }; };
  const auto when = [](const char* date, const char* time) {
    return [date, time] { return CFZTranHistory::FormatDateTime(date, time); };
  };
  // The name has to match in full, case and blanks included; the near misses in the table give
  // 999.
  const auto type = [](const char* name) { return [name] { return CFZTranHistory::GetTranTypeCode(name); }; };
  // Swiped and S give S; the other texts here, the empty one and swiped in lower case among them,
  // give K.
  const auto entry = [](const char* mode) { return [mode] { return CFZTranHistory::GetEntryModeCode(mode); }; };
  const Case cases[] = {
      {amount("125-"), "-125"},
      {amount("125+"), "125"},
      {amount("125"), "12"},
      {amount("0000012500-"), "-0000012500"},
      {amount("-"), "-"},
      {amount("5"), ""},
      {amount(""), ""},
      {when("20070102", "000007"), "2007-01-02 00:00:07"},
      {when("20060323", "090503"), "2006-03-23 09:05:03"},
      {when("", "090503"), ""},
      {when("20060323", ""), ""},
      {type("SV ISSUANCE"), "400"},
      {type("SV ACTIVATION"), "401"},
      {type("SV REDEMPTION"), "402"},
      {type("SV TRANSACTION VOID"), "403"},
      {type("SV ADJUSTMENT"), "404"},
      {type("SV RETURN ISSUANCE"), "405"},
      {type("SV BALANCE INQUIRY"), "406"},
      {type("SV MULTI ISSUANCE"), "407"},
      {type("SV MULTI ISSUANCE VALUE"), "408"},
      {type("SV ACCOUNT COMBINATION"), "409"},
      {type("SV ACCOUNT REPLACEMENT"), "410"},
      {type("SV BATCH CLOSEOUT"), "411"},
      {type("SV TIP REDEMPTION"), "412"},
      {type("sv issuance"), "999"},
      {type("SV ISSUANCE "), "999"},
      {type(""), "999"},
      {entry("Keyed"), "K"},
      {entry("Swiped"), "S"},
      {entry("S"), "S"},
      {entry("swiped"), "K"},
      {entry(""), "K"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].convert(), cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace quorlen
