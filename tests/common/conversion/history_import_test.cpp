// The import of upgraded history files into the transaction database and the
// finishing work of a run (type fix, renumbering, encrypted backups), with
// the crash windows stopped through the test hook and the work run again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "common/crypto/key_material.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/common/conversion/record_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;
using TCrashPoint = TTranFileConvert::TCrashPoint;

constexpr const char* kFile = "TRN_20050301.dat";
constexpr const char* kImportedTime = "2005-03-01 14:30:00";

// A 3.1 credit line of its own amount, so lines differ in the duplicate test.
std::string Credit(int amount) {
  // Type, account, date and time keep their defaults, so Credit(1001) called twice gives the same
  // line, while Credit(1002) differs from it in amount 1002 and receipt R1002.
  return CreditLine(TLayout::V31, {.amount = std::to_string(amount), .receipt = "R" + std::to_string(amount)});
}

// Tests seed rows and read results through store_, a connection no converter is handed. The base
// fixture comes up first and goes down last, and store_ is opened and closed in between.
class HistoryImportTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    store_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    store_->VerifyAndUpgrade();
  }
  void TearDown() override {
    // The retry policy is a process-wide default, so a test that shortens or lengthens it would
    // otherwise change how long the tests after it wait for a lock.
    TQVDatabase::SetDefaultRetryPolicy(TQVRetryPolicy());
    store_.reset();
    RecordTest::TearDown();
  }

  // The condition is spliced into the statement as it stands, and the default "1 = 1" counts the
  // whole table. The -1 for a missing result row can't equal an expected count, so a query that
  // gives nothing shows up as a failure.
  int64_t Count(const std::string& where = "1 = 1") {
    store_->Exec("select count(*) from QVTRANSACTION where " + where);
    return store_->Next() ? store_->Column(1).AsInteger() : -1;
  }
  // Imported rows are told from those of the running system by their version text, which they keep
  // when they are renumbered.
  int64_t Imported() { return Count("QVVERSION = 'pre-6.0'"); }

  // A row of the running system with a marker in HOSTTRANSID.
  void Running(const std::string& marker, const std::string& localTime) {
    // The ASSERT below leaves this helper but not the test that called it; a failed insert still
    // marks the test as failed, and its later counts are then off by one.
    TQVTransactionValues values;
    values.QVPROCESSOR = "1";
    values.TRANTYPE = "1";
    values.AMT = "100";
    values.HOSTTRANSID = marker;
    values.DATE_TIME_LOCAL = localTime;
    ASSERT_TRUE(store_->InsertTransaction(values));
  }

  // The converter comes from the caller, so a test can set its hooks beforehand and read its
  // Errors afterwards. The file is written anew each time, which lets a test put back one that an
  // earlier import deleted.
  void Import(const std::string& text, TTranFileConvert& convert, const std::string& name = kFile) {
    WriteHistory(name, text);
    convert.ConvertSingleFileToVersion60(History(name), kCreditKind);
  }

  // "id marker" of every row in id order, and NEXTQVID last.
  std::vector<std::string> Ids() {
    // Holding ids, markers and the counter in one list lets a single comparison show both that the
    // rows are in the right order and that the next id to be given out fits them.
    std::vector<std::string> ids;
    store_->Exec("select QVID, HOSTTRANSID from QVTRANSACTION order by QVID");
    while (store_->Next()) {
      const std::string id = store_->Column(1).AsString();  // the column object is shared: copy first
      ids.push_back(id + " " + store_->Column(2).AsString());
    }
    store_->Exec("select NEXTQVID from QVTRANID");
    ids.push_back(store_->Next() ? "next " + store_->Column(1).AsString() : "no counter");
    return ids;
  }

  std::unique_ptr<TQVDatabase> store_;
};

