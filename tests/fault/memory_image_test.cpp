// No image of the memory of a program that may hold card numbers or the
// card-data key: every program the build makes has its row in the table, and
// each program whose row says it holds them, started on a store's root beside
// its key service with the core limit of its parent as high as it goes, runs
// with "Max core file size 0 0" and ends on SIGSEGV, SIGABRT and SIGQUIT
// without a core. The key service and the server, up and holding the key, the
// same; the key service takes SIGQUIT as a stop. Each of them, started by an
// ordinary user by every way it is started, keeps its memory from the other
// processes of that user.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/memory_image_programs.h"
#include "platform/memory_image.h"
#include "platform/system_root.h"
#include "platform/process.h"
#include "tests/support/as_user.h"
#include "tests/support/build_dir.h"
#include "tests/support/held_exec.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

struct TBuiltProgram {
  std::string name;
  std::string path;
};

// Every program of the build (not the tests' and benchmarks'), as the build
// lists them: "<name> <file>" a line.
std::vector<TBuiltProgram> BuiltPrograms() {
  std::vector<TBuiltProgram> programs;
  std::ifstream in(QUORLEN_SYSTEM_PROGRAMS_FILE);
  for (TBuiltProgram program; in >> program.name >> program.path;) programs.push_back(program);
  return programs;
}

const TProgramMemoryRow* RowOf(const std::string& program) {
  for (const TProgramMemoryRow& row : kProgramMemoryRows) {
    if (program == row.program) return &row;
  }
  return nullptr;
}

std::string PathOf(const std::string& program) {
  for (const TBuiltProgram& built : BuiltPrograms()) {
    if (built.name == program) return built.path;
  }
  return {};
}

// Soft and hard core limit as /proc/<pid>/limits gives them ("0 0").
std::string CoreLimitOf(pid_t pid) {
  std::string limits;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/limits", limits)) return "(unreadable)";
  std::istringstream lines(limits);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    std::istringstream words(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    words >> soft >> hard;
    return soft + " " + hard;
  }
  return "(no line)";
}

bool IsStopped(pid_t pid) {
  std::string stat;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  const std::size_t state = stat.rfind(") ");
  return state != std::string::npos && stat.compare(state + 2, 1, "T") == 0;
}

// The wait status of a child once it has ended; false when it runs on past the limit.
bool EndStatus(pid_t pid, int& status, std::chrono::milliseconds limit = 60s) {
  return Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
}

std::string Ending(int status) {
  if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return std::string("signal ") + std::to_string(WTERMSIG(status)) + (WCOREDUMP(status) ? ", core dumped" : "");
  return "?";
}

bool IsCoreFile(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  std::error_code error;
  return (name == "core" || name.rfind("core.", 0) == 0) && entry.is_regular_file(error);
}

// Every file in `folder` (and below it, `below`) that the kernel's pattern
// could have named: "core" or "core.<pid>".
std::vector<std::string> CoreFiles(const std::string& folder, bool below = true) {
  std::vector<std::string> found;
  std::error_code error;
  if (!below) {
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (IsCoreFile(*it)) found.push_back(it->path().string());
    }
    return found;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (IsCoreFile(*it)) found.push_back(it->path().string());
  }
  return found;
}

// What the kernel does with an image: a file of this name ("core"), or a pipe to a handler ("|...").
std::string CorePattern() {
  std::string pattern;
  (void)ReadWholeFile("/proc/sys/kernel/core_pattern", pattern);
  while (!pattern.empty() && pattern.back() == '\n') pattern.pop_back();
  return pattern;
}

constexpr int kEndingSignals[] = {SIGSEGV, SIGABRT, SIGQUIT};

// The ways the programs that hold card data or the key are started: what an
// ordinary user starts (the program's name, then its switches) and the
// programs that then run, each started by the one before. Their units, the
// desktop entries (quorlen-desktop-start, which replaces itself with the
// program) and the server's menu start them as they stand, with no switch;
// the server starts its link servers so; a program starts the key service
// with --daemon where no unit is installed.
struct TStartWay {
  const char* how;
  std::vector<std::string> argv;
  std::vector<std::string> programs;
};

