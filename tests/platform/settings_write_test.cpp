/*
 * Checks that saving settings carries only the writer's own changes into the file as it stands by
 * then, instead of putting its whole copy back. The rule is first run as a three-way merge on
 * parsed text, then through UpdateFile and ChangeSettingsFile on a real file shared by two copies,
 * two threads or two processes. To make a race repeatable, one writer is halted between its fresh
 * read and its write, by the hold hook or the test stop point, while the other tries to save. The
 * last tests tie the inventory of known writers to the count of changes made to keys it does not
 * list.
 */
#include "platform/settings_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ini_file.h"
#include "platform/settings_writers.h"
#include "platform/test_stop_point.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Each case: what the writer read, what it holds, the file as it is when it
// writes (another writer changed it meanwhile), and the file it leaves.
struct TMergeCase {
  const char* name;
  // The base of the merge: a difference between this and mine is the writer's change, and a
  // difference between this and now is someone else's.
  const char* read;
  const char* mine;
  const char* now;
  // Section and key pairs the writer only filled in as defaults. They give way to a value already
  // in the file, and they match without case: {"s", "d"} covers D in [S].
  std::vector<TSettingsFiller> fillers;
  // In the form ToText gives: CRLF line ends and an empty line after each section, though the
  // inputs use bare LF.
  const char* expected;
};

// In the first case A went from 1 to 2 in the writer's copy, so 2 is written. B is 1 both as read
// and as held, which is no change, so the other writer's 3 stays.
const TMergeCase kMergeCases[] = {
    {"each writer's own key stands", "[S]\nA=1\nB=1\n", "[S]\nA=2\nB=1\n", "[S]\nA=1\nB=3\n", {},
     "[S]\r\nA=2\r\nB=3\r\n\r\n"},
    {"a copy left as read writes nothing back", "[S]\nA=1\n", "[S]\nA=1\n", "[S]\nA=9\n[T]\nC=1\n", {},
     "[S]\r\nA=9\r\n\r\n[T]\r\nC=1\r\n\r\n"},
    {"a key the writer deleted goes, another's new key stays", "[S]\nA=1\nK=1\n", "[S]\nA=1\n",
     "[S]\nA=1\nK=1\nN=5\n", {}, "[S]\r\nA=1\r\nN=5\r\n\r\n"},
    {"a new section beside another's new key", "[S]\nA=1\n", "[S]\nA=1\n[New]\nX=1\n", "[S]\nA=1\nB=2\n", {},
     "[S]\r\nA=1\r\nB=2\r\n\r\n[New]\r\nX=1\r\n\r\n"},
    {"an empty section made is made", "[S]\nA=1\n", "[S]\nA=1\n[Key\\Sub]\n", "[S]\nA=2\n", {},
     "[S]\r\nA=2\r\n\r\n[Key\\Sub]\r\n\r\n"},
    {"a section erased keeps what another put in it", "[S]\nA=1\n[T]\nB=1\n", "[S]\nA=1\n",
     "[S]\nA=1\n[T]\nB=1\nC=2\n", {}, "[S]\r\nA=1\r\n\r\n[T]\r\nC=2\r\n\r\n"},
    {"a section erased goes when no one else wrote in it", "[S]\nA=1\n[T]\nB=1\n", "[S]\nA=1\n",
     "[S]\nA=3\n[T]\nB=1\n", {}, "[S]\r\nA=3\r\n\r\n"},
    {"a filled-in default never covers a value another wrote", "[S]\nA=1\n", "[S]\nA=1\nD=0\n", "[S]\nA=1\nD=7\n",
     {{"s", "d"}}, "[S]\r\nA=1\r\nD=7\r\n\r\n"},
    {"a filled-in default fills a key still missing", "[S]\nA=1\n", "[S]\nA=1\nD=0\n", "[S]\nA=2\n", {{"S", "D"}},
     "[S]\r\nA=2\r\nD=0\r\n\r\n"},
    {"the same key changed by both: the later writer's", "[S]\nA=1\n", "[S]\nA=2\n", "[S]\nA=3\n", {},
     "[S]\r\nA=2\r\n\r\n"},
    {"names compare without case", "[s]\na=1\nb=1\n", "[s]\na=2\nb=1\n", "[S]\nA=1\nB=3\n", {},
     "[S]\r\nA=2\r\nB=3\r\n\r\n"},
    {"comment lines are no change", "[S]\nA=1\n", "[S]\n;note\nA=1\n", "[S]\nA=4\n", {}, "[S]\r\nA=4\r\n\r\n"},
    {"a file that went: only the writer's changes", "[S]\nA=1\nB=1\n", "[S]\nA=2\nB=1\n", "", {},
     "[S]\r\nA=2\r\n\r\n"},
};

TEST(SettingsMergeTest, OnlyTheWritersChangesAreMadeOnTheFileAsItIs) {
  for (const TMergeCase& c : kMergeCases) {
    TIniContent now = TIniContent::Parse(c.now);
    // The last argument is both input and result: it goes in as the current file and is changed in
    // place.
    MergeSettingsChanges("/x/case.ini", TIniContent::Parse(c.read), TIniContent::Parse(c.mine), c.fillers, now);
    EXPECT_EQ(now.ToText(), c.expected) << c.name;
  }
}

