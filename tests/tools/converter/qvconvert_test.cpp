// QVConvert as a program: offscreen in a system root of the test's own, with
// the test's key service, its boxes written to standard error.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/store/qv_database.h"
#include "common/system/ou_reg.h"
#include "common/system/system_helpers.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "tests/common/conversion/converter_fixture.h"
#include "tests/common/conversion/history_set.h"
#include "tests/support/build_dir.h"
#include "tests/support/running_key_service.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

// Shared by two tests: one expects this text under a held server lock, the other expects it to be
// absent when the lock merely cannot be taken.
constexpr const char* kServerRunning =
    "The Quorlen Server is running.  Use its menu command \"Convert Transaction Files to v6\", or stop the server, "
    "to convert the transaction files.";

// The canonical path matters because a test derives the server's expected path from this program's
// folder; canonical throws if the program has not been built.
std::string QVConvert() {
  return std::filesystem::canonical(BuildDir() + "/server/shell/QVConvert").string();
}

// Runs the real program as a child process and judges it by its exit code, its standard error, and
// the files, registry values and rows it leaves in the test's system root.
class QVConvertTest : public ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    keyService_ = std::make_unique<RunningKeyService>();
    RearmKeyFetch();
    ForceDirectories(root_.File("Quorlen/History"));
  }
  // The key service stops before the base class takes down the surroundings it was started in.
  void TearDown() override {
    keyService_.reset();
    RearmKeyFetch();
    ConverterTest::TearDown();
  }

  // Takes the program as a parameter so that a test can start a copy from another folder.
  TCapturedRun Run(const std::string& program = QVConvert()) const {
    return RunCaptured({program}, "", 120s);
  }
  // Opened on first use, so a test that never asks for the store does not create the database file
  // whose absence it checks.
  TQVDatabase& Store() {
    if (!store_) store_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    return *store_;
  }
  // Reads the first column of every row into a vector before returning, so the shared connection
  // is free for the next query even while a caller loops over the result.
  std::vector<std::string> Column(const std::string& sql) {
    Store().Exec(sql);
    std::vector<std::string> values;
    while (Store().Next()) values.push_back(Store().Column(1).AsString());
    return values;
  }
  std::string Log() const { return root_.Read("Quorlen/ConversionErrors.log"); }
  // The one line on standard error of a run that logged errors.
  std::string LogLine() const {
    return "QVConvert: the conversion found errors; they are listed in " + root_.File("Quorlen/ConversionErrors.log") +
           "\n";
  }
  bool LogExists() const { return FileExists(root_.File("Quorlen/ConversionErrors.log")); }
  // Looks into subfolders but returns bare file names. They are sorted because directory iteration
  // has no set order, and a missing folder counts as empty.
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    const std::string path = root_.File(folder);
    if (!std::filesystem::exists(path)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Held by pointer so that a test can stop the service before it runs the program.
  std::unique_ptr<RunningKeyService> keyService_;
  std::unique_ptr<TQVDatabase> store_;
};

// Having nothing to convert is a success: the five fixed files are still counted, the exit code is
// 0 and the database is created.
TEST_F(QVConvertTest, WithoutHistoryTheWindowCountsTheFixedFilesAndWritesNoLog) {
  const TCapturedRun run = Run();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Transaction file: (1/5)  CC_CHFile.dat"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Transaction file: (5/5)  SV_LOY_TRAN.dat"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("QVConvert: the conversion found errors"), std::string::npos) << run.err;
  // The run ends with a word on screen, not a window that vanishes.
  EXPECT_NE(run.err.find("No history files were converted."), std::string::npos) << run.err;
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(FileExists(TQVDatabase::GetDatabasePath()));
}