const TStartWay kStartWays[] = {
    {"alone (its unit, the desktop entry)", {"QorlnSrv"}, {"QorlnSrv"}},
    {"by its unit", {"VURazodiru", "--foreground", "--port", "0"}, {"VURazodiru"}},
    {"by a program where no unit is installed", {"VURazodiru", "--daemon", "--port", "0"}, {"VURazodiru"}},
    {"as the server starts it", {"KdrCom"}, {"KdrCom"}},
    {"as the server starts it", {"FennickCom"}, {"FennickCom"}},
    {"alone (the desktop entry)", {"Quorlen"}, {"Quorlen"}},
    {"alone (a person, the server's menu)", {"QVAPNotCaptured"}, {"QVAPNotCaptured"}},
    {"alone (a person)", {"QVConvert"}, {"QVConvert"}},
    {"the terminal, which starts the server where none runs", {"Quorlen"}, {"Quorlen", "QorlnSrv"}},
};

// The process of the program on this root stopped at its point, or -1.
pid_t StoppedProcessOf(const std::string& program) {
  for (const pid_t pid : ProgramsOfThisRoot(program)) {
    if (IsStopped(pid)) return pid;
  }
  return -1;
}

class MemoryImageTest : public RealServerTest {
 protected:
  MemoryImageTest() { std::filesystem::create_directories(work_); }

  // `argv` started in the work folder with the core limit as high as it may
  // go, as a shell with `ulimit -c unlimited` starts a program.
  pid_t StartUnlimited(const std::vector<std::string>& argv) {
    std::vector<std::string> shell = {"/bin/sh", "-c", "cd \"$1\" && ulimit -c \"$(ulimit -H -c)\" && shift && exec \"$@\"",
                                      "sh", work_};
    shell.insert(shell.end(), argv.begin(), argv.end());
    return Start(shell, root_.File("programs.out"));
  }

  // The core limit of this process as high as it goes while `start` runs:
  // what it starts inherits it.
  template <typename Body>
  void WithCoreLimitRaised(Body start) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
    rlimit raised = before;
    raised.rlim_cur = before.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &raised), 0);
    start();
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &before), 0);
  }

  // Where the machine writes an image to a file, a shell killed by SIGSEGV
  // beside the programs writes one: the test's own proof that a program
  // leaves none by its limit, not by the machine. Where it is piped to a
  // handler (or no limit may be raised), the limits the programs show are
  // the proof.
  void ShowTheMachineWritesAnImage() {
    const std::string pattern = CorePattern();
    rlimit hard{};
    const bool inWorkingFolder = pattern.rfind("core", 0) == 0 && pattern.find('/') == std::string::npos;
    if (!inWorkingFolder || ::getrlimit(RLIMIT_CORE, &hard) != 0 || hard.rlim_max == 0) {
      std::printf("the core pattern \"%s\" writes no file here: the limits are the proof\n", pattern.c_str());
      return;
    }
    const pid_t shell = StartUnlimited({"/bin/sh", "-c", "kill -SEGV $$"});
    ASSERT_GT(shell, 0);
    int status = 0;
    ASSERT_TRUE(EndStatus(shell, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WCOREDUMP(status)) << Ending(status);
    const std::vector<std::string> cores = CoreFiles(work_);
    EXPECT_FALSE(cores.empty()) << "the shell's image was not written to " << work_;
    for (const std::string& core : cores) std::filesystem::remove(core);
  }

  // None in the root (the programs' working folder is in it) nor in the
  // working folder of this test, which the server and key service started
  // by the fixture share.
  void ExpectNoCoreFile(const std::string& what) {
    for (const std::vector<std::string>& cores :
         {CoreFiles(root_.Path()), CoreFiles(std::filesystem::current_path().string(), false)}) {
      EXPECT_TRUE(cores.empty()) << what << " left " << cores.front();
    }
  }

  const std::string work_ = root_.File("work");
};

