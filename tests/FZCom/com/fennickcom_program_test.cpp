// The FennickCom program as the processing server meets it: registered by its
// own switches, started on demand through the local-server layer, serving
// both classes from one process and ending a short idle delay after the last
// release.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FZCom/com/fennickcom_module.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_istorevalue.h"
#include "tests/support/server_program_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr HRESULT kServerNotRunning = MakeHResult(0x80040030);

class FennickComProgramTest : public testing::ServerProgramTest {
 protected:
  FennickComProgramTest()
      : ServerProgramTest(QUORLEN_FENNICKCOM_PATH, kFennickComServerName,
                          {"FennickCom.StoreValue", "FennickCom.StoreValue.1", "FennickCom.Loyalty",
                           "FennickCom.Loyalty.1", "FennickCom.General", "FennickCom.General.1"}) {}
};

TEST_F(FennickComProgramTest, SwitchesRegisterAndUnregisterEveryClassIdAndEnd) {
  ExpectSwitchesRegisterAndUnregister();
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
  EXPECT_EQ(RegisteredPaths(), NoneRegistered());
}

TEST_F(FennickComProgramTest, StartedOnDemandServesBothClassesFromOneProcessUntilIdle) {
  ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);

  std::shared_ptr<IStoreValue> storeValue;
  ASSERT_EQ(CreateStoreValueObject(kFennickComStoreValueClass, storeValue), S_OK);
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(server) + "/exe").string(), Program());
  // Before the engine is started a transaction is refused and its code left as it was.
  std::string response = "kept";
  EXPECT_EQ(storeValue->SVBalInquiryReq("1", "2", "3", "", "", "", 1, "6035710000001234", "", "0", "", "", "",
                                        response),
            kServerNotRunning);
  EXPECT_EQ(response, "kept");

  // A second client's General, by its version id, is served by the same process.
  std::shared_ptr<fennickcom::IGeneral> general;
  ASSERT_EQ(fennickcom::CreateGeneralObject("FennickCom.General.1", general), S_OK);
  EXPECT_EQ(general->StartServer(), S_OK);
  storeValue.reset();
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(ServerRunning()) << "a held object keeps the server";
  EXPECT_EQ(ServerPid(), server);
  std::string version;
  EXPECT_EQ(general->GetVersionInfo(version), S_OK);
  EXPECT_EQ(version, "FZCOM V1.0(Build 8)");

  // A second copy finds the first serving and ends at once.
  ExpectSecondCopyRefused();
  ExpectEndAfterLastRelease([&] { general.reset(); }, 300ms);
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
