// The forms of the ending switches ("QorlnSrv /P" opens the setup dialog,
// "/C" the conversion, which says in a box when it finds nothing to convert)
// of the real server, on a desktop of their own. While the form stands, the
// display's end and a SIGTERM each end the program within the stop's bound,
// and its lock with it: the form is the window's like every other dialog,
// and the start-up does not wait for it. And a start that finds the lock held
// by a server whose window takes messages but whose program does not run
// them says so and fails, never passing for a running server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/system/program_start.h"
#include "common/system/system_helpers.h"
#include "platform/message_window.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "tests/support/desktop_server_test.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr const char* kXwininfo = "/usr/bin/xwininfo";

struct TFormCase {
  const char* name;
  const char* switchText;
  // The window that stands while the program waits for the owner.
  const char* window;
  // How the stop comes, and within how long the program has ended.
  bool displayEnds;
  std::chrono::seconds bound;
};

void PrintTo(const TFormCase& c, std::ostream* out) { *out << c.name; }

class EndingSwitchFormsTest : public testing::DesktopServerTest, public ::testing::WithParamInterface<TFormCase> {
 protected:
  void SetUp() override {
    DesktopServerTest::SetUp();
    if (!Ready()) return;
    PrepareDefaultInstallation(installation_);
    StartKeyService();
  }

  bool Shows(const std::string& window) const {
    return desktop_->Run({kXwininfo, "-root", "-tree"}).find("\"" + window + "\": (\"QorlnSrv\"") != std::string::npos;
  }

  // The program's lock is free: a server could start.
  static bool LockFree() {
    TNamedLock lock(kServerLockName);
    std::string problem;
    return lock.TryAcquire(problem) == TNamedLock::TResult::Taken;
  }
};

TEST_P(EndingSwitchFormsTest, TheProgramEndsWithItsLockWhileItsFormStands) {
  const TFormCase& c = GetParam();
  pid_t program = -1;
  {
    const TOnDesktop shown(*desktop_);
    program = testing::Start({Program(), c.switchText}, root_.File("form.out"));
  }
  ASSERT_GT(program, 0);
  ASSERT_TRUE(Eventually([&] { return Shows(c.window); }, testing::Stretched(60s)))
      << root_.Read("form.out") << testing::ProcessState(program) << Log();
  EXPECT_FALSE(LockFree());
  if (c.displayEnds) {
    desktop_->End();
  } else {
    ASSERT_EQ(::kill(program, SIGTERM), 0);
  }
  const int status = testing::WaitExit(program, c.bound);
  EXPECT_NE(status, -1) << "still running: " << testing::ProcessState(program) << root_.Read("form.out");
  if (status == -1) ::kill(program, SIGKILL);
  EXPECT_TRUE(LockFree());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EndingSwitchFormsTest,
    ::testing::Values(TFormCase{"SetupAtTheDisplaysEnd", "/P", "Quorlen Server - Setup", true, 10s},
                      TFormCase{"SetupAtASigterm", "/P", "Quorlen Server - Setup", false, 5s},
                      TFormCase{"NothingToConvertAtTheDisplaysEnd", "/C", "Quorlen Server", true, 10s},
                      TFormCase{"NothingToConvertAtASigterm", "/C", "Quorlen Server", false, 5s}),
    [](const ::testing::TestParamInfo<TFormCase>& info) { return std::string(info.param.name); });

// A plain start (the menu entry, the log-on start, a terminal in local mode)
// while the form of "/P" or "/C" stands: it ends at once with a failure that
// says the form holds the server's place, never with status 0 as if a server
// ran; the form stands on, and no monitor window opens beside it.
using StartBesideFormTest = EndingSwitchFormsTest;

TEST_P(StartBesideFormTest, AStartBesideTheFormFailsSayingTheFormHoldsThePlace) {
  const TFormCase& c = GetParam();
  pid_t program = -1;
  pid_t start = -1;
  {
    const TOnDesktop shown(*desktop_);
    program = testing::Start({Program(), c.switchText}, root_.File("form.out"));
    ASSERT_GT(program, 0);
    ASSERT_TRUE(Eventually([&] { return Shows(c.window); }, testing::Stretched(60s)))
        << root_.Read("form.out") << testing::ProcessState(program) << Log();
    start = testing::Start({Program()}, root_.File("start.out"), root_.File("start.err"));
  }
  ASSERT_GT(start, 0);
  const std::string form = std::string(c.switchText) == "/P" ? "the set-up form of QorlnSrv /P"
                                                             : "the conversion form of QorlnSrv /C";
  EXPECT_EQ(testing::WaitExit(start, testing::Stretched(60s)), kStatusCannotRun) << root_.Read("start.err");
  EXPECT_NE(root_.Read("start.err").find(form + " (process " + std::to_string(program) +
                                         ") holds the Quorlen Server's place on the system root " + QuorlenRoot() +
                                         ": no server runs until that form closes"),
            std::string::npos)
      << root_.Read("start.err");
  EXPECT_TRUE(Shows(c.window));
  EXPECT_EQ(desktop_->Run({kXwininfo, "-root", "-tree"}).find("\"Quorlen Server " + std::string(VersionShort)),
            std::string::npos)
      << "a monitor window opened beside the form\n"
      << desktop_->Run({kXwininfo, "-root", "-tree"});
  EXPECT_FALSE(LockFree());
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  const int status = testing::WaitExit(program, c.bound);
  EXPECT_NE(status, -1) << testing::ProcessState(program);
  if (status == -1) ::kill(program, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Forms, StartBesideFormTest,
                         ::testing::Values(TFormCase{"Setup", "/P", "Quorlen Server - Setup", false, 5s},
                                           TFormCase{"NothingToConvert", "/C", "Quorlen Server", false, 5s}),
                         [](const ::testing::TestParamInfo<TFormCase>& info) { return std::string(info.param.name); });

// A holder of the lock whose window's socket takes the message but whose
// program never says it took it (hung), and one that drops it unsaid.
TEST_F(EndingSwitchFormsTest, AStartBesideAServerThatDoesNotAnswerFailsSayingSo) {
  for (const bool holds : {true, false}) {
    TNamedLock lock(kServerLockName);
    ASSERT_TRUE(lock.Acquire());
    std::mutex heldLock;
    std::vector<TMessageWindow::Taken> held;
    TMessageWindow window;
    ASSERT_TRUE(window.Create(kMonitorWindowClass, TMessageWindow::TakingHandler([&](unsigned, auto taken) {
                                const std::lock_guard guard(heldLock);
                                if (holds) held.push_back(std::move(taken));
                              })));
    const std::string errors = holds ? "held.err" : "dropped.err";
    const pid_t start = testing::Start({Program()}, root_.File("start.out"), root_.File(errors));
    ASSERT_GT(start, 0);
    EXPECT_EQ(testing::WaitExit(start, 60s), kStatusCannotRun) << root_.Read(errors);
    EXPECT_NE(root_.Read(errors).find("holds its lock"), std::string::npos) << root_.Read(errors);
    EXPECT_NE(root_.Read(errors).find("does not answer"), std::string::npos) << root_.Read(errors);
  }
}

}  // namespace
}  // namespace quorlen
