#include "platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class SafeFileTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("shared")));
    root_.Write("outside/target", "untouched");
    targetMode_ = ModeOf(Target()) & 07777;
  }
  std::string Shared(const std::string& name) const { return root_.File("shared/" + name); }
  std::string Target() const { return root_.File("outside/target"); }
  void PlantLink(const std::string& at) const { ASSERT_EQ(::symlink(Target().c_str(), at.c_str()), 0); }
  void ExpectTargetUntouched() const {
    EXPECT_EQ(root_.Read("outside/target"), "untouched");
    struct stat st {};
    ASSERT_EQ(::stat(Target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, targetMode_);
  }
  static unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(root_.File("shared").c_str());
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.' || (std::string(entry->d_name) != "." && std::string(entry->d_name) != ".."))
        names.push_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
  }
  unsigned targetMode_ = 0;
};

TEST_F(SafeFileTest, AWholeWriteReplacesALinkAtItsNameAndTakesTheGivenModeWhateverTheUmask) {
  const mode_t previous = ::umask(077);
  for (unsigned mode : {0600u, 0640u, 0644u}) {
    const std::string path = Shared("DezOri.INI");
    ::unlink(path.c_str());
    PlantLink(path);
    ASSERT_TRUE(WriteFileAtomic(path, "[Settings]\r\n", mode));
    EXPECT_TRUE(S_ISREG(ModeOf(path)));
    EXPECT_EQ(ModeOf(path) & 07777, mode);
    EXPECT_EQ(root_.Read("shared/DezOri.INI"), "[Settings]\r\n");
  }
  ::umask(previous);
  ExpectTargetUntouched();
  EXPECT_EQ(Entries(), std::vector<std::string>{"DezOri.INI"});  // no temporary file left behind
}