// Follows one good file from start to end: one running row and three lines give four rows, the
// imported ones under provisional ids from 10000000 up, well apart from the running system's ids
// until the renumbering.
TEST_F(HistoryImportTest, AFileBecomesRowsAndGoesWithItsCopyKept) {
  Running("live1", "2005-03-01 09:00:00");
  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  const std::string text = FileText({Credit(1001), Credit(1002), Credit(1003)});
  Import(text, convert);
  // A streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list here.
  EXPECT_TRUE(convert.Errors.empty()) << convert.Errors.front();
  EXPECT_EQ(Imported(), 3);
  EXPECT_EQ(Count("QVID >= 10000000"), 3);
  EXPECT_EQ(Count(), 4);
  EXPECT_FALSE(FileExists(History(kFile)));
  // Its copy is kept encrypted from the moment it is written.
  EXPECT_EQ(BackupText("6.0 TranFiles", kFile), text);
  // The copy's name ends in .enc_dat; a .dat file in the backup folder would mean the card data
  // was also left there in clear.
  EXPECT_FALSE(FileExists(Backup("6.0 TranFiles", kFile)));
  EXPECT_EQ(Mode(Backup("6.0 TranFiles", EncryptedName(kFile))), 0600u);
  EXPECT_EQ(Mode(root_.File("Quorlen/Backup/6.0 TranFiles")), 0770u);
  // The position is set to 0 before the maximum of 3 lines is known, then moves by one for each
  // line. Every step ends with "messages", so the order of the calls is part of what is checked.
  const std::vector<std::string> expected = {"position 1 0", "maximum 1 3", "messages", "position 1 1", "messages",
                                             "position 1 2", "messages",    "position 1 3", "messages"};
  EXPECT_EQ(progress.Calls, expected);

  // Missing and empty files: nothing happens, nothing is logged.
  WriteHistory("TRN_empty.dat", "");
  // An empty file stays where it is and gets no copy, unlike a file whose lines were all imported
  // or found to be stored already.
  convert.ConvertSingleFileToVersion60(History("TRN_empty.dat"), kCreditKind);
  convert.ConvertSingleFileToVersion60(History("TRN_missing.dat"), kCreditKind);
  EXPECT_TRUE(FileExists(History("TRN_empty.dat")));
  EXPECT_FALSE(FileExists(Backup("6.0 TranFiles", "TRN_empty.enc_dat")));
  EXPECT_TRUE(convert.Errors.empty());
  EXPECT_EQ(Count(), 4);
}

// Duplicates are caught both within one file and across runs: the three lines hold two different
// transactions, so two rows come out, and importing the same text again leaves it at two.
TEST_F(HistoryImportTest, ARowAlreadyStoredIsNotStoredAgain) {
  TTranFileConvert convert;
  Import(FileText({Credit(1001), Credit(1001), Credit(1002)}), convert);
  EXPECT_EQ(Imported(), 2);
  // The file restored from its copy and imported again adds nothing.
  const std::string copy = BackupText("6.0 TranFiles", kFile);
  // An empty copy would import nothing and still leave two rows, so the check on the second import
  // would prove nothing without this.
  ASSERT_FALSE(copy.empty());
  TTranFileConvert again;
  // A fresh converter has no memory of the first import, so the rows must be recognised from the
  // database. The file goes all the same, since each of its lines is already stored.
  Import(copy, again);
  EXPECT_EQ(Imported(), 2);
  EXPECT_FALSE(FileExists(History(kFile)));
  EXPECT_TRUE(convert.Errors.empty());
  EXPECT_TRUE(again.Errors.empty());
}

TEST_F(HistoryImportTest, ARefusedRowIsLoggedAndTheOthersAreCommitted) {
  // Ids start at 10000000, so the trigger hits the second of the three lines. The third is stored,
  // which shows that a refused row uses up its id: with 10000001 tried again, it would be refused
  // too.
  store_->Exec("create trigger REFUSE before insert on QVTRANSACTION when new.QVID = 10000001"
               " begin select raise(abort, 'refused by test'); end");
  TTranFileConvert convert;
  Import(FileText({Credit(1001), Credit(1002), Credit(1003)}), convert);
  // One refused row makes three log entries: the database's message, the statement that was
  // refused and an empty line as separator.
  ASSERT_EQ(convert.Errors.size(), 3u);
  EXPECT_EQ(convert.Errors[0], "refused by test");
  EXPECT_EQ(convert.Errors[1].rfind("insert into QVTRANSACTION(", 0), 0u) << convert.Errors[1];
  EXPECT_EQ(convert.Errors[2], "");
  EXPECT_EQ(Imported(), 2);
  // A refused row does not hold the file back; the line can still be found in the encrypted copy
  // and the statement in the log.
  EXPECT_FALSE(FileExists(History(kFile)));
}

