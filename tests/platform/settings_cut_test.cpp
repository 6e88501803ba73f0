#include "platform/settings_cut.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fd_io.h"
#include "platform/ini_file.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_write.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

constexpr const char* kSeen = "[SETUP]\r\nSTORENAME=Main Street\r\nIPPORT=27\r\n\r\n[GIFTCARD]\r\nGIFTBATCHNO=1\r\n"
                              "GIFTBATCHREFNO=2\r\n\r\n[REPORTS]\r\nFOLDER=C:\\Reports\r\n\r\n";

TFileStamp Inode(ino_t inode) {
  TFileStamp stamp;
  stamp.device = 1;
  stamp.inode = inode;
  return stamp;
}

struct TCutCase {
  const char* name;
  std::string now;
  ino_t inode;  // the file read now; 7 is the one seen, 0 missing
  const char* reason;  // the start of the reason, "" when whole
};

// Reads caught in the middle of a rewrite in place.
const TCutCase kCutReads[] = {
    {"cut in the middle of a line", std::string(kSeen).substr(0, 40), 7, "it ends in the middle of a line"},
    {"cut in the middle of a section name", std::string(kSeen).substr(0, 60), 7, "it ends in the middle of a line"},
    {"cut at a line's end, sections gone", std::string(kSeen).substr(0, std::string(kSeen).find("\r\n\r\n") + 2), 7,
     "its section [GIFTCARD] is missing"},
    {"cut at a line's end inside the last section", "[SETUP]\r\nSTORENAME=Main Street\r\nIPPORT=27\r\n[GIFTCARD]\r\n"
     "GIFTBATCHNO=1\r\nGIFTBATCHREFNO=2\r\n[REPORTS]\r\n", 7, "it is shorter and lacks [REPORTS] FOLDER"},
    {"truncated to nothing", "", 7, "its section [SETUP] is missing"},
    {"a NUL where the rest should be", std::string(kSeen).substr(0, 50) + std::string(20, '\0'), 7,
     "it ends in the middle of a line"},
};

// Whole files: as seen, changed in place whole, replaced, missing.
const TCutCase kWholeReads[] = {
    {"as seen", kSeen, 7, ""},
    {"as seen, with other line ends", "[SETUP]\nSTORENAME=Main Street\nIPPORT=27\n[GIFTCARD]\nGIFTBATCHNO=1\n"
     "GIFTBATCHREFNO=2\n[REPORTS]\nFOLDER=C:\\Reports\n", 7, ""},
    {"a section added in place", std::string(kSeen) + "[NEW]\r\nK=1\r\n", 7, ""},
    {"a value made shorter in place, every key kept", "[SETUP]\r\nSTORENAME=M\r\nIPPORT=2\r\n[GIFTCARD]\r\n"
     "GIFTBATCHNO=1\r\nGIFTBATCHREFNO=2\r\n[REPORTS]\r\nFOLDER=C:\\R\r\n", 7, ""},
    {"a key removed in place, the file longer", "[SETUP]\r\nSTORENAME=Main Street and Elm Street\r\n[GIFTCARD]\r\n"
     "GIFTBATCHNO=1\r\nGIFTBATCHREFNO=2\r\n[REPORTS]\r\nFOLDER=C:\\Reports\r\n", 7, ""},
    {"replaced whole by another writer, a section dropped", "[SETUP]\r\nIPPORT=27\r\n", 8, ""},
    {"replaced by one that ends without a line break", "[SETUP]\r\nIPPORT=27", 8, ""},
    {"missing", "", 0, ""},
};

TEST(SettingsCutTest, AReadCaughtInTheMiddleOfARewriteInPlaceIsNotWhole) {
  const TSeenSettings seen{TIniContent::Parse(kSeen).ToText(), Inode(7)};
  for (const TCutCase& c : kCutReads) {
    const std::string reason = SettingsCutReason(c.now, Inode(c.inode), seen);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.name << ": " << reason;
    // Whatever file the writer's copy came from, the cut is told all the same.
    EXPECT_FALSE(SettingsCutReason(c.now, Inode(c.inode), {seen.text, TFileStamp{}}).empty()) << c.name;
  }
}

TEST(SettingsCutTest, AWholeFileIsWholeHoweverItChanged) {
  const TSeenSettings seen{TIniContent::Parse(kSeen).ToText(), Inode(7)};
  for (const TCutCase& c : kWholeReads) {
    EXPECT_EQ(SettingsCutReason(c.now, Inode(c.inode), seen), "") << c.name;
  }
  // Nothing seen before: nothing to measure by.
  EXPECT_EQ(SettingsCutReason("[S]\r\nA=", Inode(7), {}), "");
}

// A program of another release rewrites the file in place without the lock
// and is held a third of the way: the writers of this process neither merge
// into it nor write over it, whatever a reader took in meanwhile, and the
// owner is told; once the rewrite ends, the next write goes on from it.
TEST(SettingsCutTest, AFileHeldAThirdOfTheWayThroughARewriteInPlaceIsNeverWrittenBack) {
  testing::TempRoot root;
  const std::string path = root.File("QorlnSrv.ini");
  root.Write("QorlnSrv.ini", kSeen);
  std::string told;
  SetSettingsCutSink([&](const std::string& text) { told = text; });
  TMemIniFile setup(path);  // a Setup open before the rewrite began
  ASSERT_EQ(setup.ReadString("GIFTCARD", "GIFTBATCHREFNO", ""), "2");

  const std::string rewrite = std::string(kSeen) + "[MORE]\r\nK=1\r\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, rewrite.substr(0, rewrite.size() / 3)));
  const std::string third = root.Read("QorlnSrv.ini");

  (void)TMemIniFile(path);  // a reader meanwhile takes the file as it is; a writer never merges into it
  EXPECT_FALSE(ChangeSettingsFile(path, [](TMemIniFile& file) {
    file.WriteInteger("GIFTCARD", "GIFTBATCHREFNO", file.ReadInteger("GIFTCARD", "GIFTBATCHREFNO", 0) + 1);
    return true;
  }));
  EXPECT_NE(SettingsWriteProblem().find("was not written: it was found cut: "), std::string::npos)
      << SettingsWriteProblem();
  EXPECT_EQ(told, "ERROR: " + SettingsWriteProblem());
  setup.WriteString("SETUP", "STORENAME", "Elm Street");
  EXPECT_FALSE(setup.UpdateFile());
  EXPECT_EQ(root.Read("QorlnSrv.ini"), third);

  ASSERT_TRUE(WriteAll(fd, rewrite.substr(rewrite.size() / 3)));
  ::close(fd);
  EXPECT_TRUE(setup.UpdateFile());
  EXPECT_TRUE(ChangeSettingsFile(path, [](TMemIniFile& file) {
    file.WriteInteger("GIFTCARD", "GIFTBATCHREFNO", file.ReadInteger("GIFTCARD", "GIFTBATCHREFNO", 0) + 1);
    return true;
  }));
  const TMemIniFile now(path);
  EXPECT_EQ(now.ReadString("GIFTCARD", "GIFTBATCHREFNO", ""), "3");
  EXPECT_EQ(now.ReadString("SETUP", "STORENAME", ""), "Elm Street");
  EXPECT_EQ(now.ReadString("REPORTS", "FOLDER", ""), "C:\\Reports");
  EXPECT_EQ(now.ReadString("MORE", "K", ""), "1");
  SetSettingsCutSink(nullptr);
}

}  // namespace
}  // namespace quorlen
