#include "platform/root_modes.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/safe_file.h"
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
  const int fd = OpenForAppend(data, kGroupWriteFileMode);
  ASSERT_GE(fd, 0);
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

// A private folder made deep in the root takes its own mode alone: the
// folders made on the way to it are the root's (History for a set-aside
// folder, Backup for the converter's copies), whoever makes them first. Out
// of the root the folders on the way take the mode asked for.
TEST_F(StrictUmask, FoldersOnTheWayToAPrivateOneAreTheRootsWhoeverMakesThem) {
  const std::string folder = root_.File("Quorlen/History/Set aside 2026-12-15/inner");
  ASSERT_TRUE(ForceDirectories(folder, 0700));
  for (const char* made : {"Quorlen", "Quorlen/History", "Quorlen/History/Set aside 2026-12-15"}) {
    EXPECT_EQ(Mode(root_.File(made)), kRootFolderMode) << made;
  }
  EXPECT_EQ(Mode(folder), 0700u);
  const std::string outside = root_.Path() + "-outside/a/b";
  ASSERT_TRUE(ForceDirectories(outside, 0700));
  EXPECT_EQ(Mode(root_.Path() + "-outside/a"), 0700u);
  EXPECT_EQ(Mode(outside), 0700u);
  std::error_code ignored;
  std::filesystem::remove_all(root_.Path() + "-outside", ignored);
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

// A user id that is neither this process's nor root's.
uid_t OtherUser(uid_t avoid = static_cast<uid_t>(-1)) {
  for (uid_t uid = 65533;; --uid) {
    if (uid != ::geteuid() && uid != avoid) return uid;
  }
}

struct stat FileOf(uid_t uid, gid_t gid, unsigned mode) {
  struct stat st {};
  st.st_uid = uid;
  st.st_gid = gid;
  st.st_mode = S_IFREG | mode;
  return st;
}

// Whose files are the installation's: the own user's, root's, a named
// owner's, the root's owner's; another member's only where the table makes
// the file the group's to write, and only while nobody outside may write it.
TEST_F(TempRootTest, AFileIsTheInstallationsByItsOwnerOrByTheGroupWhereTheTableSharesIt) {
  struct stat root {};
  ASSERT_EQ(::stat(root_.Path().c_str(), &root), 0);
  const uid_t member = OtherUser(root.st_uid);
  const gid_t otherGroup = root.st_gid + 1;
  const struct {
    const char* what;
    struct stat file;
    uid_t named;
    unsigned model;
    bool accepted;
  } cases[] = {
      {"own", FileOf(::geteuid(), otherGroup, 0600), static_cast<uid_t>(-1), 0600, true},
      {"root's", FileOf(0, otherGroup, 0644), static_cast<uid_t>(-1), 0600, true},
      {"the root's owner's", FileOf(root.st_uid, otherGroup, 0600), static_cast<uid_t>(-1), 0600, true},
      {"named owner's", FileOf(member, otherGroup, 0600), member, 0600, true},
      {"a member's log", FileOf(member, root.st_gid, 0660), static_cast<uid_t>(-1), kGroupWriteFileMode, true},
      {"a member's read-only log", FileOf(member, root.st_gid, 0640), static_cast<uid_t>(-1), kGroupWriteFileMode, true},
      {"a member's file where the table shares no writes", FileOf(member, root.st_gid, 0660),
       static_cast<uid_t>(-1), kGroupReadFileMode, false},
      {"a member's file others may write", FileOf(member, root.st_gid, 0662), static_cast<uid_t>(-1),
       kGroupWriteFileMode, false},
      {"a stranger's", FileOf(member, otherGroup, 0660), static_cast<uid_t>(-1), kGroupWriteFileMode, false},
      {"a stranger's, other owner named", FileOf(member, otherGroup, 0660), OtherUser(member), 0600, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInstallationFile(c.file, c.named, c.model), c.accepted) << c.what;
}

// On disk, as an installed root holds them: the service user's root, a second
// member's database and log taken by the server, a stranger's file and a link
// at the name refused.
TEST_F(TempRootTest, ASecondMembersFilesAreUsedAndStrangersFilesAndLinksAreNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  constexpr uid_t kService = 65531;
  constexpr gid_t kGroup = 65531;
  constexpr uid_t kMember = 65532;
  ASSERT_EQ(::chown(root_.Path().c_str(), kService, kGroup), 0);
  const auto place = [&](const std::string& name, uid_t uid, gid_t gid, unsigned mode) {
    root_.Write(name, "line\r\n");
    ASSERT_EQ(::chown(root_.File(name).c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(root_.File(name).c_str(), mode), 0);
  };
  place("member.log", kMember, kGroup, 0660);
  place("service.log", kService, kGroup, 0640);
  place("stranger.log", kMember, 65534, 0660);
  place("open.log", kMember, kGroup, 0666);
  ASSERT_EQ(::symlink(root_.File("member.log").c_str(), root_.File("link.log").c_str()), 0);
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {{"member.log", true}, {"service.log", true}, {"stranger.log", false}, {"open.log", false},
               {"link.log", false}};
  for (const auto& c : cases) {
    const int fd = OpenForAppend(root_.File(c.name), kGroupWriteFileMode);
    EXPECT_EQ(fd >= 0, c.accepted) << c.name << ": " << SafeOpenReason(errno);
    if (fd >= 0) ::close(fd);
  }
  // A settings file is replaced whole by its writers, never shared in place.
  EXPECT_EQ(OpenFileSafely(root_.File("member.log"), O_RDONLY, TFileMode{kGroupReadFileMode}, kExistingOnly), -1);
  EXPECT_EQ(SafeOpenReason(errno), "it belongs to another user");
}

// What an older build left stricter than the table is brought to it when its
// owner's program opens or prepares it: the group gets the table's bits, and
// nothing the table keeps private is widened.
TEST_F(TempRootTest, FilesAndFoldersAnOlderBuildLeftStricterAreBroughtToTheTable) {
  const std::string lockName = "Global\\Quorlen Server Exclusive";
  const std::string lockFile = TNamedLock::LockFilePath(lockName);
  const std::string run = root_.File("run");
  const auto place = [&](const std::string& path, unsigned mode) {
    const std::string folder = path.substr(0, path.find_last_of('/'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true) << folder;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  const auto appendTo = [](const std::string& path, unsigned mode) {
    const int fd = OpenForAppend(path, mode);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  const struct {
    const char* what;
    std::string path;
    unsigned oldMode;
    std::function<bool()> open;
    unsigned expected;
  } cases[] = {
      {"a log at 0600", root_.File("Quorlen/server.log"), 0600,
       [&] { return appendTo(root_.File("Quorlen/server.log"), kGroupWriteFileMode); }, kGroupWriteFileMode},
      {"a log at 0644 keeps what others had", root_.File("Quorlen/old.log"), 0644,
       [&] { return appendTo(root_.File("Quorlen/old.log"), kGroupWriteFileMode); }, 0664},
      {"a lock at 0640", lockFile, 0640,
       [&] {
         TNamedLock lock(lockName);
         return lock.Acquire();
       },
       kGroupWriteFileMode},
      {"a settings file at 0600", root_.File("etc/keys.ini"), 0600,
       [&] {
         BringToModel(root_.File("etc/keys.ini"), kGroupReadFileMode);
         return true;
       },
       kGroupReadFileMode},
      {"the key file at 0600 stays", root_.File("etc/keyservice.key"), 0600,
       [&] {
         const int fd = OpenFileSafely(root_.File("etc/keyservice.key"), O_RDONLY, TFileMode{kOwnerOnlyFileMode},
                                       kExistingOnly);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       },
       kOwnerOnlyFileMode},
      {"a folder prepared private stays", root_.File("private/x"), 0600,
       [&] { return ForceDirectories(root_.File("private"), 0700); }, 0700},
  };
  for (const auto& c : cases) {
    place(c.path, c.oldMode);
    EXPECT_TRUE(c.open()) << c.what;
    const std::string checked = std::string(c.what).find("folder") != std::string::npos
                                    ? c.path.substr(0, c.path.find_last_of('/'))
                                    : c.path;
    EXPECT_EQ(Mode(checked), c.expected) << c.what;
  }
  // The run folder an older local server tightened, and one left at 2750.
  for (unsigned old : {0700u, 02750u}) {
    ASSERT_EQ(::chmod(run.c_str(), old), 0);
    TNamedLock lock(lockName);
    ASSERT_TRUE(lock.Acquire());
    EXPECT_EQ(Mode(run), kRootFolderMode) << std::oct << old;
  }
  // A link at a name is refused as before, and what it points at keeps its mode.
  place(root_.File("Quorlen/target.log"), 0600);
  ASSERT_EQ(::symlink(root_.File("Quorlen/target.log").c_str(), root_.File("Quorlen/link.log").c_str()), 0);
  EXPECT_FALSE(appendTo(root_.File("Quorlen/link.log"), kGroupWriteFileMode));
  EXPECT_EQ(errno, ELOOP);
  BringToModel(root_.File("Quorlen/link.log"), kGroupWriteFileMode);
  EXPECT_EQ(Mode(root_.File("Quorlen/target.log")), 0600u);
  // A folder outside the root is the user's own, whatever it is prepared for.
  const std::string outside = root_.Path() + "-outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  EXPECT_TRUE(ForceDirectories(outside));
  EXPECT_EQ(Mode(outside), 0700u);
  ::rmdir(outside.c_str());
}

// Another user's file is used as before but never changed: a member's server
// opens the service user's stricter log, and as root a stranger's file stays
// refused and unchanged.
TEST_F(TempRootTest, AnotherUsersStricterFileIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  constexpr uid_t kService = 65531;
  constexpr gid_t kGroup = 65531;
  constexpr uid_t kMember = 65532;
  ASSERT_EQ(::chown(root_.Path().c_str(), kService, kGroup), 0);
  ASSERT_EQ(::chmod(root_.Path().c_str(), 02770), 0);
  const auto place = [&](const std::string& name, uid_t uid, gid_t gid, unsigned mode) {
    root_.Write(name, "line\r\n");
    ASSERT_EQ(::chown(root_.File(name).c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(root_.File(name).c_str(), mode), 0);
  };
  place("service.log", kService, kGroup, 0640);
  place("stranger.log", 65530, 65534, 0600);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {kGroup};
    if (::setgroups(1, groups) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
        ::setresuid(kMember, kMember, kMember) != 0) {
      ::_exit(2);
    }
    const int fd = OpenFileSafely(root_.File("service.log"), O_RDONLY, TFileMode{kGroupWriteFileMode}, kExistingOnly);
    ::_exit(fd >= 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Mode(root_.File("service.log")), 0640u);

  EXPECT_EQ(OpenForAppend(root_.File("stranger.log"), kGroupWriteFileMode), -1);
  EXPECT_EQ(Mode(root_.File("stranger.log")), 0600u);
}

}  // namespace
}  // namespace quorlen