TEST_F(HistoryImportTest, ALineWhoseBuilderFailedIsSkippedWithItsOwnLogLine) {
  TTranFileConvert convert;
  // Stands in for the card encryption and fails for the default test card alone. The output is set
  // even on failure, so the converter has to go by the result and not by whether the text is
  // empty.
  convert.EncryptCardData = [](const std::string& plain, std::string& encrypted) {
    encrypted = "x";
    return plain != kVisa;
  };
  // A second account is needed because the hook above decides by card number: line one, with the
  // default card, fails and line two passes.
  THistoryValues other;
  other.account = "4012888888881881";
  other.amount = "2002";
  Import(FileText({Credit(1001), CreditLine(TLayout::V31, other)}), convert);
  // One line of the builder's, none of a refused statement.
  EXPECT_EQ(convert.Errors, std::vector<std::string>{"GetTWLTranTo60DBSQL:  Cannot encrypt the card number"});
  // The skipped line leaves no half-filled row behind; the count by amount shows that the stored
  // row is the one of the second line.
  EXPECT_EQ(Imported(), 1);
  EXPECT_EQ(Count("AMT = 2002"), 1);
}

// The rows of a file are committed together and the file is deleted after that. A stop before the
// commit leaves no rows and the whole file; a stop after it leaves all rows and the file, and the
// duplicate test makes the next run harmless.
TEST_F(HistoryImportTest, AStopInsideTheImportLosesAndDoublesNothing) {
  const std::string text = FileText({Credit(1001), Credit(1002), Credit(1003)});
  struct Case {
    const char* name;
    TCrashPoint point;
    int stopAt;  // the call of the point that stops
    int64_t rowsAfterStop;
  };
  for (const Case& c : {Case{"middle of the file", TCrashPoint::LineImported, 2, 0},
                        Case{"after the commit, before the delete", TCrashPoint::Committed, 1, 3}}) {
    // The first case ends with three rows stored. Left in place, they would make the second case's
    // lines duplicates, and its count of 3 after the stop would say nothing about the commit.
    store_->Exec("delete from QVTRANSACTION");
    TTranFileConvert stopped;
    int calls = 0;
    stopped.CrashHookForTesting = [&](TCrashPoint point, TQVDatabase&) {
      // The counter moves just for the point under test, since && skips the increment for other
      // points. With stopAt 2 the first line passes and the second throws, with one more line
      // still to come.
      if (point == c.point && ++calls == c.stopAt) throw std::runtime_error("stopped");
    };
    Import(text, stopped);
    // The exception does not reach the caller: it is caught in the conversion and logged once
    // under the method's name.
    EXPECT_EQ(stopped.Errors, std::vector<std::string>{"ConvertSingleFileToVersion60:  stopped"}) << c.name;
    EXPECT_EQ(Imported(), c.rowsAfterStop) << c.name;
    EXPECT_EQ(ReadHistory(kFile), text) << c.name;

    TTranFileConvert again;
    // Works on the file the stop left behind, without writing it again, as a real second run
    // would.
    again.ConvertSingleFileToVersion60(History(kFile), kCreditKind);
    EXPECT_TRUE(again.Errors.empty()) << c.name;
    EXPECT_EQ(Imported(), 3) << c.name;
    EXPECT_FALSE(FileExists(History(kFile))) << c.name;
  }
}

// Covers a run that ended between import and renumbering. The first file takes ids 10000000 and
// 10000001, so a second converter that simply began at the start would collide with them.
TEST_F(HistoryImportTest, ARunAfterAnUnnumberedImportTakesIdsAboveItsRows) {
  Running("live1", "2005-03-01 09:00:00");
  TTranFileConvert first;
  Import(FileText({Credit(1001), Credit(1002)}), first, "TRN_20050301.dat");
  // The run ended before its renumbering; the next one counts from the start again.
  TTranFileConvert next;
  Import(FileText({Credit(2001), Credit(2002)}), next, "TRN_20050302.dat");
  EXPECT_TRUE(next.Errors.empty()) << next.Errors.front();
  EXPECT_EQ(Imported(), 4);
  // Both rows of the second file lie above the two of the first, with ids 10000002 and 10000003.
  EXPECT_EQ(Count("QVID >= 10000002"), 2);
  next.UpdateQVIDValues();
  EXPECT_TRUE(next.Errors.empty());
  // One running row and four imported ones close up to 1 to 5 without gaps, and the counter then
  // stands at 6.
  EXPECT_EQ(Count("QVID between 1 and 5"), 5);
  EXPECT_EQ(Ids().back(), "next 6");
}