TEST(MemoryImageTableTest, EveryProgramOfTheBuildHasItsRowAndEveryRowItsProgram) {
  const std::vector<TBuiltProgram> built = BuiltPrograms();
  ASSERT_GE(built.size(), 9u) << "the build's list of programs " << QUORLEN_SYSTEM_PROGRAMS_FILE;
  for (const TBuiltProgram& program : built) {
    EXPECT_NE(RowOf(program.name), nullptr)
        << program.name << " has no row in kProgramMemoryRows: say whether it may hold card data or the key";
  }
  for (const TProgramMemoryRow& row : kProgramMemoryRows) {
    EXPECT_FALSE(PathOf(row.program).empty()) << row.program << " has a row but the build makes no such program";
  }
}

TEST_F(MemoryImageTest, EachProgramThatMayHoldCardDataEndsOnEverySignalWithoutAnImage) {
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  ShowTheMachineWritesAnImage();
  for (const TProgramMemoryRow& row : kProgramMemoryRows) {
    if (row.holds == nullptr) continue;
    for (const int signal : kEndingSignals) {
      SCOPED_TRACE(std::string(row.program) + ", signal " + std::to_string(signal));
      std::vector<std::string> argv = {PathOf(row.program)};
      if (std::string(row.program) == "VURazodiru") {
        // A second copy beside the store's: it stops before it would find the port taken.
        argv.insert(argv.end(), {"--foreground", "--port", "0"});
      }
      // Stopped right after its limit is set, to be looked at while it runs
      // and ended there: nothing it does afterwards can raise the limit again.
      AskToStopAt(row.program, kStepMemoryImageClosed);
      const pid_t pid = StartUnlimited(argv);
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(Eventually([&] { return IsStopped(pid); }, 60s)) << ProcessState(pid);
      EXPECT_EQ(CoreLimitOf(pid), "0 0");
      ASSERT_EQ(::kill(pid, signal), 0);
      ASSERT_EQ(::kill(pid, SIGCONT), 0);
      int status = 0;
      ASSERT_TRUE(EndStatus(pid, status)) << ProcessState(pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal && !WCOREDUMP(status)) << Ending(status);
      ExpectNoCoreFile(row.program);
    }
  }
}

TEST(MemoryImageTableTest, EveryProgramThatHoldsCardDataHasItsWaysOfStart) {
  for (const TProgramMemoryRow& row : kProgramMemoryRows) {
    if (row.holds == nullptr) continue;
    bool started = false;
    for (const TStartWay& way : kStartWays) {
      started = started || std::find(way.programs.begin(), way.programs.end(), row.program) != way.programs.end();
    }
    EXPECT_TRUE(started) << row.program << " holds " << row.holds << " but no way of its start is looked at";
  }
}

