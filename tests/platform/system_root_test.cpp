#include "platform/system_root.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorlen
