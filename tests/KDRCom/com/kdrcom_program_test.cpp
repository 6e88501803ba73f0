// The KdrCom program as the processing server meets it: registered by its
// own switches, started on demand through the local-server layer, its
// General object starting and stopping the host link, rolling the record
// files, giving its version, and ending a short idle delay after the last release.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KDRCom/com/kdrcom_module.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/error_info.h"
#include "platform/system_root.h"
#include "tests/support/server_program_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr HRESULT kWriteFailed = MakeHResult(0x80040011);
constexpr HRESULT kServerNotRunning = MakeHResult(0x80040030);
const char* const kRecordFiles[] = {"CC_CHFile.dat", "ADM_BALFile.dat", "DC_TRANSFile.dat"};

class KdrComProgramTest : public testing::ServerProgramTest {
 protected:
  KdrComProgramTest()
      : ServerProgramTest(QUORLEN_KDRCOM_PATH, kKdrComServerName,
                          {"KdrCom.Retail", "KdrCom.Retail.1", "KdrCom.General", "KdrCom.General.1"}) {}

  void SetUp() override {
    ServerProgramTest::SetUp();
    ForceDirectories(root_.File("TWL"));
    // The settings dialog never opens in a test, whatever display the runner has.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);
  }
  void TearDown() override {
    general_.reset();
    ServerProgramTest::TearDown();
  }

  kdrcom::IGeneral& General(const char* classId = kdrcom::kGeneralClass) {
    EXPECT_EQ(kdrcom::CreateGeneralObject(classId, general_), S_OK);
    return *general_;
  }
  static std::string ErrorText() {
    std::string text;
    return TakeThreadErrorInfo(text) ? text : "<none>";
  }
  // The names in TWL that start with `name` and are longer (its history names).
  std::vector<std::string> HistoryNames(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("TWL"))) {
      const std::string file = entry.path().filename().string();
      if (file.size() > name.size() && file.compare(0, name.size(), name) == 0) found.push_back(file);
    }
    return found;
  }

  std::shared_ptr<kdrcom::IGeneral> general_;
};

TEST_F(KdrComProgramTest, SwitchesRegisterAndUnregisterEveryClassIdAndEnd) {
  ExpectSwitchesRegisterAndUnregister();
}

TEST_F(KdrComProgramTest, RegistrationThatCannotBeWrittenEndsWithOne) {
  std::filesystem::remove_all(root_.File("registry"));
  // A file where the registry's folder should be.
  root_.Write("registry", "not a folder");
  const TCapturedRun run = Run({"/RegServer"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Cannot register KdrCom.Retail"), std::string::npos) << run.err;
}

TEST_F(KdrComProgramTest, SwitchFollowedByMoreTextServesAndEndsWhenIdle) {
  ASSERT_EQ(Run({"-UnregServer"}).exitCode, 0);
  SetIdleDelay(300ms);
  const auto started = MonotonicNow();
  const TCapturedRun run = Run({"/RegServer", "x"});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GE(MonotonicNow() - started, 300ms);
  EXPECT_EQ(RegisteredPaths(), NoneRegistered());
}

TEST_F(KdrComProgramTest, GivesItsVersionAndEndsAboutTheIdleDelayAfterTheLastRelease) {
  // Long enough that a new object right after a release comes within it
  // however busy the machine is.
  constexpr auto kDelay = 2s;
  SetIdleDelay(kDelay);
  std::string version = "kept";
  EXPECT_EQ(General("KdrCom.General.1").GetVersionInfo(version), S_OK);
  EXPECT_EQ(version, "KdrCom V2.0 (Build 20)");
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(server) + "/exe").string(), Program());

  // Retail is served by the same process.
  std::shared_ptr<IRetail> retail;
  EXPECT_EQ(CreateRetailObject(kKdrComRetailClass, retail), S_OK);
  EXPECT_EQ(ServerPid(), server);
  retail.reset();

  // A new object within the delay keeps the same process.
  general_.reset();
  std::this_thread::sleep_for(100ms);
  General();
  EXPECT_EQ(ServerPid(), server);
  std::this_thread::sleep_for(kDelay + 200ms);
  EXPECT_TRUE(ServerRunning()) << "a held object keeps the server";

  ExpectSecondCopyRefused();
  ExpectEndAfterLastRelease([&] { general_.reset(); }, kDelay);
}