TEST_F(HistoryImportTest, ABusyDatabaseIsWaitedForAndThenGivenUp) {
  const std::string text = FileText({Credit(1001)});
  // A second connection plays another program that holds the database. BEGIN IMMEDIATE takes the
  // write lock at once, without writing anything, so the converter's own write has to wait.
  TQVDatabase other(TQVDatabase::GetDatabasePath());

  // Held past the last retry: logged, the file neither backed up, imported nor deleted.
  TQVDatabase::SetDefaultRetryPolicy({3, 2ms});
  other.Exec("BEGIN IMMEDIATE");
  TTranFileConvert refused;
  Import(text, refused);
  other.Exec("ROLLBACK");
  ASSERT_EQ(refused.Errors.size(), 1u);
  EXPECT_EQ(refused.Errors[0].rfind("ConvertSingleFileToVersion60:  ", 0), 0u) << refused.Errors[0];
  EXPECT_EQ(ReadHistory(kFile), text);
  EXPECT_FALSE(FileExists(Backup("6.0 TranFiles", EncryptedName(kFile))));
  EXPECT_EQ(Imported(), 0);

  // Held briefly: the file waits and is imported.
  TQVDatabase::SetDefaultRetryPolicy({500, 10ms});
  other.Exec("BEGIN IMMEDIATE");
  // Written by this thread and read by the other, hence atomic. The thread starts counting its 30
  // ms when the flag is set, right before the conversion, so the time it takes the thread to start
  // does not use up the hold.
  std::atomic<bool> waiting{false};
  std::thread release([&] {
    while (!waiting) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(30ms);
    // The connection is left to this thread from its start until the join; the test itself does
    // not touch it in between.
    other.Exec("ROLLBACK");
  });
  TTranFileConvert waited;
  WriteHistory(kFile, text);
  waiting = true;
  waited.ConvertSingleFileToVersion60(History(kFile), kCreditKind);
  release.join();
  EXPECT_TRUE(waited.Errors.empty()) << waited.Errors.front();
  EXPECT_EQ(Imported(), 1);
  EXPECT_FALSE(FileExists(History(kFile)));
}

// A duplicate test that fails can't tell a new line from a stored one, so the rows of the whole
// file are rolled back and the file is kept for another run.
TEST_F(HistoryImportTest, AFailingDuplicateTestKeepsTheFile) {
  const std::string text = FileText({Credit(1001), Credit(1002)});
  TTranFileConvert convert;
  // The real test failing once, after the first line.
  convert.CrashHookForTesting = [&](TCrashPoint point, TQVDatabase& database) {
    // After the first line the next id is 10000001 and after the second 10000002, so the condition
    // holds once. The text passed as the type is not a number and is refused with a log entry.
    if (point == TCrashPoint::LineImported && convert.NextTransactionId == 10000001) {
      convert.IsDuplicate(database, "1 or 1=1", "X", "1", "", "", "");
    }
  };
  Import(text, convert);
  EXPECT_EQ(convert.Errors, std::vector<std::string>{"IsDuplicate:  '1 or 1=1' is not a valid transaction type"});
  // The failure is remembered by the converter after the call, so the import learns of it even
  // though the hook ignores what IsDuplicate returned.
  EXPECT_TRUE(convert.DuplicateTestFailed());
  EXPECT_EQ(Imported(), 0);
  EXPECT_EQ(ReadHistory(kFile), text);
}