// A text with NULs within.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// The umask is read from the process's status text, whose line the kernel
// writes as "Umask:\t0022"; anything else is no umask, and the mode is then
// set after the create as ever.
TEST(StatusUmaskTest, OnlyAWholeUmaskLineIsRead) {
  const struct {
    std::string text;
    int umask;  // -1: refused
  } cases[] = {
      {"Name:\tQorlnSrv\nUmask:\t0022\nState:\tS (sleeping)\n", 0022},
      {"Umask:\t0027\n", 0027},
      {"Name:\tx\nUmask:\t0000\n", 0},
      {"Name:\tx\nUmask:\t0777\n", 0777},
      {"Name:\tx\nUmask: 22\n", 022},
      {"Name:\tx\nState:\tR\n", -1},                 // no line
      {"", -1},
      {"Name:\tx\nUmask:\t\n", -1},                  // no value
      {"Name:\tx\nUmask:", -1},                      // cut at the value
      {"Name:\tx\nUmask:\t00", -1},                  // cut within it
      {"Name:\tx\nUmask:\t0077", -1},                // cut after it
      {"Name:\tx\nUmask:\t0028\n", -1},              // not octal
      {"Name:\tx\nUmask:\t-022\n", -1},
      {"Name:\tx\nUmask:\t0022x\n", -1},
      {"Name:\tx\nUmask:\t01777\n", -1},             // more than the permission bits
      {"Name:\tx\nUmask:\t00000000000022\n", -1},    // oversize
      {Bytes("Name:\tx\nUmask:\t00\0" "22\n"), -1},  // NUL within
      {Bytes("Name:\tx\0\nUmask:\t0022\n"), 0022},   // NUL before it
      {"Name:\tXUmask:\t0000\nUmask:\t0027\n", 0027},  // only at a line's start
      {"Name:\tx\n Umask:\t0000\n", -1},
  };
  for (const auto& c : cases) {
    mode_t umask = 0123;
    const bool read = ParseStatusUmask(c.text, umask);
    EXPECT_EQ(read ? static_cast<int>(umask) : -1, c.umask) << ::testing::PrintToString(c.text);
  }
  // This process's own.
  const mode_t own = ::umask(0);
  ::umask(own);
  std::ifstream file("/proc/self/status");
  const std::string status((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  mode_t read = 0;
  ASSERT_TRUE(ParseStatusUmask(status, read));
  EXPECT_EQ(read, own);
}

TEST_F(SafeFileTest, TemporaryNamesCannotBeForeseenSoNoneOfThemIsEverWrittenThrough) {
  // Links at every name an older release would have chosen, and a folder
  // full of would-be temporary names: none is used.
  const std::string path = Shared("Concord.ini");
  for (int n = 0; n < 4; ++n) {
    PlantLink(path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(n));
    PlantLink(path + ".tmp" + std::to_string(n));
  }
  PlantLink(path + ".tmp");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(WriteFileAtomic(path, "x" + std::to_string(i), 0644));
    EXPECT_EQ(root_.Read("shared/Concord.ini"), "x" + std::to_string(i));
  }
  ExpectTargetUntouched();
  EXPECT_EQ(Entries().size(), 10u);  // the links planted and the file itself
  EXPECT_TRUE(IsInterruptedWriteName(".Concord.ini.0123456789abcdef01234567.tmp"));
  for (const char* name : {"Concord.ini", ".Concord.ini.tmp", "Concord.ini.0123456789abcdef01234567.tmp",
                           ".Concord.ini.0123456789abcdefXX234567.tmp", ".0123456789abcdef01234567.tmp"}) {
    EXPECT_FALSE(IsInterruptedWriteName(name)) << name;
  }
}

TEST_F(SafeFileTest, AppendsAndUpdatesOpenOnlyRegularFilesOfOurOwn) {
  const std::string log = Shared("sys.pcc");
  // Missing: made with the mode given.
  int fd = OpenForAppend(log, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "0\r\n", 3), 3);
  ::close(fd);
  fd = OpenForAppend(log, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "0\r\n", 3), 3);
  ::close(fd);
  EXPECT_EQ(root_.Read("shared/sys.pcc"), "0\r\n0\r\n");
  EXPECT_EQ(ModeOf(log) & 07777, 0600u);

  // A link (dangling or not), a FIFO and a folder are refused at once, each
  // for every way of opening.
  PlantLink(Shared("link"));
  ASSERT_EQ(::symlink(root_.File("outside/missing").c_str(), Shared("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(Shared("fifo").c_str(), 0666), 0);
  ASSERT_TRUE(ForceDirectories(Shared("folder")));
  const struct {
    const char* name;
    int error;
  } refused[] = {{"link", ELOOP}, {"dangling", ELOOP}, {"fifo", 0}, {"folder", 0}};
  for (const auto& row : refused) {
    for (int flags : {O_RDONLY, O_WRONLY | O_APPEND, O_RDWR, O_WRONLY | O_TRUNC}) {
      errno = 0;
      EXPECT_EQ(OpenFileSafely(Shared(row.name), flags, TFileMode{0600}, kCreateWhenMissing | kAnyOwner), -1)
          << row.name << " " << flags;
      const int error = errno;
      if (row.error != 0) {
        EXPECT_EQ(error, row.error) << row.name;
      }
      if (row.error == ELOOP) {
        EXPECT_EQ(SafeOpenReason(error), "it is a link, which is not followed");
      }
    }
  }
  EXPECT_FALSE(FileExists(root_.File("outside/missing")));
  ExpectTargetUntouched();
}

// The system's own refusal (an immutable or append-only file or folder) is
// told as what it is, not as a file of someone else's.
TEST(SafeOpenReasonTest, TheSystemsOwnRefusalIsNotAnotherUsersFile) {
  EXPECT_EQ(SafeOpenReason(EPERM),
            "the file system does not allow it (the file or its folder is immutable or append-only)");
  EXPECT_NE(SafeOpenReason(EPERM), "it belongs to another user");
  EXPECT_EQ(SafeOpenReason(ELOOP), "it is a link, which is not followed");
}

TEST_F(SafeFileTest, AFileOfAnotherUserIsNotTakenForOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string path = Shared("KDRError.log");
  root_.Write("shared/KDRError.log", "planted\n");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // nobody
  EXPECT_EQ(OpenForAppend(path, 0600), -1);
  EXPECT_EQ(SafeOpenReason(errno), "it belongs to another user");
  // A request a point of sale dropped is read whoever made it.
  const int fd = OpenFileSafely(path, O_RDONLY, TFileMode{}, kAnyOwner);
  EXPECT_GE(fd, 0);
  ::close(fd);
  // A named owner is expected too, and a new file can be given to one.
  EXPECT_GE(OpenFileSafely(path, O_RDONLY, TFileMode{0600, 65534, 65534}, kExistingOnly), 0);
  ASSERT_TRUE(WriteFileAtomic(Shared("DezOri.INI"), "x", TFileMode{0640, 65534, 65534}));
  struct stat st {};
  ASSERT_EQ(::stat(Shared("DezOri.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SafeFileTest, FolderPrinterClaimsEachJobNameExclusivelySoRacingPrintsNeverShareOne) {
  ASSERT_TRUE(ForceDirectories(root_.File("Printers/PDF")));
  // A dangling link at the first name: skipped, never written through.
  ASSERT_EQ(::symlink(root_.File("outside/report.pdf").c_str(), root_.File("Printers/PDF/0001.pdf").c_str()), 0);
  constexpr int kPrints = 8;
  std::vector<std::string> names(kPrints);
  std::vector<std::thread> prints;
  for (int i = 0; i < kPrints; ++i) {
    prints.emplace_back([&, i] {
      TClaimedJobFile job;
      if (job.Claim(root_.File("Printers"), "PDF", "pdf") && job.Write("job " + std::to_string(i))) names[i] = job.Path();
    });
  }
  for (std::thread& t : prints) t.join();
  const std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kPrints));
  EXPECT_EQ(distinct.count(root_.File("Printers/PDF/0001.pdf")), 0u);
  EXPECT_FALSE(FileExists(root_.File("outside/report.pdf")));
  for (int i = 0; i < kPrints; ++i) EXPECT_EQ(root_.Read(names[i].substr(root_.Path().size() + 1)), "job " + std::to_string(i));

  // The name handed to a writer that opens by name reaches the claimed file
  // itself, even when the name is swapped for a link meanwhile.
  {
    TClaimedJobFile job;
    ASSERT_TRUE(job.Claim(root_.File("Printers"), "PDF", "pdf"));
    const std::string claimed = job.Path();
    ::unlink(claimed.c_str());
    PlantLink(claimed);
    const int fd = ::open(job.OutputName().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "%PDF", 4), 4);
    ::close(fd);
  }
  ExpectTargetUntouched();
  // A claim never written to is given back.
  std::string unused;
  {
    TClaimedJobFile job;
    ASSERT_TRUE(job.Claim(root_.File("Printers"), "PDF", "pdf"));
    unused = job.Path();
    EXPECT_TRUE(FileExists(unused));
  }
  EXPECT_FALSE(FileExists(unused));
}

}  // namespace
}  // namespace quorlen
