// The conversion run without its window: the file lists, the order of the
// kinds, the chain of steps of each file, the finishing work and the error log.
#include <gtest/gtest.h>

#include "platform/system_root.h"
#include "tests/common/conversion/record_fixture.h"

namespace quorlen::testing {
namespace {

// Adds the transaction database to the record fixture, so that a test can run the conversion and
// then count what arrived in the table.
class ConversionRunTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    // Opened only after the base class has set up the root. The upgrade has to come before the
    // tests, as one of them puts a trigger on QVTRANSACTION and that table must exist by then.
    store_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    store_->VerifyAndUpgrade();
  }
  void TearDown() override {
    // Released before the base class tears down, in the reverse order of SetUp.
    store_.reset();
    RecordTest::TearDown();
  }

  // The texts the run gave `lblFile`, the cleared label left out.
  static std::vector<std::string> FileLabels(const TRecordedProgress& progress) {
    std::vector<std::string> labels;
    // Has to match the wording of TRecordedProgress::SetText: "text", the label's number, then the
    // text itself. A call no longer than this prefix set an empty text and is skipped.
    const std::string prefix = "text " + std::to_string(static_cast<int>(TConversionLabel::lblFile)) + " ";
    for (const std::string& call : progress.Calls) {
      if (call.rfind(prefix, 0) == 0 && call.size() > prefix.size()) labels.push_back(call.substr(prefix.size()));
    }
    return labels;
  }
  // Tells whether a call was made for the bar; the value that follows the bar's number is not
  // compared.
  bool Called(const TRecordedProgress& progress, TConversionBar bar, const char* what) {
    const std::string call = std::string(what) + " " + std::to_string(static_cast<int>(bar));
    for (const std::string& c : progress.Calls) {
      if (c.rfind(call, 0) == 0) return true;
    }
    return false;
  }
  int64_t Rows() {
    store_->Exec("select count(*) from QVTRANSACTION");
    // Columns count from 1. The -1 keeps a query without a result from passing as an empty table.
    return store_->Next() ? store_->Column(1).AsInteger() : -1;
  }
  // One run as the window runs it.
  bool Run(TTranFileConvert& convert) {
    // The lists must be filled first, since ConvertAllFiles works through what they hold.
    convert.FillFileLists();
    return convert.ConvertAllFiles();
  }
  std::unique_ptr<TQVDatabase> store_;
  std::string Log() const { return root_.Read("Quorlen/ConversionErrors.log"); }
  bool LogExists() const { return FileExists(root_.File("Quorlen/ConversionErrors.log")); }
};

TEST_F(ConversionRunTest, WithoutHistoryEveryFixedFileIsCountedAndTheFinishingStillRuns) {
  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  convert.FillFileLists();
  // None of these files has been written, yet each list holds its fixed one.
  EXPECT_EQ(convert.CreditFiles, std::vector<std::string>{MapPath("C:\\TWL\\CC_CHFile.dat")});
  EXPECT_EQ(convert.AdministrativeFiles, std::vector<std::string>{MapPath("C:\\TWL\\ADM_BALFile.dat")});
  EXPECT_EQ(convert.DebitFiles, std::vector<std::string>{MapPath("C:\\TWL\\DC_TRANSFile.dat")});
  EXPECT_EQ(convert.EfsNetFiles, std::vector<std::string>{MapPath("C:\\TWL\\EFSNet_Tran.dat")});
  EXPECT_EQ(convert.GiftCardFiles, std::vector<std::string>{MapPath("C:\\FZ\\SV_LOY_TRAN.dat")});
  EXPECT_TRUE(convert.ConvertAllFiles());
  // Missing files take a number too, hence five labels and a total of five.
  const std::vector<std::string> labels = {"(1/5)  CC_CHFile.dat", "(2/5)  ADM_BALFile.dat",
                                           "(3/5)  DC_TRANSFile.dat", "(4/5)  EFSNet_Tran.dat",
                                           "(5/5)  SV_LOY_TRAN.dat"};
  EXPECT_EQ(FileLabels(progress), labels);
  EXPECT_TRUE(Called(progress, TConversionBar::ProgressFileList, "maximum"));
  EXPECT_TRUE(Called(progress, TConversionBar::ProgressFileEncrypt, "maximum"));
  EXPECT_EQ(Rows(), 0);
  // Missing files are no errors: the run succeeds and writes no log.
  EXPECT_FALSE(LogExists());
}