// Follows a mixed history through one full conversion and then repeats the run. A row stored
// beforehand must survive beside the imported ones, and the old autostart entry must be replaced
// by one under a new name.
TEST_F(QVConvertTest, AMixedHistoryBecomesRowsOnceAndTheAutoStartNamesTheServerBesideIt) {
  TQVTransactionValues running;
  running.QVPROCESSOR = "1";
  running.TRANTYPE = "1";
  running.AMT = "5";
  running.HOSTTRANSID = "live";
  running.DATE_TIME_LOCAL = "2005-03-01 07:00:00";
  // The program has not run yet, so the test has to prepare the store itself before it can insert
  // the live row.
  Store().VerifyAndUpgrade();
  ASSERT_TRUE(Store().InsertTransaction(running));
  // Returns the number of records written, from which the row count, the message and the next id
  // below are worked out.
  const long lines = WriteHistorySet({.creditLines = 40, .linesPerFile = 20, .oldLines = 3, .loyaltyKey = kServiceKey},
                                     [&](const std::string& relative, const std::string& bytes) {
                                       root_.Write(relative, bytes);
                                     });
  const std::string server = (std::filesystem::path(QVConvert()).parent_path() / "QorlnSrv").string();
  {
    // Seeds the old autostart value; after the run the same path must stand under "ORVMonitor" and
    // this value must be gone.
    TOUReg reg;
    reg.SetKey(kRunKeyPath);
    ASSERT_TRUE(reg.OpenKey(true));
    reg.WriteString("Quorlen Server", server);
  }

  const TCapturedRun run = Run();
  EXPECT_EQ(run.exitCode, 0) << run.err << Log();
  EXPECT_FALSE(LogExists());
  // The extra one is the live row stored before the run.
  EXPECT_EQ(Column("select count(*) from QVTRANSACTION"), std::vector<std::string>{std::to_string(lines + 1)});
  EXPECT_NE(run.err.find(" history files (" + std::to_string(lines) + " records) into the transaction database."),
            std::string::npos)
      << run.err;
  // Spot columns per kind: how many rows of each kind carry them.
  struct Kind {
    const char* name;
    std::string where;
    int rows;
  };
  // The credit count is the 40 creditLines plus 4 * 3 from oldLines, 52 in all. The live row also
  // has processor 1 and type 1, but no ACCOUNTX was set on it, so that condition keeps it out of
  // the credit rows.
  const Kind kinds[] = {
      {"running", "QVVERSION = '6.0' and HOSTTRANSID = 'live'", 1},
      {"credit, every layout", "QVPROCESSOR = 1 and TRANTYPE = 1 and ACCOUNTX = 'XXXXXXXXXXXX1111'",
       40 + 4 * 3},
      {"debit", "QVPROCESSOR = 1 and TRANTYPE = 100 and ACCOUNTX = 'XXXXXXXXXXXX1111'", 6},
      {"administrative", "QVPROCESSOR = 1 and QVVERSION = 'pre-6.0' and ACCOUNTX is null", 6},
      {"EFSNet", "QVPROCESSOR = 2 and TRANTYPE = 1 and ACCOUNTX = 'XXXXXXXXXXXX1111'", 6},
      {"gift card", "QVPROCESSOR = 3 and TRANTYPE = 402 and ACCOUNTX = 'XXXXXXXXXXXX2222'", 6},
  };
  for (const Kind& kind : kinds) {
    EXPECT_EQ(Column("select count(*) from QVTRANSACTION where " + kind.where),
              std::vector<std::string>{std::to_string(kind.rows)})
        << kind.name;
  }
  // Every card number stored under the service's key, also the loyalty file's.
  const TQVEncrypt cipher(kServiceKey);
  // Rows without ACCOUNTX carry no card number to decrypt. The others must decrypt to one of the
  // two known numbers, so a value that merely decrypts to something is not enough.
  for (const std::string& stored : Column("select ACCOUNT from QVTRANSACTION where ACCOUNTX is not null")) {
    std::string plain;
    EXPECT_TRUE(cipher.TryDecryptString(stored, plain) && (plain == kVisa || plain == "7777000011112222"))
        << stored;
  }
  // The next id stands one above the number of rows, which is lines + 1.
  EXPECT_EQ(Column("select NEXTQVID from QVTRANID"), std::vector<std::string>{std::to_string(lines + 2)});
  // History and fixed files gone; the backups only encrypted.
  for (const char* folder : {"Quorlen/History", "TWL", "FZ"}) {
    // Searching for ".dat" does not hit ".enc_dat", where an underscore stands before "dat".
    for (const std::string& name : Files(folder)) EXPECT_EQ(name.find(".dat"), std::string::npos) << name;
  }
  for (const std::string& name : Files("Quorlen/Backup")) {
    EXPECT_EQ(name.substr(name.size() - 8), ".enc_dat") << name;
  }
  // The loop above would also pass with no backups at all, so their presence is checked
  // separately.
  EXPECT_FALSE(Files("Quorlen/Backup").empty());
  {
    TOUReg reg;
    reg.SetKey(kRunKeyPath);
    ASSERT_TRUE(reg.OpenKey(false));
    EXPECT_EQ(reg.ReadString("ORVMonitor"), server);
    EXPECT_FALSE(reg.ValueExists("Quorlen Server"));
  }

  // A second run finds nothing left.
  const std::vector<std::string> ids = Column("select QVID || ' ' || AMT from QVTRANSACTION order by QVID");
  const TCapturedRun again = Run();
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Column("select QVID || ' ' || AMT from QVTRANSACTION order by QVID"), ids);
  EXPECT_FALSE(LogExists());
}