TEST_F(KdrComProgramTest, StartAndStopDecideWhetherTheRecordFilesRoll) {
  kdrcom::IGeneral& general = General();
  for (const char* file : kRecordFiles) root_.Write(std::string("TWL/") + file, std::string(file) + "\r\n");
  ClearThreadErrorInfo();
  EXPECT_EQ(general.CreateTransHistory(), kServerNotRunning);
  EXPECT_EQ(ErrorText(), "Server Not Running");
  for (const char* file : kRecordFiles) EXPECT_TRUE(HistoryNames(file).empty()) << file;

  EXPECT_EQ(general.StartServer(), S_OK);
  EXPECT_EQ(general.StartServer(), S_OK);
  EXPECT_EQ(general.CreateTransHistory(), S_OK);
  for (const char* file : kRecordFiles) {
    const std::vector<std::string> names = HistoryNames(file);
    ASSERT_EQ(names.size(), 1u) << file;
    EXPECT_EQ(root_.Read("TWL/" + names[0]), std::string(file) + "\r\n");
    EXPECT_FALSE(FileExists(root_.File(std::string("TWL/") + file))) << file;
  }
  // Nothing left to roll is no failure.
  EXPECT_EQ(general.CreateTransHistory(), S_OK);

  EXPECT_EQ(general.StopServer(), S_OK);
  EXPECT_EQ(general.CreateTransHistory(), kServerNotRunning);
  EXPECT_EQ(general.StopServer(), S_OK);
  EXPECT_EQ(general.CreateTransHistory(), kServerNotRunning);
  // A stopped link starts again.
  EXPECT_EQ(general.StartServer(), S_OK);
  EXPECT_EQ(general.CreateTransHistory(), S_OK);
  EXPECT_EQ(general.DropLine(), S_OK);
}

TEST_F(KdrComProgramTest, AHistoryNameAlreadyTakenFailsTheRollAndKeepsBothFiles) {
  kdrcom::IGeneral& general = General();
  ASSERT_EQ(general.StartServer(), S_OK);
  root_.Write("TWL/CC_CHFile.dat", "current\r\n");
  root_.Write("TWL/DC_TRANSFile.dat", "debit\r\n");
  // Every history name the next seconds can give is taken.
  const TimePoint now = Now();
  std::vector<std::string> taken;
  for (int s = -1; s <= 20; ++s) {
    const std::string name = HistoryFileName("CC_CHFile.dat", ToLocal(now + std::chrono::seconds(s)));
    root_.Write("TWL/" + name, "earlier\r\n");
    taken.push_back(name);
  }
  ClearThreadErrorInfo();
  EXPECT_EQ(general.CreateTransHistory(), kWriteFailed);
  EXPECT_EQ(ErrorText(), "Error writing record to Transaction File");
  EXPECT_EQ(root_.Read("TWL/CC_CHFile.dat"), "current\r\n");
  for (const std::string& name : taken) EXPECT_EQ(root_.Read("TWL/" + name), "earlier\r\n") << name;
  // The other files are rolled all the same.
  EXPECT_FALSE(FileExists(root_.File("TWL/DC_TRANSFile.dat")));
  EXPECT_EQ(HistoryNames("DC_TRANSFile.dat").size(), 1u);
  const std::string log = root_.Read("TWL/kdrcom_errors.log");
  EXPECT_NE(log.find("Error in CFiles::CreateHistory: "), std::string::npos) << log;
  EXPECT_NE(log.find("CC_CHFile.dat"), std::string::npos) << log;
}

TEST_F(KdrComProgramTest, SettingsDialogWithoutADisplayIsLoggedAndAnswersAtOnce) {
  struct Case {
    const char* platform;  // nullptr: none named
    const char* display;
  };
  // Qt's offscreen platform, and a display named that does not answer.
  const Case cases[] = {{"offscreen", ":0"}, {nullptr, ":97"}};
  int lines = 0;
  for (const Case& c : cases) {
    if (c.platform == nullptr) {
      ::unsetenv("QT_QPA_PLATFORM");
    } else {
      ::setenv("QT_QPA_PLATFORM", c.platform, 1);
    }
    ::setenv("DISPLAY", c.display, 1);
    const auto started = MonotonicNow();
    EXPECT_EQ(General().ConfigureKdrCom(), S_OK) << c.display;
    EXPECT_LT(MonotonicNow() - started, 5s);
    std::string version;
    EXPECT_EQ(general_->GetVersionInfo(version), S_OK) << "the server lives on";
    const std::string log = root_.Read("TWL/kdrcom_errors.log");
    std::size_t at = 0;
    int found = 0;
    while ((at = log.find("Error in CGeneral::ConfigureKdrCom: no display to show the settings dialog on", at)) !=
           std::string::npos) {
      ++found;
      ++at;
    }
    EXPECT_EQ(found, ++lines) << log;
    general_.reset();
    ASSERT_TRUE(WaitForServerEnd(5s));
  }
  ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace quorlen
