/*
 * Runs the converter's layout upgrades one step at a time on small history files and compares the
 * result byte for byte. Most tests are tables of cases that hold a pointer to the step, the kind
 * of file and the input, and each case gets a fresh converter so that its error log starts empty.
 * A step looks at the first line to decide whether the file needs it, keeps an encrypted backup
 * and then rewrites all lines. The tests therefore check four things together: the returned
 * result, the history file, the backup and the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/conversion/tran_file_convert.h"
#include "common/conversion/whole_file.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/system_root.h"
#include "tests/common/conversion/converter_fixture.h"
#include "tests/common/conversion/history_fixture.h"

namespace quorlen {
namespace {

using testing::ConverterTest;
using testing::CreditLine;
using testing::DebitLine;
using testing::EfsNetLine;
using testing::FileText;
using testing::Fields;
using testing::kVisa;
using testing::Line;
using testing::TLayout;

using Step = TUpgradeResult (TTranFileConvert::*)(const std::string&, char);

// Each step has a backup folder of its own: the steps to version 2, 3, 3.1 and 5.04 fill these
// four in this order.
constexpr const char* k11 = "1.1 Tran Files";
constexpr const char* k20 = "2.0-4.x Tran Files";
constexpr const char* k501 = "5.01 Tran Files";
constexpr const char* k504 = "5.04 Tran Files";

// The scrambled text can be compared directly because the same card gives the same text each time;
// the expected lines below contain it as part of their wording.
class LayoutUpgradeTest : public ConverterTest {
 protected:
  // The record scrambling of the test card, as 3.1 and 5.04 lines hold it.
  const std::string scrambled_ = TQVEncrypt::ScrambleRecordHex(kVisa);
};

TEST_F(LayoutUpgradeTest, EachStepRewritesEveryLineOfItsKind) {
  // The expected lines are built from this text, so it is first shown to turn back into the card
  // number; otherwise a wrong scrambling could agree with itself.
  ASSERT_EQ(TQVEncrypt::UnscrambleRecordHex(scrambled_), kVisa);
  const std::string s = scrambled_;
  struct Case {
    const char* name;
    Step step;
    char kind;
    // The input is the whole file with its line ends, while the output below lists bare lines that
    // get theirs in the loop.
    std::string input;
    const char* backupFolder;
    std::vector<std::string> output;
  };
  // Rewritten fields are joined by " , ". A 1.1 credit line grows from 19 to 27 fields: a blank
  // goes in at position 13, seven are added at the end, and clerk and receipt are copied to 24 and
  // 25. The step to version 3 writes the 3.1 layout directly: tag in front, swipe blanked,
  // merchant and bank ids, masked account, card name, and date and time at the end. There a
  // six-digit date such as 050301 becomes 20050301, while one with eight digits stays. The 3.0
  // lines keep their own M1 and B1.
  const Case cases[] = {
      {"1.1 credit", &TTranFileConvert::ConvertSingleFileToVersion2, 'T',
       FileText({CreditLine(TLayout::V11, {.type = "CC Override"}), CreditLine(TLayout::V11)}), k11,
       {"CC Purchase Override , p1 , 4111111111111111 , p3 , p4 , p5 , p6 , p7 , 050301 , 143000 , p10 , p11 , "
        "1234 ,    , SWIPE , R100 , p15 , p16 , p17 , CLERK1 ,    ,    ,    ,    , CLERK1 , R100 ,   ",
        "CC Purchase , p1 , 4111111111111111 , p3 , p4 , p5 , p6 , p7 , 050301 , 143000 , p10 , p11 , "
        "1234 ,    , SWIPE , R100 , p15 , p16 , p17 , CLERK1 ,    ,    ,    ,    , CLERK1 , R100 ,   "}},
      {"1.1 administrative", &TTranFileConvert::ConvertSingleFileToVersion2, 'A',
       FileText({testing::AdministrativeLine(TLayout::V11)}), k11,
       {"Balance Tran , 000 , p2 , p3 , p4 , p5 , p6 , p7 , p8 , p9 , p10 , p11 ,    ,    ,    ,    , p12 , p13 , "
        "p14 , p15 ,    ,    ,   "}},
      {"2.0 credit", &TTranFileConvert::ConvertSingleFileToVersion3, 'T',
       FileText({CreditLine(TLayout::V20),
                 Line(Fields(22, {{0, "CC Return"}, {2, kVisa}, {8, "20050301"}, {9, "143000"}}))}),
       k20,
       {" 3.1  , CC Purchase , p1 , " + s + " , p3 , p4 , p5 , p6 , p7 , 050301 , 143000 , p10 , p11 , 1234 , p13 , "
        "   , R100 , p16 , p17 , p18 , CLERK1 , p20 , p21 , p22 , p23 , CLERK1 , R100 , p26 ,    ,    ,    , "
        "700100200 , 213500 ,    ,    ,    , XXXXXXXXXXXX1111 , VISA , 20050301 , 143000",
        // A short line is padded with single blanks up to the first position set.
        " 3.1  , CC Return , p1 , " + s + " , p3 , p4 , p5 , p6 , p7 , 20050301 , 143000 , p10 , p11 , p12 , p13 , "
        "   , p15 , p16 , p17 , p18 , p19 , p20 , p21 ,   ,   ,   ,   ,   ,    ,    ,    , "
        "700100200 , 213500 ,    ,    ,    , XXXXXXXXXXXX1111 , VISA , 20050301 , 143000"}},
      {"2.0 debit", &TTranFileConvert::ConvertSingleFileToVersion3, 'D', FileText({DebitLine(TLayout::V20)}), k20,
       {" 3.1  , DB Purchase , " + s + " , p2 , p3 , p4 , p5 , p6 , 050301 , 143000 , p9 , 1234 , p11 , p12 , p13 , "
        "p14 , p15 , p16 , p17 , p18 , 700100200 , 213500 , XXXXXXXXXXXX1111 , VISA , 20050301 , 143000"}},
      {"2.0 administrative, only re-joined", &TTranFileConvert::ConvertSingleFileToVersion3, 'A',
       FileText({"Balance Tran, 000 ,,x,,"}), k20, {"Balance Tran , 000 ,   , x"}},
      {"3.0 credit", &TTranFileConvert::ConvertSingleFileToVersion31, 'T', FileText({CreditLine(TLayout::V30)}), k501,
       {" 3.1  , CC Purchase , p2 , " + s + " , p4 , p5 , p6 , p7 , p8 , 050301 , 143000 , p11 , p12 , 1234 , p14 , "
        "  , R100 , p17 , p18 , p19 , CLERK1 , p21 , p22 , p23 , p24 , p25 , p26 , p27 , p28 , p29 , p30 , M1 , B1 , "
        "p33 , p34 , p35 , XXXXXXXXXXXX1111 , VISA , 20050301 , 143000"}},
      {"3.0 debit", &TTranFileConvert::ConvertSingleFileToVersion31, 'D', FileText({DebitLine(TLayout::V30)}), k501,
       {" 3.1  , DB Purchase , " + s + " , p3 , p4 , p5 , p6 , p7 , 050301 , 143000 , p10 , 1234 , p12 , p13 , p14 , "
        "p15 , p16 , p17 , p18 , p19 , M1 , B1 , XXXXXXXXXXXX1111 , VISA , 20050301 , 143000"}},
      {"EFSNet", &TTranFileConvert::ConvertSingleFileToVersion504, 'C', FileText({EfsNetLine(TLayout::Before504)}),
       k504,
       {"20050301 , 143000 , CreditCardCharge , e" + s + " , 1234 , p5 , p6 , p7 , p8 , p9 , p10 , p11 , p12 , "
        "p13 , p14 , p15 , p16 , p17 , p18 , p19 , p20 , p21 , p22 , p23 , p24 , p25 , p26 , p27 , p28 , p29 , "
        "p30 , p31 , p32 , p33 , p34 , p35 , p36"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTranFileConvert convert;
    // The same name serves all cases, so each one overwrites the previous file, and a backup in a
    // folder used before must be replaced for the check below to hold.
    WriteHistory("FILE.dat", c.input);
    EXPECT_EQ((convert.*c.step)(History("FILE.dat"), c.kind), TUpgradeResult::Upgraded);
    std::string expected;
    for (const std::string& line : c.output) expected += line + "\r\n";
    EXPECT_EQ(ReadHistory("FILE.dat"), expected);
    // The backup holds the text from before the step, not the rewritten lines, so an upgrade can
    // be traced back to its source.
    EXPECT_EQ(BackupText(c.backupFolder, "FILE.dat"), c.input);
    EXPECT_FALSE(FileExists(Backup(c.backupFolder, "FILE.dat")));
    EXPECT_TRUE(convert.Errors.empty()) << (convert.Errors.empty() ? "" : convert.Errors.front());
  }
}

// A file that needs no upgrade is not even re-joined: the bare commas and the missing line end
// survive, which they would not if the lines were split and written again.
TEST_F(LayoutUpgradeTest, AFileAlreadyInTheTargetLayoutIsLeftAlone) {
  struct Case {
    const char* name;
    Step step;
    char kind;
    std::string input;
  };
  // The gift card case is here because its kind has no upgrade at all, whichever step is called;
  // the others are already in the layout their step would produce.
  const Case cases[] = {
      {"2.0 credit", &TTranFileConvert::ConvertSingleFileToVersion2, 'T', FileText({CreditLine(TLayout::V20)})},
      {"3.1 credit", &TTranFileConvert::ConvertSingleFileToVersion3, 'T', FileText({CreditLine(TLayout::V31)})},
      {"3.1 debit", &TTranFileConvert::ConvertSingleFileToVersion31, 'D', FileText({DebitLine(TLayout::V31)})},
      {"5.04", &TTranFileConvert::ConvertSingleFileToVersion504, 'C', FileText({EfsNetLine(TLayout::V504)})},
      {"gift card", &TTranFileConvert::ConvertSingleFileToVersion3, 'G', FileText({testing::GiftCardLine()})},
      // Only the first line decides, even when later lines are short.
      {"first line 2.0", &TTranFileConvert::ConvertSingleFileToVersion2, 'T',
       FileText({CreditLine(TLayout::V20), CreditLine(TLayout::V11)})},
      {"empty file", &TTranFileConvert::ConvertSingleFileToVersion3, 'T', ""},
      // No line break at the end, no CR: kept byte for byte all the same.
      {"bare line", &TTranFileConvert::ConvertSingleFileToVersion31, 'T', CreditLine(TLayout::V31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTranFileConvert convert;
    WriteHistory("FILE.dat", c.input);
    EXPECT_EQ((convert.*c.step)(History("FILE.dat"), c.kind), TUpgradeResult::Untouched);
    EXPECT_EQ(ReadHistory("FILE.dat"), c.input);
    EXPECT_TRUE(convert.Errors.empty());
  }
  // A missing file does nothing either.
  TTranFileConvert convert;
  EXPECT_EQ(convert.ConvertSingleFileToVersion3(History("MISSING.dat"), 'T'), TUpgradeResult::Untouched);
  // Checked once after all cases, as the backup folders are shared: a single needless backup in
  // any case would have created one of them.
  for (const char* folder : {k11, k20, k501, k504}) EXPECT_FALSE(DirectoryExists(Backup(folder, "")));
}

TEST_F(LayoutUpgradeTest, AShortFirstLineUpgradesEveryLineAndShowsProgress) {
  testing::TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V11), CreditLine(TLayout::V20)}));
  EXPECT_EQ(convert.ConvertSingleFileToVersion2(History("TRN_1.dat"), 'T'), TUpgradeResult::Upgraded);
  EXPECT_EQ(ReadHistory("TRN_1.dat"),
            FileText({"CC Purchase , p1 , 4111111111111111 , p3 , p4 , p5 , p6 , p7 , 050301 , 143000 , p10 , p11 , "
                      "1234 ,    , SWIPE , R100 , p15 , p16 , p17 , CLERK1 ,    ,    ,    ,    , CLERK1 , R100 ,   ",
                      "CC Purchase , p1 , 4111111111111111 , p3 , p4 , p5 , p6 , p7 , 050301 , 143000 , p10 , p11 , "
                      "1234 ,    , p13 , SWIPE , R100 , p16 , p17 , p18 , CLERK1 , p20 , p21 , p22 , p18 , SWIPE , "
                      "R100 , p26 ,    ,    ,    ,    ,    ,    ,   "}));
  // As in the import, the position goes to 0 before the maximum of 2 lines is set, and then
  // advances once per line.
  EXPECT_EQ(progress.Calls, (std::vector<std::string>{"position 1 0", "maximum 1 2", "messages", "position 1 1",
                                                      "messages", "position 1 2", "messages"}));
}

// Takes one file through the steps in the order of a run. Each step that changes it leaves a
// backup in its own folder, so the 1.1 and the 2.0 text are both kept.
TEST_F(LayoutUpgradeTest, BackupsLandInTheStepsFoldersForTheOwnerOnly) {
  TTranFileConvert convert;
  const std::string first = FileText({CreditLine(TLayout::V11)});
  WriteHistory("TRN_1.dat", first);
  ASSERT_EQ(convert.ConvertSingleFileToVersion2(History("TRN_1.dat"), 'T'), TUpgradeResult::Upgraded);
  // Read between the two steps, because the next one overwrites this text and its backup must
  // equal it.
  const std::string second = ReadHistory("TRN_1.dat");
  ASSERT_EQ(convert.ConvertSingleFileToVersion3(History("TRN_1.dat"), 'T'), TUpgradeResult::Upgraded);
  // The step before has already written the 3.1 tag, so there is nothing left to do and no backup
  // is made.
  EXPECT_EQ(convert.ConvertSingleFileToVersion31(History("TRN_1.dat"), 'T'), TUpgradeResult::Untouched);

  EXPECT_EQ(BackupText(k11, "TRN_1.dat"), first);
  EXPECT_EQ(BackupText(k20, "TRN_1.dat"), second);
  EXPECT_FALSE(FileExists(Backup(k501, "TRN_1.enc_dat")));
  // The folder is open to owner and group, but each copy inside can be read by the owner alone.
  EXPECT_EQ(Mode(Backup(k11, "")), 0770u);
  EXPECT_EQ(Mode(Backup(k11, "TRN_1.enc_dat")), 0600u);
  EXPECT_EQ(Mode(Backup(k20, "TRN_1.enc_dat")), 0600u);
  // Nothing of a history file is ever kept in clear beside it.
  for (const char* folder : {k11, k20}) EXPECT_FALSE(FileExists(Backup(folder, "TRN_1.dat")));

  // A later run that upgrades a file of the same name replaces the copy.
  const std::string later = FileText({CreditLine(TLayout::V11, {.receipt = "R200"})});
  WriteHistory("TRN_1.dat", later);
  ASSERT_EQ(convert.ConvertSingleFileToVersion2(History("TRN_1.dat"), 'T'), TUpgradeResult::Upgraded);
  // There is one copy per name and folder; the text of the earlier run is gone from it after this.
  EXPECT_EQ(BackupText(k11, "TRN_1.dat"), later);
  EXPECT_TRUE(convert.Errors.empty());
}

// Lines are rewritten as a whole file or not at all: one bad line fails the step, even behind a
// good one. The backup is written before the lines are changed, so it exists although the step
// failed.
TEST_F(LayoutUpgradeTest, AFailedStepLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    Step step;
    char kind;
    std::string input;
    const char* backupFolder;
    const char* error;
  };
  // The number in each message is the position that was missing: a 10-field credit line has no
  // place 13 for the blank, 11 administrative fields do not reach 12, and "a,b,c" ends at 2 while
  // the EFSNet account is at 3. In the last case the account is read in pairs of digits, and "AB"
  // is no number.
  const Case cases[] = {
      {"short 1.1 credit line", &TTranFileConvert::ConvertSingleFileToVersion2, 'T',
       FileText({CreditLine(TLayout::V11), Line(Fields(10, {}))}), k11,
       "ConvertSingleFileToVersion2:  List index out of bounds (13)"},
      {"short 1.1 administrative line", &TTranFileConvert::ConvertSingleFileToVersion2, 'A',
       FileText({Line(Fields(11, {}))}), k11, "ConvertSingleFileToVersion2:  List index out of bounds (12)"},
      {"later short EFSNet line", &TTranFileConvert::ConvertSingleFileToVersion504, 'C',
       FileText({EfsNetLine(TLayout::Before504), "a,b,c"}), k504,
       "ConvertSingleFileToVersion504:  List index out of bounds (3)"},
      {"garbled account", &TTranFileConvert::ConvertSingleFileToVersion3, 'T',
       FileText({CreditLine(TLayout::V20, {.account = "AB11111111111111"})}), k20,
       "ConvertSingleFileToVersion3:  'AB' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTranFileConvert convert;
    WriteHistory("FILE.dat", c.input);
    EXPECT_EQ((convert.*c.step)(History("FILE.dat"), c.kind), TUpgradeResult::Failed);
    EXPECT_EQ(ReadHistory("FILE.dat"), c.input);
    EXPECT_EQ(BackupText(c.backupFolder, "FILE.dat"), c.input);
    EXPECT_FALSE(FileExists(Backup(c.backupFolder, "FILE.dat")));
    // Comparing the whole list shows that the failure is logged once, under the name of the step.
    EXPECT_EQ(convert.Errors, std::vector<std::string>{c.error});
  }
}

TEST_F(LayoutUpgradeTest, ARewriteThatFailsPartWayLeavesTheFileWhole) {
  TTranFileConvert convert;
  const std::string input = FileText({CreditLine(TLayout::V20), CreditLine(TLayout::V20)});
  WriteHistory("TRN_1.dat", input);
  // Makes the write of this file break off early with a full disk, after the backup has been made.
  FailWholeWriteForTesting(History("TRN_1.dat"), 100);
  EXPECT_EQ(convert.ConvertSingleFileToVersion3(History("TRN_1.dat"), 'T'), TUpgradeResult::Failed);
  EXPECT_EQ(ReadHistory("TRN_1.dat"), input);
  EXPECT_EQ(BackupText(k20, "TRN_1.dat"), input);
  // The new text is first written to a hidden file beside the history file, and a failed write
  // must remove it so that no later run finds a partial one.
  EXPECT_FALSE(FileExists(History(".TRN_1.dat.qvconvert")));
  EXPECT_EQ(convert.Errors, std::vector<std::string>{"ConvertSingleFileToVersion3:  Cannot write file " +
                                                     History("TRN_1.dat") + ": No space left on device"});
  // The next run upgrades it.
  EXPECT_EQ(convert.ConvertSingleFileToVersion3(History("TRN_1.dat"), 'T'), TUpgradeResult::Upgraded);
}

}  // namespace
}  // namespace quorlen