TEST_F(QVConvertTest, ARunWithErrorsExitsWithOne) {
  // The table must exist before a trigger can be put on it.
  Store().VerifyAndUpgrade();
  // Fails just the insert that uses this id. The test therefore depends on the import giving a row
  // that number; if the numbering changes, the trigger must follow.
  Store().Exec("create trigger REFUSE before insert on QVTRANSACTION when new.QVID = 10000001"
               " begin select raise(abort, 'refused by test'); end");
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31, {.amount = "1001"}),
                                      CreditLine(TLayout::V31, {.amount = "1002"})}));
  // Closes the test's own connection before the program opens the same database.
  store_.reset();
  const TCapturedRun run = Run();
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Searching backwards from position 0 can match only at the start, so the refusal must be the
  // first entry in the log.
  EXPECT_EQ(Log().rfind("refused by test\r\n", 0), 0u) << Log();
  EXPECT_NE(run.err.find(LogLine()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The conversion met errors; they are listed in " + MapPath(TTranFileConvert::ErrorLogPath())),
            std::string::npos)
      << run.err;
}

// The test process holds the server's lock itself, which is all the program needs to see a running
// server. The refusal must come before any work: the history file stays and no database appears.
TEST_F(QVConvertTest, NothingIsConvertedUnderARunningServer) {
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31)}));
  TNamedLock server(kServerLockName);
  ASSERT_TRUE(server.Acquire());
  const TCapturedRun run = Run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(kServerRunning), std::string::npos) << run.err;
  EXPECT_NE(ReadHistory("TRN_1.dat"), "");
  EXPECT_FALSE(FileExists(TQVDatabase::GetDatabasePath()));
}

// No server runs, but the lock that keeps one from starting cannot be
// taken: the run names the lock and the reason, never a server that runs.
TEST_F(QVConvertTest, ALockThatCannotBeTakenIsNamedNotCalledARunningServer) {
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31)}));
  const std::string lock = TNamedLock::LockFilePath(kServerLockName);
  ASSERT_TRUE(ForceDirectories(lock));  // a folder where the lock file goes
  const TCapturedRun run = Run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find(kServerRunning), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot take the Quorlen Server's lock"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(lock), std::string::npos) << run.err;
  EXPECT_NE(ReadHistory("TRN_1.dat"), "");
}

TEST_F(QVConvertTest, NothingIsConvertedWithoutTheKeyService) {
  // Stops the service that SetUp started, so no key can be had from it.
  keyService_.reset();
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31)}));
  // A copy of the program with no key service beside it to start.
  ForceDirectories(root_.File("bin"));
  const std::string copy = root_.File("bin/QVConvert");
  std::error_code error;
  // A hard link has a path of its own, while a symbolic link would resolve back to the build
  // folder. Hard links cannot cross file systems, hence the copy as a fallback.
  std::filesystem::create_hard_link(QVConvert(), copy, error);
  if (error) std::filesystem::copy_file(QVConvert(), copy);
  const TCapturedRun run = Run(copy);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find(LogLine()), std::string::npos) << run.err;
  // Compares only up to the separator, so whatever the entry says after it is left open.
  EXPECT_EQ(Log().rfind("ConvertTranFiles:  The Quorlen Security Service was not detected.  No transaction file was "
                        "converted.\r\n\r\n---  ",
                        0),
            0u)
      << Log();
  EXPECT_NE(ReadHistory("TRN_1.dat"), "");
  EXPECT_FALSE(FileExists(TQVDatabase::GetDatabasePath()));
}

}  // namespace
}  // namespace quorlen::testing