// Each program, started by an ordinary user (a member of the root's group)
// in each of its ways, stops right after it has set its limit and its mark:
// there and from then on, no other process of that user reads its memory or
// traces it. A process of that user that is not marked is the machine's own
// proof that it could.
TEST_F(MemoryImageTest, NoOtherProcessOfItsUserReadsTheMemoryOfAProgramThatHoldsCardData) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the programs as an ordinary user";
  constexpr const char* kSetpriv = "/usr/bin/setpriv";
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << kSetpriv << " (util-linux) is not installed";
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  const uid_t user = MadeUpId(61980);
  const std::vector<gid_t> groups = {static_cast<gid_t>(MadeUpId(user + 1)), 0};
  const auto startAsUser = [&](const std::vector<std::string>& argv, const std::string& stopAt) {
    std::vector<std::string> line = {kSetpriv,
                                     "--reuid=" + std::to_string(user),
                                     "--regid=" + std::to_string(groups[0]),
                                     "--groups=" + std::to_string(groups[1]),
                                     "--",
                                     "/usr/bin/env",
                                     std::string("QUORLEN_TEST_STOP_AT=") + stopAt,
                                     "QT_QPA_PLATFORM=offscreen"};
    line.insert(line.end(), argv.begin(), argv.end());
    return Start(line, root_.File("programs.out"));
  };
  const pid_t unmarked = startAsUser({"/bin/sleep", "600"}, "");
  ASSERT_GT(unmarked, 0);
  // Read once it runs as the user (setpriv and env replace themselves with it).
  const bool machineLets =
      Eventually([&] { return ReachesAs(user, groups, unmarked, TMemoryReach::Read) == 1; }, 10s);
  ::kill(unmarked, SIGKILL);
  ::waitpid(unmarked, nullptr, 0);
  if (!machineLets) {
    GTEST_SKIP() << "a process here cannot read another of its own user at all (a ptrace restriction of the "
                    "machine): the mark cannot be told apart";
  }
  // The terminal starts the server where none runs, from its own folder: the
  // programs of a way lie in one folder, as the package installs them, which
  // the user (a member of the root's group) reaches.
  root_.Write("Quorlen/Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n");
  ASSERT_EQ(::chmod(root_.Path().c_str(), 0770), 0);
  const std::string folder = root_.File("programs");
  std::filesystem::create_directories(folder);

  for (const TStartWay& way : kStartWays) {
    SCOPED_TRACE(way.argv.front() + ", " + way.how);
    for (const std::string& program : way.programs) {
      const std::string installed = folder + "/" + program;
      std::error_code error;
      if (std::filesystem::exists(installed, error)) continue;
      std::filesystem::create_hard_link(PathOf(program), installed, error);
      if (error) std::filesystem::copy_file(PathOf(program), installed);
    }
    std::vector<std::string> argv = way.argv;
    argv.front() = folder + "/" + argv.front();
    ASSERT_GT(startAsUser(argv, kStepMemoryImageClosed), 0);
    for (const std::string& program : way.programs) {
      SCOPED_TRACE(program);
      pid_t pid = -1;
      ASSERT_TRUE(Eventually([&] { return (pid = StoppedProcessOf(program)) > 0; }, 60s)) << root_.Read("programs.out");
      EXPECT_EQ(CoreLimitOf(pid), "0 0");
      for (const TMemoryReach reach : kMemoryReaches) {
        EXPECT_EQ(ReachesAs(user, groups, pid, reach), 0) << ReachName(reach) << " of process " << pid;
      }
      // On to the program it starts; the last one ends where it stopped.
      if (program != way.programs.back()) {
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
      }
    }
    // Every program of the way, and whatever a program went on to start,
    // but the store's key service.
    for (const TProgramMemoryRow& row : kProgramMemoryRows) {
      for (const pid_t pid : ProgramsOfThisRoot(row.program)) {
        if (pid != keyService_) ::kill(pid, SIGKILL);
      }
    }
    for (const std::string& program : way.programs) {
      EXPECT_TRUE(Eventually([&] { return StoppedProcessOf(program) < 0; })) << program << " did not end";
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
}

// A process of the user that opens /proc/<pid>/mem of `program` over and over
// from the moment the process exists (forked, held before its exec) until the
// program, started by `argv`, is held before its main (in a preloaded
// library's constructor) and once more there: 0 when every open after the
// exec was refused, 1 when one was let through, 2 when the program was never
// held there.
int OpensMemoryFromTheExec(uid_t user, const std::vector<gid_t>& groups, const std::vector<std::string>& argv,
                           const std::string& program) {
  return AsUser(user, groups, [&] {
    THeldExec started(argv, program, "");
    if (started.Pid() <= 0) return 2;
    const std::string memory = "/proc/" + std::to_string(started.Pid()) + "/mem";
    started.Release();
    bool opened = false;
    TProcessState last;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      // The name before the open: once it is the program's, the exec is
      // done and the open reaches the program's own image.
      TProcessState state;
      if (!ReadProcessState(started.Pid(), state)) {
        std::fprintf(stderr, "%s: its process is gone\n", program.c_str());
        return 2;
      }
      const bool execed = state.command == CommandName(program);
      const int fd = ::open(memory.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        opened = opened || execed;
        ::close(fd);
      }
      if (execed && state.state == 'T') return opened ? 1 : 0;
      last = state;
    }
    std::fprintf(stderr, "%s was never held before its main: \"%s\" in state %c\n", program.c_str(),
                 last.command.c_str(), last.state);
    return 2;
  });
}