TEST_F(ConversionRunTest, KindsRunInTheirOrderAndEachFileThroughItsChain) {
  // One record per file, in layouts of different age, so that the files enter the chain of
  // upgrades at different steps.
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V11)}));
  WriteHistory("DBT_1.dat", FileText({DebitLine(TLayout::V20)}));
  WriteHistory("ADM_1.dat", FileText({AdministrativeLine(TLayout::V11, THistoryValues{})}));
  WriteHistory("EFSNET_1.dat", FileText({EfsNetLine(TLayout::Before504)}));
  WriteHistory("GIF_1.dat", FileText({GiftCardLine()}));
  root_.Write("TWL/CC_CHFile.dat", FileText({CreditLine(TLayout::V30, {.amount = "77"})}));
  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  EXPECT_TRUE(Run(convert)) << ::testing::PrintToString(convert.Errors);
  // Five history files and five fixed ones make ten. Within a kind the history file comes first,
  // and the kinds follow as credit, administrative, debit, EFSNet and gift card.
  const std::vector<std::string> labels = {
      "(1/10)  TRN_1.dat",    "(2/10)  CC_CHFile.dat",  "(3/10)  ADM_1.dat",         "(4/10)  ADM_BALFile.dat",
      "(5/10)  DBT_1.dat",    "(6/10)  DC_TRANSFile.dat", "(7/10)  EFSNET_1.dat",    "(8/10)  EFSNet_Tran.dat",
      "(9/10)  GIF_1.dat",    "(10/10)  SV_LOY_TRAN.dat"};
  EXPECT_EQ(FileLabels(progress), labels);
  // Six files were written with one record each; the four fixed files that are missing add
  // nothing.
  EXPECT_EQ(Rows(), 6);
  for (const char* name : {"TRN_1.dat", "DBT_1.dat", "ADM_1.dat", "EFSNET_1.dat", "GIF_1.dat"}) {
    EXPECT_FALSE(FileExists(History(name))) << name;
  }
  EXPECT_FALSE(FileExists(root_.File("TWL/CC_CHFile.dat")));
  // Each upgrade left its encrypted copy, the import its own.
  for (const char* copy : {"1.1 Tran Files/TRN_1.enc_dat", "2.0-4.x Tran Files/TRN_1.enc_dat",
                           "5.01 Tran Files/CC_CHFile.enc_dat", "1.1 Tran Files/ADM_1.enc_dat",
                           "2.0-4.x Tran Files/DBT_1.enc_dat", "5.04 Tran Files/EFSNET_1.enc_dat",
                           "6.0 TranFiles/GIF_1.enc_dat", "6.0 TranFiles/TRN_1.enc_dat"}) {
    // The copies trace the path of a file: TRN_1 starts in the 1.1 layout and is looked for under
    // 1.1, 2.0-4.x and 6.0, while GIF_1 is expected only in the folder of the import.
    EXPECT_TRUE(FileExists(root_.File(std::string("Quorlen/Backup/") + copy))) << copy;
  }
  // Ids 1..n: the run renumbered the table.
  store_->Exec("select min(QVID), max(QVID) from QVTRANSACTION");
  ASSERT_TRUE(store_->Next());
  EXPECT_EQ(store_->Column(1).AsInteger(), 1);
  // Six rows between 1 and 6 leave no gap as long as the ids are unique.
  EXPECT_EQ(store_->Column(2).AsInteger(), 6);
}

TEST_F(ConversionRunTest, AFailedStepStopsItsFileUntilTheLineIsCorrected) {
  // The account starts with letters where the upgrade reads a number; its error quotes just the
  // first two characters, AB.
  const std::string garbled = FileText({CreditLine(TLayout::V20, {.account = "AB11111111111111"})});
  WriteHistory("TRN_1.dat", garbled);
  {
    TTranFileConvert convert;
    EXPECT_FALSE(Run(convert));
    EXPECT_EQ(convert.Errors.front(), "ConvertSingleFileToVersion3:  'AB' is not a valid integer value");
  }
  // Neither upgraded further, nor imported, nor deleted.
  EXPECT_EQ(ReadHistory("TRN_1.dat"), garbled);
  EXPECT_EQ(Rows(), 0);
  EXPECT_NE(Log().find("ConvertSingleFileToVersion3:  'AB' is not a valid integer value\r\n"), std::string::npos);

  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V20)}));
  TTranFileConvert again;
  // The streamed text is evaluated only on failure, so front() is not called on the empty list of
  // a good run.
  EXPECT_TRUE(Run(again)) << again.Errors.front();
  EXPECT_FALSE(FileExists(History("TRN_1.dat")));
  EXPECT_EQ(Rows(), 1);
}

TEST_F(ConversionRunTest, TheErrorLogHoldsTheLastRunWithErrors) {
  // The log closes with the date of the run, so the clock is fixed to make the two runs
  // distinguishable.
  FixClock(2026, 3, 15);
  // Refuses a single id, so one of the two records fails and the other goes in. The trigger stays
  // for the whole test and makes the last run fail in the same way.
  store_->Exec("create trigger REFUSE before insert on QVTRANSACTION when new.QVID = 10000001"
            " begin select raise(abort, 'refused by test'); end");
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31, {.amount = "1001"}),
                                      CreditLine(TLayout::V31, {.amount = "1002"})}));
  {
    TTranFileConvert convert;
    EXPECT_FALSE(Run(convert));
  }
  const std::string first = Log();
  // rfind with position 0 asks whether the log starts with this text: the database's message, then
  // the statement that failed.
  ASSERT_EQ(first.rfind("refused by test\r\ninsert into QVTRANSACTION(", 0), 0u) << first;
  EXPECT_NE(first.find(")\r\n\r\n\r\n---  03-15-2026  ---\r\n"), std::string::npos) << first;
  EXPECT_EQ(Rows(), 1);

  // A run without errors leaves the log; one with errors replaces it whole.
  FixClock(2026, 3, 16);
  {
    TTranFileConvert convert;
    EXPECT_TRUE(Run(convert));
  }
  // Compared whole, so a run without errors may neither empty the log nor add a date to it.
  EXPECT_EQ(Log(), first);
  WriteHistory("TRN_2.dat", FileText({CreditLine(TLayout::V31, {.amount = "1003"}),
                                      CreditLine(TLayout::V31, {.amount = "1004"})}));
  {
    TTranFileConvert convert;
    EXPECT_FALSE(Run(convert));
  }
  const std::string second = Log();
  EXPECT_NE(second, first);
  EXPECT_EQ(second.rfind("refused by test\r\n", 0), 0u) << second;
  EXPECT_NE(second.find("---  03-16-2026  ---\r\n"), std::string::npos) << second;
  // The earlier date must be gone, which tells replacing the log from appending to it.
  EXPECT_EQ(second.find("03-15-2026"), std::string::npos) << second;
}

}  // namespace
}  // namespace quorlen::testing