// Row 10 is the pre-authorization. Rows 11 to 13 follow it with the same approval and one of three
// descriptions and become type 12; each other row of type 999 misses one condition: order,
// approval, description, processor or version.
TEST_F(HistoryImportTest, CompletionsAfterAPreAuthorizationGetTheirType) {
  struct Row {
    int id;
    int type;
    int processor;
    const char* version;
    const char* description;
    const char* approval;
    int expected;
  };
  const Row rows[] = {
      {5, 999, 1, "pre-6.0", "AP", "A1", 999},  // before the pre-authorization
      {10, 7, 1, "pre-6.0", "PREAUTH", "A1", 7},
      {11, 999, 1, "pre-6.0", "AP", "A1", 12},
      {12, 999, 1, "pre-6.0", "AP DUPE", "A1", 12},
      {13, 999, 1, "pre-6.0", "MUST BALANCE NOW", "A1", 12},
      {14, 999, 1, "pre-6.0", "AP", "A2", 999},  // no pre-authorization of that approval
      {15, 999, 1, "pre-6.0", "SALE", "A1", 999},
      {16, 999, 2, "pre-6.0", "AP", "A1", 999},
      {17, 999, 1, "6.0", "AP", "A1", 999},
  };
  for (const Row& r : rows) {
    // Written by direct SQL so that each row's id, type and version can be chosen. The masked
    // account is the same in all rows, so it makes no difference between them.
    store_->Exec("insert into QVTRANSACTION (QVID, TRANTYPE, QVPROCESSOR, QVVERSION, DESCRIPTION, ACCOUNTX, "
                 "APPROVALCODE) values (" +
                 std::to_string(r.id) + ", " + std::to_string(r.type) + ", " + std::to_string(r.processor) + ", '" +
                 r.version + "', '" + r.description + "', 'XXXXXXXXXXXX1111', '" + r.approval + "')");
  }
  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  convert.FixTranType999();
  EXPECT_EQ(progress.Calls, (std::vector<std::string>{"busy", "idle"}));
  for (const Row& r : rows) {
    // Asks for id and type together, so a row that has vanished fails here as well as one with the
    // wrong type.
    EXPECT_EQ(Count("QVID = " + std::to_string(r.id) + " and TRANTYPE = " + std::to_string(r.expected)), 1)
        << r.id;
  }
  // Without a row of type 999 nothing is done.
  store_->Exec("delete from QVTRANSACTION where TRANTYPE = 999");
  TRecordedProgress quiet;
  // The rows changed to type 12 and the pre-authorization are still there; with no 999 left, the
  // progress display is not even set to busy.
  TTranFileConvert(&quiet).FixTranType999();
  EXPECT_TRUE(quiet.Calls.empty());
}

TEST_F(HistoryImportTest, TheRenumberingFollowsLocalTime) {
  // 500 running rows at the odd minutes, 200 imported at the even ones; two
  // ties: running 3 with imported 0, and imported 1 with imported 2.
  const auto at = [](int minute) {
    char text[32];
    // The minutes used here go up to 999, which gives 2005-03-01 16:39:00, so all rows fall on the
    // first day. The fixed width makes text order the same as time order.
    std::snprintf(text, sizeof text, "2005-03-%02d %02d:%02d:00", 1 + minute / 1440, minute / 60 % 24, minute % 60);
    return std::string(text);
  };
  // The map sorts by text: first the time, then 0 for running or 1 for imported rows, then the old
  // order. Adding 100000 keeps that last part at six digits, since "10" would otherwise sort
  // before "9".
  std::map<std::string, std::string> order;  // time + old order -> marker
  store_->Exec("begin");
  for (int i = 0; i < 500; ++i) {
    const std::string time = at(2 * i + 1);
    const std::string marker = "r" + std::to_string(i);
    store_->Exec("insert into QVTRANSACTION (QVID, TRANTYPE, HOSTTRANSID, DATE_TIME_LOCAL) values (" +
                 store_->NextQVID() + ", 1, '" + marker + "', '" + time + "')");
    order[time + " 0 " + std::to_string(100000 + i)] = marker;
  }
  for (int k = 0; k < 200; ++k) {
    std::string time = at(2 * k);
    // Puts imported 0 at minute 7, the minute of running 3, where the running row must come first.
    if (k == 0) time = at(2 * 3 + 1);
    // Puts imported 2 at minute 2, the minute of imported 1, where the lower old id must come
    // first.
    if (k == 2) time = at(2 * 1);
    // These rows take provisional ids and leave the counter alone, whereas the running rows above
    // drew theirs from it.
    store_->Exec("insert into QVTRANSACTION (QVID, TRANTYPE, QVVERSION, HOSTTRANSID, DATE_TIME_LOCAL) values (" +
                 std::to_string(10000000 + k) + ", 1, 'pre-6.0', 'i" + std::to_string(k) + "', '" + time + "')");
    order[time + " 1 " + std::to_string(100000 + k)] = "i" + std::to_string(k);
  }
  store_->Exec("commit");
  std::vector<std::string> expected;
  int n = 0;
  // The list begins r0, i1, i2, r1, r2, i3, r3, i0, i4 under the ids 1 to 9; both ties are in it,
  // and i0 has moved behind r3.
  for (const auto& [key, marker] : order) expected.push_back(std::to_string(++n) + " " + marker);
  expected.push_back("next 701");

  // Stopped in the middle: every id and the counter as before.
  const std::vector<std::string> before = Ids();
  TTranFileConvert stopped;
  // With 700 rows and chunks of 100 the hook throws when most rows still have their old ids, so a
  // chunk committed by itself would show in the comparison below.
  stopped.RenumberChunkRows = 100;
  stopped.CrashHookForTesting = [](TCrashPoint point, TQVDatabase&) {
    if (point == TCrashPoint::RenumberedChunk) throw std::runtime_error("stopped");
  };
  stopped.UpdateQVIDValues();
  EXPECT_EQ(stopped.Errors, std::vector<std::string>{"UpdateQVIDValues:  stopped"});
  EXPECT_EQ(Ids(), before);

  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  // 700 rows in chunks of 300 make two full chunks and a last one of 100, hence the positions 300,
  // 600 and 700.
  convert.RenumberChunkRows = 300;
  convert.UpdateQVIDValues();
  EXPECT_TRUE(convert.Errors.empty()) << convert.Errors.front();
  EXPECT_EQ(Ids(), expected);
  const std::vector<std::string> steps = {"maximum 2 700", "position 2 0", "position 2 300", "messages",
                                          "position 2 600", "messages",    "position 2 700", "messages"};
  EXPECT_EQ(progress.Calls, steps);

  // Nothing imported: nothing changes.
  const std::vector<std::string> renumbered = Ids();
  // The rows still carry the version "pre-6.0", but their ids now run from 1 to 700; running the
  // step again must leave ids and counter as they are.
  TTranFileConvert idle;
  idle.UpdateQVIDValues();
  EXPECT_TRUE(idle.Errors.empty());
  EXPECT_EQ(Ids(), renumbered);
}

