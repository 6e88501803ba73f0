// The restart program with the real server: started as the key dialog's hook
// starts it, it waits while the server runs, and once the server has ended
// ("/SHUTDOWN") it starts it again in the same mode on the same root.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/system/system_helpers.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "server/loop/restart_reason.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

class RestartAfterKeyChangeTest : public RealServerTest {
 protected:
  // The restarted server is no child of the test: it is ended the way the
  // test ended the first one.
  void TearDown() override {
    if (IsServerRunning()) {
      EXPECT_EQ(WaitExit(Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
      EXPECT_TRUE(Eventually([] { return !IsServerRunning(); }));
    }
    RealServerTest::TearDown();
  }
  int CountInLog(const std::string& text) {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  bool RestartEntry(const std::string& start) {
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      if (entry.source == "RivuvirUR" && entry.strings.back().rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(RestartAfterKeyChangeTest, TheRestartedServerRunsInTrainingModeAgainOnceTheOldOneHasEnded) {
  StartServer();
  const std::string restartProgram = BuildDir() + "/server/shell/RivuvirUR";
  const pid_t restart = Start({restartProgram, "/T"}, root_.File("restart.out"));
  ASSERT_GT(restart, 0);
  ASSERT_TRUE(Eventually([&] { return RestartEntry("Waiting for the Quorlen Server"); }));
  // While the server runs the program only waits.
  EXPECT_EQ(WaitExit(restart, 500ms), -1);
  EXPECT_EQ(CountInLog("Quorlen Server Started"), 1);

  EXPECT_EQ(WaitExit(Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
  EXPECT_EQ(WaitExit(server_), 0);
  server_ = -1;
  EXPECT_EQ(WaitExit(restart), 0);
  // The QorlnSrv beside the restart program, with the switch it was given.
  const std::string folder = std::filesystem::canonical(BuildDir() + "/server/shell").string();
  EXPECT_TRUE(RestartEntry("Started " + folder + "/QorlnSrv /T"));
  ASSERT_TRUE(Eventually([&] { return CountInLog("Quorlen Server Started") == 2; }));

  WriteRequest(kMerchant + "SALE1.req", "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123\r\n");
  EXPECT_EQ(Answer(kMerchant + "SALE1.ans"), "\"YTRNING\"\r\n");
}

// The restart program passes on the entry the ending server handed it: the
// server it starts says why it started, and says nothing of a value it does
// not know.
TEST_F(RestartAfterKeyChangeTest, TheRestartedServerSaysWhichRestartStartedIt) {
  const std::string said = "Quorlen Server started again: ";
  struct Case {
    const char* value;
    std::string line;  // "" none
  } cases[] = {
      {"the restart after a card-data key change",
       said + "the restart after a card-data key change ended the server that ran before"},
      {"SIGTERM\r\nQuorlen Server started again: forged", ""},
  };
  int started = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (!IsServerRunning()) {
      StartServer();
      ++started;
      ASSERT_TRUE(Eventually([&] { return CountInLog("Quorlen Server Started") == started; }));
    }
    const std::string restartProgram = BuildDir() + "/server/shell/RivuvirUR";
    ::setenv(kRestartedAfterVariable, c.value, 1);
    const pid_t restart = Start({restartProgram}, root_.File("restart.out"));
    ::unsetenv(kRestartedAfterVariable);
    ASSERT_GT(restart, 0);
    const int before = CountInLog(said);
    EXPECT_EQ(WaitExit(Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
    if (server_ > 0) {
      EXPECT_EQ(WaitExit(server_), 0);
      server_ = -1;
    }
    EXPECT_EQ(WaitExit(restart), 0);
    ++started;
    ASSERT_TRUE(Eventually([&] { return CountInLog("Quorlen Server Started") == started; })) << Log();
    const std::string log = Log();
    if (c.line.empty()) {
      EXPECT_EQ(CountInLog(said), before) << log;
    } else {
      EXPECT_EQ(CountInLog(c.line), 1) << log;
      // Said before the restarted server starts to take requests.
      EXPECT_LT(log.rfind(c.line), log.rfind("Quorlen Server Started")) << log;
    }
  }
}

}  // namespace
}  // namespace quorlen
