#include "platform/root_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A umask that would take every group bit away, as a desktop's 077 does.
class StrictUmask : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    old_ = ::umask(077);
  }
  void TearDown() override {
    ::umask(old_);
    TempRootTest::TearDown();
  }
  mode_t old_ = 0;
};

// Folders, settings and the files written in place get the table's modes
// whatever the umask; the run folder keeps the root's mode once a local
// server's private folder is made below it, and its lock files are the group's.
TEST_F(StrictUmask, FoldersAndFilesTakeTheTablesModesWhateverTheUmask) {
  const std::string folder = root_.File("Quorlen/Transactions/Merchant1");
  ASSERT_TRUE(ForceDirectories(folder));
  for (const std::string& made : {root_.File("Quorlen"), root_.File("Quorlen/Transactions"), folder}) {
    EXPECT_EQ(Mode(made), kRootFolderMode) << made;
  }
  const std::string settings = root_.File("Quorlen/QorlnSrv.ini");
  ASSERT_TRUE(WriteFileAtomic(settings, "[Setup]\r\n"));
  EXPECT_EQ(Mode(settings), kGroupReadFileMode);

  const std::string data = root_.File("Quorlen/data.log");
  const int fd = ::open(data.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kGroupWriteFileMode);
  ASSERT_GE(fd, 0);
  KeepCreationMode(fd, kGroupWriteFileMode);
  ::close(fd);
  EXPECT_EQ(Mode(data), kGroupWriteFileMode);

  TNamedLock lock("Global\\Quorlen Server Exclusive");
  ASSERT_TRUE(lock.Acquire());
  EXPECT_EQ(Mode(root_.File("run")), kRootFolderMode);
  EXPECT_EQ(Mode(TNamedLock::LockFilePath("Global\\Quorlen Server Exclusive")), kGroupWriteFileMode);
  ASSERT_TRUE(EnsurePrivateLocalServerFolder());
  EXPECT_EQ(Mode(root_.File("run")), kRootFolderMode);
  EXPECT_EQ(Mode(LocalServerFolder()), 0700u);
}

// Taken, held by another owner, or not to be had at all: only the second is
// another server; the third names the file and the system's reason.
TEST_F(TempRootTest, ALockTellsAnotherOwnerFromAFileItCannotUse) {
  const std::string name = "Global\\Quorlen Server Exclusive";
  TNamedLock first(name);
  std::string reason;
  ASSERT_EQ(first.TryAcquire(reason), TNamedLock::TResult::Taken);
  TNamedLock second(name);
  EXPECT_EQ(second.TryAcquire(reason), TNamedLock::TResult::HeldElsewhere);
  EXPECT_TRUE(reason.empty()) << reason;
  first.Release();

  const std::string other = "Global\\Quorlen Other";
  ASSERT_TRUE(ForceDirectories(TNamedLock::LockFilePath(other)));
  TNamedLock blocked(other);
  EXPECT_EQ(blocked.TryAcquire(reason), TNamedLock::TResult::Failed);
  EXPECT_NE(reason.find(TNamedLock::LockFilePath(other)), std::string::npos) << reason;
  EXPECT_NE(reason.find("Is a directory"), std::string::npos) << reason;
}

}  // namespace
}  // namespace quorlen
