// Who holds a lock file, as a program that finds it taken says it.
#include "platform/lock_holder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Sets the scene for LockHolderText without needing other processes: a real lock file, a made-up
// process folder with one server and one other program, and lock table lines built as text.
class LockHolderTest : public TempRootTest {
 protected:
  void SetUp() override {
    lock_ = root_.File("run/held.lock");
    ASSERT_TRUE(WriteFileAtomic(lock_, "", 0660));
    struct stat st {};
    ASSERT_EQ(::stat(lock_.c_str(), &st), 0);
    char id[64];
    // The form in which the system's lock table names a file: device major and minor in hex of at
    // least two digits, then the inode in decimal. Major 253, minor 1, inode 77 gives "fd:01:77".
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    id_ = id;
    proc_ = root_.File("proc");
    Process(4242, "QorlnSrv", 61997);
    Process(4343, "python3", 61901);
  }
  // A process of the made-up process folder.
  void Process(int pid, const std::string& name, int uid) {
    // The Uid line holds the real, effective, saved and file system user. All four are equal here,
    // so the tests do not depend on which one is read.
    ASSERT_TRUE(WriteFileAtomic(JoinPath(proc_, std::to_string(pid) + "/status"),
                                "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t" + std::to_string(uid) +
                                    "\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\t" +
                                    std::to_string(uid) + "\n",
                                0644));
  }
  // A table line for the fixture's own lock file. The process number is passed as text, so that
  // "-1" can stand for an open-file lock, which belongs to no single process.
  std::string Line(const std::string& kind, const std::string& pid) const {
    return "1: " + kind + " ADVISORY  READ " + pid + " " + id_ + " 0 EOF\n";
  }

  std::string lock_, id_, proc_;
};

TEST_F(LockHolderTest, TheHolderIsNamedWithItsUserAndWhetherItIsAServer) {
  // A lock the server holds on some other file. It comes first in the table, so an answer that did
  // not compare the file's identity would name 4242 wrongly.
  const std::string other = "1: POSIX  ADVISORY  WRITE 4242 fe:01:99999999 0 EOF\n";
  struct Case {
    const char* name;
    std::string locks;
    std::string written;  // what the lock file holds
    std::string said;
  } cases[] = {
      {"a POSIX lock of a stranger's process", other + Line("POSIX", "4343"), "",
       "process 4343 (python3) of user 61901"},
      {"a flock of a server", Line("FLOCK", "4242"), "", "process 4242 (QorlnSrv) of user 61997"},
      {"an open-file lock, the server's number in the file", other + Line("OFDLCK", "-1"), "4242\n",
       "process 4242 (QorlnSrv) of user 61997 (by the lock file), a Quorlen server"},
      {"an open-file lock, no number", Line("OFDLCK", "-1"), "",
       "a process of another user, which this user cannot see"},
      {"an open-file lock, a number of no process", Line("OFDLCK", "-1"), "77\n",
       "a process of another user, which this user cannot see"},
      {"an open-file lock, a number of another program", Line("OFDLCK", "-1"), "4343\n",
       "a process of another user, which this user cannot see"},
      {"no lock of the file at all", other, "", "a process of another user, which this user cannot see"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied in place and not made anew: a new file could have another inode, and `id_` would no
    // longer match it.
    ASSERT_EQ(::truncate(lock_.c_str(), 0), 0);
    if (!c.written.empty()) {
      FILE* file = std::fopen(lock_.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs(c.written.c_str(), file);
      std::fclose(file);
    }
    const std::string said = LockHolderText(lock_, c.locks, proc_);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Holds for each case: the answer calls the holder a server exactly when it names process 4242
    // as QorlnSrv. The flock case is thus held to more than its `said` text, and python3 must
    // never be called a server.
    EXPECT_EQ(said.find("4242") != std::string::npos && said.find("QorlnSrv") != std::string::npos,
              said.find(", a Quorlen server") != std::string::npos)
        << said;
  }
}

// A server's own lock: taken, it carries the holder's number, and the
// machine's tables name this process.
TEST_F(LockHolderTest, ANamedLockTakenNamesItsProcess) {
  TNamedLock lock("Global\\Quorlen Server Exclusive");
  ASSERT_TRUE(lock.Acquire());
  const std::string said = LockHolderText(TNamedLock::LockFilePath("Global\\Quorlen Server Exclusive"));
  // The answer must begin with this process's number; the " (" after it keeps 12 from passing for
  // 123.
  EXPECT_EQ(said.rfind("process " + std::to_string(::getpid()) + " (", 0), 0u) << said;
}

}  // namespace
}  // namespace quorlen
