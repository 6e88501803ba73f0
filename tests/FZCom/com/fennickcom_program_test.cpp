// The FennickCom program as the processing server meets it: registered by its
// own switches, started on demand through the local-server layer, serving
// both classes from one process and ending a short idle delay after the last
// release.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FZCom/com/fennickcom_module.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_istorevalue.h"
#include "platform/clock.h"
#include "platform/local_server/class_registration.h"
#include "platform/local_server/peer_credentials.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const char* const kClassIds[] = {"FennickCom.StoreValue", "FennickCom.StoreValue.1", "FennickCom.General",
                                 "FennickCom.General.1"};
constexpr HRESULT kUnknownError = MakeHResult(0x80040028);

class FennickComProgramTest : public testing::TempRootTest {
 protected:
  void SetUp() override { SetIdleDelay(400ms); }
  void TearDown() override {
    ::unsetenv(kIdleDelayVariable);
    EXPECT_TRUE(WaitForServerEnd(10s));
    testing::TempRootTest::TearDown();
  }

  static void SetIdleDelay(std::chrono::milliseconds delay) {
    ::setenv(kIdleDelayVariable, std::to_string(delay.count()).c_str(), 1);
  }
  static std::string Program() { return std::filesystem::canonical(QUORLEN_FENNICKCOM_PATH).string(); }
  static TCapturedRun Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{Program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCaptured(argv, "", 20s);
  }
  static std::vector<std::string> RegisteredPaths() {
    std::vector<std::string> paths;
    for (const char* classId : kClassIds) {
      std::string path;
      paths.push_back(LookUpLocalServerClass(classId, path) ? path : "<none>");
    }
    return paths;
  }
  static bool ServerRunning() { return TNamedLock::IsHeld(LocalServerLockName(kFennickComServerName)); }
  static bool WaitForServerEnd(std::chrono::milliseconds limit) {
    const auto deadline = MonotonicNow() + limit;
    while (ServerRunning()) {
      if (MonotonicNow() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // The process at the other end of the server's socket.
  static pid_t ServerPid() {
    const std::string path = LocalServerSocketPath(kFennickComServerName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer{};
    const bool known = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ReadPeerCredentials(fd, peer);
    ::close(fd);
    return known ? peer.pid : -1;
  }
};

TEST_F(FennickComProgramTest, SwitchesRegisterAndUnregisterEveryClassIdAndEnd) {
  const std::vector<std::string> none(4, "<none>");
  const std::vector<std::string> registered(4, Program());
  struct Case {
    std::vector<std::string> arguments;
    const std::vector<std::string>& after;
  };
  const Case cases[] = {
      {{"/regserver"}, registered},
      {{"-UnregServer"}, none},
      {{"-UnregServer"}, none},  // nothing left to remove is no failure
      {{"-RegServer"}, registered},
      {{"/UNREGSERVER"}, none},
  };
  for (const Case& c : cases) {
    const TCapturedRun run = Run(c.arguments);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << c.arguments[0];
    EXPECT_EQ(run.exitCode, 0) << c.arguments[0] << ": " << run.err;
    EXPECT_EQ(RegisteredPaths(), c.after) << c.arguments[0];
    EXPECT_FALSE(ServerRunning()) << c.arguments[0];
  }
}

TEST_F(FennickComProgramTest, RegistrationThatCannotBeWrittenEndsWithOne) {
  // A file where the registry's folder should be.
  root_.Write("registry", "not a folder");
  const TCapturedRun run = Run({"/RegServer"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Cannot register FennickCom.StoreValue"), std::string::npos) << run.err;
}

TEST_F(FennickComProgramTest, SwitchFollowedByMoreTextServesAndEndsWhenIdle) {
  SetIdleDelay(300ms);
  const auto started = MonotonicNow();
  const TCapturedRun run = Run({"/RegServer", "x"});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GE(MonotonicNow() - started, 300ms);
  EXPECT_EQ(RegisteredPaths(), std::vector<std::string>(4, "<none>"));
}

TEST_F(FennickComProgramTest, StartedOnDemandServesBothClassesFromOneProcessUntilIdle) {
  ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);

  std::shared_ptr<IStoreValue> storeValue;
  ASSERT_EQ(CreateStoreValueObject(kFennickComStoreValueClass, storeValue), S_OK);
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(server) + "/exe").string(), Program());
  std::string response = "kept";
  EXPECT_EQ(storeValue->SVBalInquiryReq("1", "2", "3", "", "", "", 1, "6035710000001234", "", "0", "", "", "",
                                        response),
            kUnknownError);
  EXPECT_EQ(response, "kept");

  // A second client's General, by its version id, is served by the same process.
  std::shared_ptr<fennickcom::IGeneral> general;
  ASSERT_EQ(fennickcom::CreateGeneralObject("FennickCom.General.1", general), S_OK);
  EXPECT_EQ(general->StartServer(), kUnknownError);
  storeValue.reset();
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(ServerRunning()) << "a held object keeps the server";
  EXPECT_EQ(ServerPid(), server);
  std::string version;
  EXPECT_EQ(general->GetVersionInfo(version), kUnknownError);

  // A second copy finds the first serving and ends at once.
  const TCapturedRun second = Run({});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("Another FennickCom server is running"), std::string::npos) << second.err;

  general.reset();
  const auto released = MonotonicNow();
  ASSERT_TRUE(WaitForServerEnd(5s));
  const auto lived = MonotonicNow() - released;
  EXPECT_GE(lived, 300ms);
  EXPECT_LT(lived, 3s);
}

TEST(FennickComModule, IdleDelayIsFiveSecondsUnlessATestShortensIt) {
  ::unsetenv(kIdleDelayVariable);
  EXPECT_EQ(FennickComIdleDelay(), 5000ms);
  for (const char* invalid : {"", "0", "-5", "soon"}) {
    ::setenv(kIdleDelayVariable, invalid, 1);
    EXPECT_EQ(FennickComIdleDelay(), 5000ms) << invalid;
  }
  ::setenv(kIdleDelayVariable, "250", 1);
  EXPECT_EQ(FennickComIdleDelay(), 250ms);
  ::unsetenv(kIdleDelayVariable);
}

}  // namespace
}  // namespace quorlen