// The installation (the package's layout, by the same install rules) gives
// each program that holds card data or the key a file of root's that only
// root reads: a process of the user who starts it, watching for its start,
// opens its memory at no moment from the exec on, before its main as after,
// whether it is started by its path or by another program (a shell). The same
// program in a file its user may read is opened before its main: the
// machine's own proof that the layout is what refuses.
TEST_F(MemoryImageTest, AProcessOfItsUserOpensTheMemoryOfAnInstalledProgramAtNoMomentFromItsExec) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to install as root and start the programs as an ordinary user";
  ASSERT_EQ(::chmod(root_.Path().c_str(), 0711), 0);
  const std::string prefix = root_.File("installed");
  const TCapturedRun install =
      RunCaptured({QUORLEN_CMAKE_COMMAND, "--install", BuildDir(), "--prefix", prefix}, "", 120s);
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const std::string readable = root_.File("readable");
  std::filesystem::create_directories(readable);
  const uid_t user = MadeUpId(61984);
  const std::vector<gid_t> groups = {static_cast<gid_t>(MadeUpId(user + 1))};

  for (const TProgramMemoryRow& row : kProgramMemoryRows) {
    if (row.holds == nullptr) continue;
    SCOPED_TRACE(row.program);
    const std::string installed = prefix + "/lib/quorlen/" + row.program;
    struct stat st {};
    ASSERT_EQ(::stat(installed.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0711u);
    const std::string copy = readable + "/" + row.program;
    std::filesystem::copy_file(installed, copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{installed}, {"/bin/sh", "-c", "exec \"$0\"", installed}}) {
      EXPECT_EQ(OpensMemoryFromTheExec(user, groups, argv, row.program), 0) << argv.back();
    }
    EXPECT_EQ(OpensMemoryFromTheExec(user, groups, {copy}, row.program), 1) << "the readable copy";
  }
}

TEST_F(MemoryImageTest, TheRunningServerAndKeyServiceKeepNoImageAndTheKeyServiceStopsOnSigquit) {
  WithCoreLimitRaised([&] { StartServer(); });
  ASSERT_GT(server_, 0);
  ASSERT_GT(keyService_, 0);
  EXPECT_EQ(CoreLimitOf(server_), "0 0");
  EXPECT_EQ(CoreLimitOf(keyService_), "0 0");

  // The server crashes holding the key: no image, wherever the kernel would have put it.
  ASSERT_EQ(::kill(server_, SIGSEGV), 0);
  int status = 0;
  ASSERT_TRUE(EndStatus(server_, status)) << ProcessState(server_);
  server_ = -1;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && !WCOREDUMP(status)) << Ending(status);

  // SIGQUIT is a stop like SIGTERM: in order, status 0, said in its log.
  ASSERT_EQ(::kill(keyService_, SIGQUIT), 0);
  ASSERT_TRUE(EndStatus(keyService_, status)) << ProcessState(keyService_);
  keyService_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
  const std::string said = root_.Read("keyservice.out");
  EXPECT_NE(said.find("stopped (SIGQUIT)"), std::string::npos) << said;
  ExpectNoCoreFile("the server or the key service");
}

}  // namespace
}  // namespace quorlen::testing