// Plain backups an older release left are encrypted under the card-data key.
TEST_F(HistoryImportTest, BackupsAreEncryptedInPlaceOfThePlainFiles) {
  // Three backups in three folders: one with an older encrypted copy beside it, one plain case,
  // and one whose encryption can't succeed.
  const std::string first = root_.File("Quorlen/Backup/1.1 Tran Files/TRN_20050301.dat");
  const std::string last = root_.File("Quorlen/Backup/6.0 TranFiles/DBT_20050302.dat");
  const std::string failing = root_.File("Quorlen/Backup/5.04 Tran Files/EFS_20050303.dat");
  root_.Write("Quorlen/Backup/1.1 Tran Files/TRN_20050301.dat", "first\r\n");
  root_.Write("Quorlen/Backup/1.1 Tran Files/TRN_20050301.enc_dat", "an earlier run's copy");
  root_.Write("Quorlen/Backup/6.0 TranFiles/DBT_20050302.dat", "last\r\n");
  root_.Write("Quorlen/Backup/5.04 Tran Files/EFS_20050303.dat", "kept\r\n");
  // A folder in the encrypted copy's place makes that encryption fail.
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Backup/5.04 Tran Files/EFS_20050303.enc_dat")));
  for (const std::string& file : {first, last, failing}) ::chmod(file.c_str(), 0600);

  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  convert.EncryptBackupFiles();
  // The failure is logged with the file's path and its plain backup stays, since it is then the
  // sole copy; the other two files are still encrypted.
  EXPECT_EQ(convert.Errors, std::vector<std::string>{"EncryptFilesInList:  Cannot encrypt the backup " + failing});
  EXPECT_EQ(root_.Read("Quorlen/Backup/5.04 Tran Files/EFS_20050303.dat"), "kept\r\n");
  // The failed file counts as done, so the position still reaches 3 of 3. The last text is empty
  // and clears the file count from the display.
  const std::vector<std::string> expected = {
      "maximum 3 3", "position 3 0", "text 1 (1/3)", "messages", "position 3 1", "text 1 (2/3)", "messages",
      "position 3 2", "text 1 (3/3)", "messages", "position 3 3", "text 1 ", "messages"};
  EXPECT_EQ(progress.Calls, expected);

  const TQVEncrypt cipher;
  for (const auto& [plain, content] : {std::pair{first, "first\r\n"}, std::pair{last, "last\r\n"}}) {
    // Takes off the four characters of ".dat" and adds the new ending, so TRN_20050301.dat is
    // looked for as TRN_20050301.enc_dat.
    const std::string encrypted = plain.substr(0, plain.size() - 4) + ".enc_dat";
    EXPECT_FALSE(FileExists(plain)) << plain;
    EXPECT_EQ(Mode(encrypted), 0600u) << encrypted;
    const std::string decrypted = root_.File("decrypted");
    ASSERT_TRUE(cipher.DecryptFile(encrypted, decrypted, false)) << encrypted;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(decrypted, bytes));
    // For the first file this also shows that the older copy was replaced, as its text would not
    // decrypt to "first".
    EXPECT_EQ(bytes, content) << encrypted;
  }
}

}  // namespace
}  // namespace quorlen::testing