class SettingsWriteTest : public TempRootTest {
 protected:
  // Runs even when an ASSERT leaves a test early, so a hook holding references to that test's
  // locals is not left for a later test to call.
  void TearDown() override {
    SetSettingsWriteHoldForTesting(nullptr);
    TempRootTest::TearDown();
  }
  std::string File() const { return root_.File("etc/s.ini"); }
  // Called at the top of each round, so that both keys are back at 1 and nothing written in the
  // round before can satisfy ExpectBoth.
  void Start() { root_.Write("etc/s.ini", "; kept\r\n[S]\r\nA=1\r\nB=1\r\n"); }
  // Reads through a new TMemIniFile, so it sees what reached the disk and not a writer's copy. The
  // comment line is looked for in the raw text, since a merge must not lose it.
  void ExpectBoth(const char* how) {
    const TMemIniFile now(File());
    EXPECT_EQ(now.ReadString("S", "A", ""), "first") << how;
    EXPECT_EQ(now.ReadString("S", "B", ""), "second") << how;
    EXPECT_NE(root_.Read("etc/s.ini").find("; kept"), std::string::npos) << how;
  }
};

// A copy read before another writer wrote, saved after it: both changes stand
// whichever of the two writes first.
TEST_F(SettingsWriteTest, TwoCopiesReadBeforeEitherWritesBothStandInBothOrders) {
  for (const bool firstWritesFirst : {true, false}) {
    Start();
    TMemIniFile first(File());
    // Both copies now say A=1 and B=1. If the later one saved its copy whole, it would put a 1
    // back over the earlier one's change.
    TMemIniFile second(File());
    first.WriteString("S", "A", "first");
    second.WriteString("S", "B", "second");
    TMemIniFile& earlier = firstWritesFirst ? first : second;
    TMemIniFile& later = firstWritesFirst ? second : first;
    ASSERT_TRUE(earlier.UpdateFile());
    ASSERT_TRUE(later.UpdateFile());
    ExpectBoth(firstWritesFirst ? "first writes first" : "second writes first");
    // A copy that wrote is measured from what it wrote: saving it again
    // without a change puts nothing back.
    ASSERT_TRUE(earlier.UpdateFile());
    ExpectBoth("saved again");
  }
}

// A writer held between its fresh read and its write keeps the other out
// until it has written; the other then reads the file with the first change.
TEST_F(SettingsWriteTest, AWriterHeldUnderTheLockKeepsTheOtherWaitingInBothOrders) {
  for (const bool firstHolds : {true, false}) {
    Start();
    const char* holderKey = firstHolds ? "A" : "B";
    const char* holderValue = firstHolds ? "first" : "second";
    const char* otherKey = firstHolds ? "B" : "A";
    const char* otherValue = firstHolds ? "second" : "first";
    std::atomic<bool> held{false};
    std::atomic<bool> otherStarted{false};
    std::thread other;
    SetSettingsWriteHoldForTesting([&](const std::string&) {
      // Only the first call goes on to hold. The hook may be called again for the other writer's
      // save, and assigning to a thread that is still joinable would end the process.
      if (held.exchange(true)) return;
      other = std::thread([&] {
        otherStarted = true;
        TMemIniFile copy(File());
        copy.WriteString("S", otherKey, otherValue);
        EXPECT_TRUE(copy.UpdateFile());
      });
      while (!otherStarted) std::this_thread::yield();
      // The other writer now waits for the lock; it cannot write meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(TMemIniFile(File()).ReadString("S", otherKey, ""), "1");
    });
    TMemIniFile holder(File());
    holder.WriteString("S", holderKey, holderValue);
    ASSERT_TRUE(holder.UpdateFile());
    // Joined only after the holder's UpdateFile has returned: the other thread needs the lock, so
    // joining it inside the hook would wait forever.
    other.join();
    SetSettingsWriteHoldForTesting(nullptr);
    ExpectBoth(firstHolds ? "first holds" : "second holds");
  }
}

// The lock is the kernel's, between programs: a process stopped under it (at
// its test stop point) keeps another process's write waiting.
TEST_F(SettingsWriteTest, AProcessStoppedUnderTheLockKeepsAnotherProcessWaitingInBothOrders) {
  // Forks a child that saves one key and exits with 0 if the save succeeded. It leaves by _exit,
  // so it never returns into the test or runs the fixture's cleanup on the files the parent still
  // uses.
  const auto writeIn = [&](const char* key, const char* value, bool stop) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Set in the child alone, so neither the parent nor the second writer stops at this step.
      if (stop) ::setenv("QUORLEN_TEST_STOP_AT", kStepSettingsRead, 1);
      TMemIniFile copy(File());
      copy.WriteString("S", key, value);
      ::_exit(copy.UpdateFile() ? 0 : 1);
    }
    return pid;
  };
  for (const bool firstHolds : {true, false}) {
    Start();
    const pid_t holder = writeIn(firstHolds ? "A" : "B", firstHolds ? "first" : "second", true);
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops. Without it the call would wait for an
    // exit that cannot come before SIGCONT is sent.
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    const pid_t other = writeIn(firstHolds ? "B" : "A", firstHolds ? "second" : "first", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With WNOHANG, 0 means the child is still running. Its pid here would mean it had finished
    // its save while the holder was stopped.
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the other process did not wait for the lock";
    ::kill(holder, SIGCONT);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectBoth(firstHolds ? "first holds" : "second holds");
  }
}

