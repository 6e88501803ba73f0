/*
 * Checks how a transaction file converter prepares its folders, finds its input, takes lines apart
 * and tells one file layout from another. Each test builds its converter inside a temporary
 * install folder, after planting any files the constructor has to meet, and then calls the methods
 * directly without running a whole conversion. The field tests cover the splitting and padding
 * rules, and the layout tests feed in first lines just below and at the accepted size. Problems
 * gather as text in the converter's Errors list, so checking that it is empty shows that a call
 * raised nothing on the way.
 */
#include "common/conversion/tran_file_convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "tests/common/conversion/converter_fixture.h"
#include "tests/common/conversion/history_fixture.h"

namespace quorlen {
namespace {

using testing::ConverterTest;

TEST_F(ConverterTest, SetUpMakesTheFoldersAndReadsTheFirstMerchant) {
  const std::string install = root_.File("Quorlen");
  // These files must exist before the converter is built: nothing but its constructor runs between
  // here and the checks, so the constructor does the clearing. One leftover lies in History and
  // one a level down inside Backup, so both places have to be swept.
  root_.Write("Quorlen/History/.TRN_1.dat.qvconvert", "left by a crash");
  root_.Write("Quorlen/Backup/5.04 Tran Files/.EFS_1.dat.qvconvert", "left by a crash");
  root_.Write("Quorlen/History/.profile", "kept");
  TTranFileConvert convert;

  // The path ends without a separator, which is why the mask test below adds its own before the
  // file pattern.
  EXPECT_EQ(convert.HistoryPath(), install + "/History");
  EXPECT_TRUE(DirectoryExists(install + "/History"));
  EXPECT_TRUE(DirectoryExists(install + "/Backup"));
  EXPECT_EQ(Mode(install + "/Backup"), 0770u);
  EXPECT_EQ(convert.Backup11Path(), install + "/Backup/1.1 Tran Files");
  EXPECT_EQ(convert.Backup20Path(), install + "/Backup/2.0-4.x Tran Files");
  EXPECT_EQ(convert.Backup501Path(), install + "/Backup/5.01 Tran Files");
  EXPECT_EQ(convert.Backup504Path(), install + "/Backup/5.04 Tran Files");
  // This name has no space between Tran and Files, unlike the four above it, and the comparison is
  // exact.
  EXPECT_EQ(convert.Backup60Path(), install + "/Backup/6.0 TranFiles");
  // The backup folders come with their first copy.
  EXPECT_FALSE(DirectoryExists(convert.Backup11Path()));
  EXPECT_EQ(convert.MerchantID(), testing::kMerchantId);
  EXPECT_EQ(convert.BankID(), testing::kBankId);
  EXPECT_EQ(convert.NextTransactionId, 10000000);
  EXPECT_TRUE(convert.Errors.empty());
  // Rewrites an interrupted run left behind are gone; other hidden files stay.
  EXPECT_FALSE(FileExists(History(".TRN_1.dat.qvconvert")));
  EXPECT_FALSE(FileExists(Backup("5.04 Tran Files", ".EFS_1.dat.qvconvert")));
  EXPECT_TRUE(FileExists(History(".profile")));
}

TEST_F(ConverterTest, FindFilesInFolderTakesOnlyRegularFilesMatchingTheMask) {
  TTranFileConvert convert;
  WriteHistory("trn_20050301.DAT", "a");
  WriteHistory("TRN_20050302.dat", "b");
  WriteHistory("TRN_x.dat.bak", "c");
  WriteHistory("DBT_20050301.dat", "d");
  WriteHistory(".TRN_hidden.dat", "e");
  // The folder, the link and the pipe all have names that fit the mask, so only a check of the
  // file type can keep them out. The link is refused even though its target is a regular file.
  ASSERT_TRUE(ForceDirectories(History("TRN_folder.dat")));
  root_.Write("Elsewhere/TRN_target.dat", "f");
  ASSERT_EQ(::symlink(root_.File("Elsewhere/TRN_target.dat").c_str(), History("TRN_link.dat").c_str()), 0);
  ASSERT_EQ(::mkfifo(History("TRN_fifo.dat").c_str(), 0600), 0);

  // The entry already present must survive, because the search appends to the list and does not
  // clear it.
  std::vector<std::string> files{"already listed"};
  convert.FindFilesInFolder(convert.HistoryPath() + "\\TRN_*.dat", files);
  // A folder is read in no fixed order, so the found names are sorted, leaving the first entry in
  // place. Capitals sort before small letters, which puts TRN_20050302.dat ahead of
  // trn_20050301.DAT.
  std::sort(files.begin() + 1, files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"already listed", History("TRN_20050302.dat"),
                                             History("trn_20050301.DAT")}));

  // The mask's folder goes through the path layer, whatever its case and separators.
  std::vector<std::string> admin;
  // Each question mark stands for one character, so the eight of them cover 20050301.
  convert.FindFilesInFolder(root_.File("Quorlen") + "\\HISTORY\\dbt_????????.DAT", admin);
  EXPECT_EQ(admin, std::vector<std::string>{History("DBT_20050301.dat")});

