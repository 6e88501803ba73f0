// A held request is read and written over through one open of it: what that
// open takes and refuses, and that the very file read is the one written.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/fd_io.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class FolderFileIoTest : public testing::TempRootTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ForceDirectories(root_.File("folder"))); }
  std::string In(const std::string& name) const { return root_.File("folder/" + name); }

  // The message ReadFolderFileToRewrite raised, or "" when it read the file.
  std::string Read(const std::string& name, std::string& bytes, int& fd, bool& writable) const {
    TFileIdentity identity;
    try {
      ReadFolderFileToRewrite(In(name), bytes, identity, fd, writable);
    } catch (const std::exception& e) {
      return e.what();
    }
    struct stat st;
    EXPECT_EQ(::lstat(In(name).c_str(), &st), 0);
    EXPECT_TRUE(identity.known && identity.device == st.st_dev && identity.inode == st.st_ino) << name;
    return "";
  }
};

TEST_F(FolderFileIoTest, TheWholeFileIsReadThroughADescriptorItIsWrittenOverThrough) {
  const std::string big(200'000, 'x');  // more than one read's room beyond its size
  const struct {
    const char* name;
    std::string bytes;
    std::string after;  // written over it through the same descriptor
    std::string appended = "";  // by its writer after the read
  } files[] = {
      {"empty.req", "", "encrypted"},
      {"line.req", "C1,CL,77,4111111111111111,1205,10.00\r\n", "a longer encrypted text of the line\r\n"},
      {"big.req", big, "cut"},
      {"grown.req", "C1,CL,77,4111111111111111,1205,10.00\r\n", "a longer encrypted text of the line\r\n",
       "C1,CL,78,4111111111111111,1205,20.00\r\nC1,CL,79,4111111111111111,1205,30.00\r\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    root_.Write(std::string("folder/") + file.name, file.bytes);
    std::string bytes = "left from before";
    int fd = -1;
    bool writable = false;
    ASSERT_EQ(Read(file.name, bytes, fd, writable), "");
    const TSharedFd held = ShareDescriptor(fd);
    EXPECT_EQ(bytes, file.bytes);
    EXPECT_TRUE(writable);
    if (!file.appended.empty()) {
      const int writer = ::open(In(file.name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, file.appended.data(), file.appended.size()),
                static_cast<ssize_t>(file.appended.size()));
      ::close(writer);
    }
    struct stat written {};
    OverwriteOpenFolderFile(held->Fd(), In(file.name), file.after, &written);
    EXPECT_EQ(root_.Read(std::string("folder/") + file.name), file.after);
    // The status given is the file as the last write left it.
    struct stat now {};
    ASSERT_EQ(::fstat(held->Fd(), &now), 0);
    EXPECT_EQ(written.st_ino, now.st_ino);
    EXPECT_EQ(written.st_size, now.st_size);
    EXPECT_EQ(written.st_ctim.tv_sec, now.st_ctim.tv_sec);
    EXPECT_EQ(written.st_ctim.tv_nsec, now.st_ctim.tv_nsec);
  }
}

TEST_F(FolderFileIoTest, ALinkAFifoAFolderOrNothingIsNeverOpened) {
  root_.Write("outside", "not the request");
  ASSERT_EQ(::symlink(root_.File("outside").c_str(), In("link.req").c_str()), 0);
  ASSERT_EQ(::symlink(root_.File("missing").c_str(), In("dangling.req").c_str()), 0);
  // Opened for writing a FIFO would not wait either; it is refused all the same.
  ASSERT_EQ(::mkfifo(In("fifo.req").c_str(), 0666), 0);
  ASSERT_TRUE(ForceDirectories(In("folder.req")));
  const struct {
    const char* name;
    const char* reason;
  } refused[] = {
      {"link.req", "it is a link, which is not followed"},
      {"dangling.req", "it is a link, which is not followed"},
      {"fifo.req", "it is not a regular file"},
      {"folder.req", "it is not a regular file"},
      {"missing.req", "No such file or directory"},
  };
  for (const auto& row : refused) {
    std::string bytes;
    int fd = -1;
    bool writable = false;
    EXPECT_EQ(Read(row.name, bytes, fd, writable), "Cannot read " + In(row.name) + ": " + row.reason);
    EXPECT_EQ(fd, -1) << row.name;
  }
  EXPECT_EQ(root_.Read("outside"), "not the request");
}

// A file whose size there is no room for (sparse, a terabyte) is refused
// like any file that cannot be read, and leaves no descriptor open.
TEST_F(FolderFileIoTest, AFileTooLargeToHoldIsRefusedWithoutADescriptorLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator ends the process on a request that large";
#endif
  // Where the kernel grants any allocation, the room would be had and filled.
  std::string overcommit;
  if (ReadWholeFile("/proc/sys/vm/overcommit_memory", overcommit) && overcommit.starts_with("1")) {
    GTEST_SKIP() << "this kernel grants any allocation";
  }
  root_.Write("folder/huge.req", "");
  ASSERT_EQ(::truncate(In("huge.req").c_str(), off_t{1} << 40), 0);
  const auto openDescriptors = [] {
    std::size_t count = 0;
    for (int fd = 0; fd < 4096; ++fd) count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
  };
  const std::size_t before = openDescriptors();
  for (int i = 0; i < 3; ++i) {
    std::string bytes;
    int fd = -1;
    bool writable = false;
    EXPECT_NE(Read("huge.req", bytes, fd, writable), "");
    EXPECT_EQ(fd, -1);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// An answer is readable by the group whatever the umask the server started
// with (each in a child of its own), or was given since.
TEST_F(FolderFileIoTest, AnAnswerTakesItsModeWhateverTheUmask) {
  const struct {
    mode_t umask;
    bool changedSince;  // set after a first file was made, by the server's own routine
  } cases[] = {{022, false}, {027, false}, {077, false}, {0, false}, {077, true}, {022, true}};
  for (const auto& c : cases) {
    const std::string name = "u" + std::to_string(c.umask) + (c.changedSince ? "c" : "") + ".ans";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        if (c.changedSince) {
          WriteFolderFile(In("first." + name), "\"YAP\"\r\n");
          ChangeProcessUmask(c.umask);
        } else {
          ::umask(c.umask);
        }
        WriteFolderFile(In(name), "\"YAP\"\r\n");
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    struct stat st;
    ASSERT_EQ(::lstat(In(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, kGroupReadFileMode) << name;
    EXPECT_EQ(root_.Read("folder/" + name), "\"YAP\"\r\n");
  }
}

// Its writer left it readable only (umask 022): read all the same, and said
// to be one this process may not write, through a descriptor for reading.
TEST_F(FolderFileIoTest, AFileThisProcessMayNotWriteIsReadAndSaidSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  uid_t other = 61800;
  while (::getpwuid(other) != nullptr || ::getgrgid(other) != nullptr) ++other;
  root_.Write("folder/r.hld", "C1,CL,77\r\n");
  ASSERT_EQ(::chmod(In("r.hld").c_str(), 0644), 0);
  for (const std::string& folder : {root_.Path(), root_.File("folder")}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 ||
        ::setresuid(other, other, other) != 0) {
      ::_exit(2);
    }
    std::string bytes;
    TFileIdentity identity;
    int fd = -1;
    bool writable = true;
    try {
      ReadFolderFileToRewrite(In("r.hld"), bytes, identity, fd, writable);
    } catch (...) {
      ::_exit(3);
    }
    if (bytes != "C1,CL,77\r\n" || !identity.known) ::_exit(4);
    if (writable) ::_exit(5);
    // Open for reading only: nothing can go through it.
    ::_exit(::write(fd, "x", 1) < 0 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not read; 4: read wrong; 5: taken for writable; 6: written";
  EXPECT_EQ(root_.Read("folder/r.hld"), "C1,CL,77\r\n");
}

}  // namespace
}  // namespace quorlen