TEST_F(SettingsWriteTest, AChangeDecidedOnTheFileSeesWhatIsThereAndMayDecline) {
  Start();
  TMemIniFile stale(File());  // read before the change: its copy says A=1
  root_.Write("etc/s.ini", "[S]\r\nA=5\r\n");
  long long seen = 0;
  ASSERT_TRUE(ChangeSettingsFile(File(), [&](TMemIniFile& file) {
    // The callback is given the file's present content, so seen is 5 and 6 is written.
    seen = file.ReadInteger("S", "A", 0);
    file.WriteInteger("S", "A", seen + 1);
    // A second file of the same folder written inside the change: the lock
    // is this thread's already.
    TMemIniFile beside(root_.File("etc/t.ini"));
    beside.WriteString("T", "X", "1");
    EXPECT_TRUE(beside.UpdateFile());
    return true;
  }));
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(TMemIniFile(File()).ReadInteger("S", "A", 0), 6);
  EXPECT_EQ(TMemIniFile(root_.File("etc/t.ini")).ReadString("T", "X", ""), "1");
  const std::string before = root_.Read("etc/s.ini");
  // Returning false drops the change already made to the copy: the call reports false and the file
  // keeps its bytes.
  EXPECT_FALSE(ChangeSettingsFile(File(), [](TMemIniFile& file) {
    file.WriteString("S", "A", "never");
    return false;
  }));
  EXPECT_EQ(root_.Read("etc/s.ini"), before);
}

// The file is part of the match: STORE_NAME in RECEIPTS is listed for Quorlen.ini but not for
// QorlnSrv.ini. So is the key: COM1 has DEVICE listed but not SPEED. File, section and key names
// compare without case.
TEST(SettingsWritersTest, TheInventoryNamesKeysByFileSectionAndKey) {
  const struct {
    const char* path;
    const char* section;
    const char* key;
    bool listed;
  } cases[] = {
      {"/r/TWL/DezOri.INI", "COMM TYPE", "COMMTYPEPRIMARY", true},
      {"/r/twl/dezori.ini", "comm type", "commtypesecondary", true},
      {"/r/TWL/DezOri.INI", "NO SUCH SECTION", "X", false},
      {"/r/Quorlen/Quorlen.ini", "RECEIPTS", "STORE_NAME", true},
      {"/r/Quorlen/QorlnSrv.ini", "GIFTCARD", "GIFTBATCHREFNO", true},
      {"/r/Quorlen/QorlnSrv.ini", "RECEIPTS", "STORE_NAME", false},
      {"/r/FZ/FZCOM.INI", "COMMTYPE", "COMMTYPEPRIMARY", true},
      {"/r/registry/HKEY_LOCAL_MACHINE.ini", "SOFTWARE\\Quorlen", "INSTALLDIR", true},
      {"/r/etc/modems.ini", "COM1", "DEVICE", true},
      {"/r/etc/modems.ini", "COM1", "SPEED", false},
      {"/r/backup/saved.ini", "@\\Sub", "Name", true},
      {"/r/other.ini", "S", "A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsKeyListed(c.path, c.section, c.key), c.listed) << c.path << " " << c.section << " " << c.key;
  }
  for (const TSettingsWriter& writer : SettingsWriters()) {
    EXPECT_NE(std::string(writer.keys).find('/'), std::string::npos) << writer.writer;
    EXPECT_GT(std::string(writer.when).size(), 0u) << writer.writer;
  }
}

TEST_F(SettingsWriteTest, TheWritePathCountsAKeyNoWriterIsListedFor) {
  // Other tests in the same process may already have raised the count, so it is compared with its
  // value here and not with zero.
  const std::uint64_t before = UnlistedSettingsChanges();
  TMemIniFile modems(root_.File("etc/modems.ini"));
  modems.WriteString("COM1", "DEVICE", "/dev/ttyS0");
  ASSERT_TRUE(modems.UpdateFile());
  EXPECT_EQ(UnlistedSettingsChanges(), before);
  // The same copy is saved a second time. DEVICE is unchanged since the first save, so SPEED alone
  // is a change, and the count rises by exactly one.
  modems.WriteString("COM1", "SPEED", "9600");
  ASSERT_TRUE(modems.UpdateFile());
  EXPECT_EQ(UnlistedSettingsChanges(), before + 1);
}

}  // namespace
}  // namespace quorlen