  // A folder that does not exist yields no files and is not logged as an error.
  std::vector<std::string> none;
  convert.FindFilesInFolder(root_.File("Quorlen/Missing") + "\\TRN_*.dat", none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(convert.Errors.empty());
}

TEST_F(ConverterTest, FieldOperations) {
  TTranFileConvert convert;
  std::vector<std::string> fields{"old"};
  // ParseText replaces the old contents, trims each piece and stores an empty piece as one space.
  // The text after the last comma counts too, so three commas give four fields.
  convert.ParseText(" a ,, b,", fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"a", " ", "b", " "}));
  // Even empty text yields one blank field, never an empty list.
  convert.ParseText("", fields);
  EXPECT_EQ(fields, std::vector<std::string>{" "});

  // Blanks are dropped from the end only until a field with text is met, so the blank between a
  // and b keeps its place and later positions do not shift.
  std::vector<std::string> trailing{"a", " ", "b", " ", "  ", ""};
  TTranFileConvert::TrimTrailingEmpty(trailing);
  EXPECT_EQ(trailing, (std::vector<std::string>{"a", " ", "b"}));
  std::vector<std::string> blank{" ", ""};
  TTranFileConvert::TrimTrailingEmpty(blank);
  EXPECT_TRUE(blank.empty());

  // Positions count from zero. Position 1 overwrites b, position 3 equals the size and appends,
  // and position 5 first fills 3 and 4 with single spaces.
  struct Case {
    int position;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {1, {"a", "X", "c"}},
      {3, {"a", "b", "c", "X"}},
      {5, {"a", "b", "c", " ", " ", "X"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list{"a", "b", "c"};
    EXPECT_TRUE(convert.AddField(list, c.position, "X"));
    EXPECT_EQ(list, c.expected) << c.position;
  }
  // The separator is a comma with a space on each side and fields are not trimmed: the two-space
  // field plus one space from either separator makes four between the commas.
  EXPECT_EQ(TTranFileConvert::JoinFields({"a", "  ", "b"}), "a ,    , b");
  EXPECT_EQ(TTranFileConvert::JoinFields({}), "");
  EXPECT_TRUE(convert.Errors.empty());
}

// The layout tests at the field-count boundaries of every kind.
TEST_F(ConverterTest, LayoutTestsCountTheFieldsOfTheKind) {
  TTranFileConvert convert;
  using Test = bool (TTranFileConvert::*)(const std::string&, char);
  struct Case {
    const char* name;
    Test test;
    char kind;
    int passesFrom;  // the smallest count that passes
  };
  const Case cases[] = {
      {"2 credit", &TTranFileConvert::Valid2TranFormat, 'T', 27},
      {"2 administrative", &TTranFileConvert::Valid2TranFormat, 'A', 23},
      {"3 credit", &TTranFileConvert::Valid3TranFormat, 'T', 37},
      {"3 administrative", &TTranFileConvert::Valid3TranFormat, 'A', 23},
      {"3 debit", &TTranFileConvert::Valid3TranFormat, 'D', 23},
      {"31 credit", &TTranFileConvert::Valid31TranFormat, 'T', 39},
      {"31 administrative", &TTranFileConvert::Valid31TranFormat, 'A', 23},
      {"31 debit", &TTranFileConvert::Valid31TranFormat, 'D', 25},
  };
  for (const Case& c : cases) {
    // One field short must fail and the exact count must pass, so for 31 debit 24 fails and 25
    // passes. A changed minimum breaks one of the two checks.
    const std::string below = testing::Line(testing::Fields(c.passesFrom - 1, {}));
    const std::string at = testing::Line(testing::Fields(c.passesFrom, {}));
    EXPECT_FALSE((convert.*c.test)(below, c.kind)) << c.name;
    EXPECT_TRUE((convert.*c.test)(at, c.kind)) << c.name;
    // An empty first line counts as one field.
    EXPECT_FALSE((convert.*c.test)("", c.kind)) << c.name;
  }
  // Kinds without a count pass.
  EXPECT_TRUE(convert.Valid3TranFormat("a", 'C'));
  EXPECT_TRUE(convert.Valid31TranFormat("a", 'G'));
  EXPECT_TRUE(convert.Errors.empty());
}

TEST_F(ConverterTest, EfsNetLayoutTestLooksAtTheAccount) {
  TTranFileConvert convert;
  EXPECT_TRUE(convert.Valid504TranFormat(testing::EfsNetLine(testing::TLayout::V504), 'C'));
  EXPECT_FALSE(convert.Valid504TranFormat(testing::EfsNetLine(testing::TLayout::Before504), 'C'));
  // The fourth field decides, and case matters: a capital E there fails while a small e passes.
  EXPECT_FALSE(convert.Valid504TranFormat("a,b,c,E123", 'C'));
  EXPECT_TRUE(convert.Valid504TranFormat("a,b,c,e123", 'C'));
  // Two fields would be too few to hold an account, yet nothing is logged, so for this kind the
  // fourth field is never read.
  EXPECT_TRUE(convert.Valid504TranFormat("a,b", 'T'));
  EXPECT_TRUE(convert.Errors.empty());
  // Three fields: the test raises, logs and passes.
  EXPECT_TRUE(convert.Valid504TranFormat("a,b,c", 'C'));
  // Index 3 is the fourth field, one past the end of a three-field line. The exact one-entry list
  // also relies on the earlier calls having logged nothing.
  EXPECT_EQ(convert.Errors, std::vector<std::string>{"Valid504TranFormat:  List index out of bounds (3)"});
}

}  // namespace
}  // namespace quorlen
