// The real program Quorlen, run offscreen as a child in the test's system
// root: report mode, the single instance, the start of the server and the
// card on its command line.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/message_window.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "common/system/system_helpers.h"
#include "tests/support/build_dir.h"
#include "tests/support/running_key_service.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotPrinted = "Report not printed: ";

class QuorlenProgramTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    keyService_ = std::make_unique<testing::RunningKeyService>();
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n");
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGTERM);
      WaitForProcess(pid);
    }
    keyService_.reset();
    SettingsTest::TearDown();
  }

  static std::string Program() { return testing::BuildDir() + "/terminal/Quorlen"; }

  // An interactive terminal left running until the test ends.
  void StartInteractive(const std::string& program) {
    int error = 0;
    const pid_t pid = SpawnProcess({program}, "", error);
    ASSERT_GT(pid, 0) << error;
    started_.push_back(pid);
  }

  template <class Condition>
  static bool WaitFor(Condition condition) {
    for (int i = 0; i < 600; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }

  std::unique_ptr<testing::RunningKeyService> keyService_;
  std::vector<pid_t> started_;
};

TEST_F(QuorlenProgramTest, ReportSwitchAnywhereInAnyCaseRunsTheReportWithoutAWindow) {
  for (const char* parameter : {"/report", "--x/RePoRtNow", "/REPORT"}) {
    const TCapturedRun run = RunCaptured({Program(), "/STARTDATE", parameter}, "", 60s);
    EXPECT_EQ(run.exitCode, 1) << parameter;
    EXPECT_NE(run.err.find(kNotPrinted), std::string::npos) << run.err;
    EXPECT_FALSE(FindWindowOfClass("TfrmTerminal"));
  }
}

TEST_F(QuorlenProgramTest, ASecondInteractiveStartEndsAtOnceButAReportRunGoesOn) {
  TNamedLock server(kServerLockName);
  ASSERT_TRUE(server.Acquire());
  StartInteractive(Program());
  ASSERT_TRUE(WaitFor([] { return FindWindowOfClass("TfrmTerminal"); }));

  const TCapturedRun second = RunCaptured({Program()}, "", 60s);
  EXPECT_FALSE(second.timedOut);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err.find(kNotPrinted), std::string::npos);

  const TCapturedRun report = RunCaptured({Program(), "/REPORT", "CCDETAIL"}, "", 60s);
  EXPECT_EQ(report.exitCode, 1);
  EXPECT_NE(report.err.find(kNotPrinted), std::string::npos);
  // The first terminal still runs.
  EXPECT_TRUE(FindWindowOfClass("TfrmTerminal"));
}

// A point of sale starts a sale with the card on the terminal's command
// line. What every account of the machine reads of it (/proc/<pid>/cmdline,
// as `ps` shows it), read while the window stands, holds none of the card:
// each switch stands with nothing after it, the others as given.
TEST_F(QuorlenProgramTest, TheCardOnTheCommandLineIsBlankedWhileTheWindowStands) {
  TNamedLock server(kServerLockName);
  ASSERT_TRUE(server.Acquire());
  const std::string track = "%B4111111111111111^DOE/JOHN^30121010000000000000?";
  int error = 0;
  const pid_t pid = SpawnProcess({Program(), "/TRANSACTIONTYPE:PURCHASE", "/AMOUNT:12.50", "/ACCOUNT:4111111111111111",
                                  "/EXP:1230", "/SWIPE:" + track, "/CLERK:Ann"},
                                 "", error);
  ASSERT_GT(pid, 0) << error;
  started_.push_back(pid);
  ASSERT_TRUE(WaitFor([] { return FindWindowOfClass("TfrmTerminal"); }));

  std::string line;
  ASSERT_TRUE(ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", line));
  for (const std::string& card : {std::string("4111"), std::string("1230"), std::string("DOE/JOHN"), track}) {
    EXPECT_EQ(line.find(card), std::string::npos) << card;
  }
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = line.find('\0', at);
    arguments.push_back(line.substr(at, end - at));
    at = end == std::string::npos ? line.size() : end + 1;
  }
  for (const char* shown : {"/TRANSACTIONTYPE:PURCHASE", "/AMOUNT:12.50", "/ACCOUNT:", "/EXP:", "/SWIPE:", "/CLERK:Ann"}) {
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), shown), arguments.end()) << shown;
  }
}

TEST_F(QuorlenProgramTest, LocalModeStartsTheServerBesideTheProgramWhenItIsDown) {
  // A copy of the program with a stub server beside it that records how it
  // was started.
  const std::string folder = root_.File("bin");
  ASSERT_TRUE(ForceDirectories(folder));
  const std::string program = folder + "/Quorlen";
  std::filesystem::copy_file(Program(), program);
  const std::string record = root_.File("server-started.txt");
  root_.Write("bin/QorlnSrv", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record + "'\n");
  ASSERT_EQ(::chmod((folder + "/QorlnSrv").c_str(), 0755), 0);

  StartInteractive(program);
  ASSERT_TRUE(WaitFor([&] { return FileExists(record) && !root_.Read("server-started.txt").empty(); }));
  EXPECT_EQ(root_.Read("server-started.txt"), folder + "/QorlnSrv\n");
}

}  // namespace
}  // namespace quorlen
