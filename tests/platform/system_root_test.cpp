#include "platform/system_root.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/mapped_folders.h"
#include "platform/settings_pass.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

TEST_F(TempRootTest, MapsDrivePathsBelowTheRoot) {
  const std::string root = root_.Path();
  EXPECT_EQ(MapPath("C:\\TWL\\DezOri.INI"), root + "/TWL/DezOri.INI");
  EXPECT_EQ(MapPath("c:/FZ/FZCOM.INI"), root + "/FZ/FZCOM.INI");
  EXPECT_EQ(MapPath("D:\\Data\\x.txt"), root + "/D/Data/x.txt");
  EXPECT_EQ(MapPath("/etc/hosts"), "/etc/hosts");
  EXPECT_EQ(MapPath("History\\tran.qdb"), "History/tran.qdb");
}

TEST_F(TempRootTest, FindsAnExistingFileWhateverTheCaseOfItsName) {
  root_.Write("TWL/DezOri.INI", "x");
  EXPECT_EQ(MapPath("C:\\twl\\DEZORI.ini"), root_.Path() + "/TWL/DezOri.INI");
  // A missing file keeps the spelling given below the folder that exists.
  EXPECT_EQ(MapPath("C:\\twl\\New\\File.txt"), root_.Path() + "/TWL/New/File.txt");
}

TEST_F(TempRootTest, AtomicWriteReplacesWholeFileAndCreatesFolders) {
  const std::string path = root_.File("a/b/c.txt");
  ASSERT_TRUE(WriteFileAtomic(path, "first"));
  ASSERT_TRUE(WriteFileAtomic(path, "second"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second");
  EXPECT_FALSE(WriteFileAtomic("/proc/no/such/place", "x"));
  EXPECT_FALSE(ReadWholeFile(root_.File("missing"), bytes));
}

std::string MappedInPass(const std::string& path) {
  const TSettingsPass pass;
  return MapPath(path);
}

// A path mapped by a pass serves the passes that begin within a look's time,
// whatever became of its folder; a folder renamed or removed is found again
// by the first pass a look's time later, or at once when a caller found the
// old spelling missing (ForgetMappedPath) or looked again (MapPathNow).
TEST_F(TempRootTest, APathMappedByAPassServesLaterPassesUntilItsFolderIsFoundAgain) {
  root_.Write("Merchant1/DezOri.INI", "");
  const std::string given = "C:\\MERCHANT1\\dezori.ini";
  EXPECT_EQ(MappedInPass(given), root_.File("Merchant1/DezOri.INI"));
  ASSERT_EQ(std::rename(root_.File("Merchant1").c_str(), root_.File("merchant1").c_str()), 0);
  EXPECT_EQ(MappedInPass(given), root_.File("Merchant1/DezOri.INI"));
  // Outside a pass the disk is asked every time.
  EXPECT_EQ(MapPath(given), root_.File("merchant1/DezOri.INI"));
  {
    const TSettingsPass pass;
    EXPECT_EQ(MapPath(given), root_.File("merchant1/DezOri.INI"));
    ASSERT_EQ(std::rename(root_.File("merchant1").c_str(), root_.File("MERCHANT1").c_str()), 0);
    EXPECT_EQ(MapPath(given), root_.File("merchant1/DezOri.INI"));
    // An open of the file failed: its folder is mapped again in this pass.
    ForgetMappedPath(root_.File("merchant1/DezOri.INI"));
    EXPECT_EQ(MapPath(given), root_.File("MERCHANT1/DezOri.INI"));
  }
  ASSERT_EQ(std::rename(root_.File("MERCHANT1").c_str(), root_.File("Merchant1").c_str()), 0);
  EXPECT_EQ(MappedInPass(given), root_.File("MERCHANT1/DezOri.INI"));
  TSettingsPass::AgeLooksForTesting(kSettingsLookLasts);
  EXPECT_EQ(MappedInPass(given), root_.File("Merchant1/DezOri.INI"));
  // Removed, it is mapped as given; made again, MapPathNow finds it at once
  // and the passes after it take that.
  std::filesystem::remove_all(root_.File("Merchant1"));
  TSettingsPass::AgeLooksForTesting(kSettingsLookLasts);
  EXPECT_EQ(MappedInPass(given), root_.File("MERCHANT1/dezori.ini"));
  root_.Write("merchant1/DEZORI.INI", "");
  EXPECT_EQ(MappedInPass(given), root_.File("MERCHANT1/dezori.ini"));
  EXPECT_EQ(MapPathNow(given), root_.File("merchant1/DEZORI.INI"));
  EXPECT_EQ(MappedInPass(given), root_.File("merchant1/DEZORI.INI"));
}

// The request loop's transaction folders: one renamed or removed between two
// rounds of looks is found again by the next round, whatever passes remember.
TEST_F(TempRootTest, ATransactionFolderRenamedOrRemovedIsFoundAgainByTheNextLook) {
  ASSERT_TRUE(ForceDirectories(root_.File("Transactions/Merchant1")));
  const std::string given = "C:\\Transactions\\merchant1";
  TMappedFolders folders;
  const auto look = [&] {
    const TSettingsPass pass;
    TMappedFolders::BeginLooks();
    return folders.Existing(given);
  };
  EXPECT_EQ(look(), root_.File("Transactions/Merchant1"));
  ASSERT_EQ(std::rename(root_.File("Transactions/Merchant1").c_str(), root_.File("Transactions/MERCHANT1").c_str()), 0);
  EXPECT_EQ(look(), root_.File("Transactions/MERCHANT1"));
  ASSERT_EQ(::rmdir(root_.File("Transactions/MERCHANT1").c_str()), 0);
  EXPECT_EQ(look(), "");
  ASSERT_TRUE(ForceDirectories(root_.File("Transactions/merchant1")));
  EXPECT_EQ(look(), root_.File("Transactions/merchant1"));
  // Passes that follow map the folder as the look found it.
  EXPECT_EQ(MappedInPass(given), root_.File("Transactions/merchant1"));
}

}  // namespace
}  // namespace quorlen
