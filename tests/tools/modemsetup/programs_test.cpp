// Both programs as the setup dialog starts them, without a display: their
// boxes on standard error, the line's configuration saved as it is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/modem_settings_file.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/temp_root.h"
#include "tools/modemsetup/setup/setup_builds.h"

namespace quorlen::modemsetup {
namespace {

class ProgramsTest : public testing::TempRootTest {
 protected:
  void SetUp() override { ::setenv("QT_QPA_PLATFORM", "offscreen", 1); }
  static TCapturedRun Run(const TSetupBuild& build) {
    return RunCaptured({testing::BuildDir() + "/server/shell/" + build.Title}, "", std::chrono::seconds(20));
  }
};

TEST_F(ProgramsTest, EachBuildServesItsOwnFolderAndTellsFailureByItsStatus) {
  testing::SimulatedModem modem(root_.File("peer"), "{}");
  ASSERT_TRUE(modem.Running());
  modem.AddLine("USR Modem", "INIT=AT&F\r\nLOCKWAIT=0");
  struct Case {
    const TSetupBuild* build;
    const char* folder;
    const char* settings;
  };
  for (const Case& c : {Case{&kKDRConfigModem, "TWL", "TWL/dezori.ini"}, Case{&kFZConfigModem, "FZ", "FZ/FzCom.INI"}}) {
    SCOPED_TRACE(c.build->Title);
    const TCapturedRun missing = Run(*c.build);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("The folder " + root_.File(c.folder) + " does not exist"), std::string::npos) << missing.err;
    EXPECT_FALSE(DirectoryExists(root_.File(c.folder)));

    root_.Write(c.settings, "[MODEM SETTINGS]\r\nLINE=USR Modem\r\n");
    const TCapturedRun saved = Run(*c.build);
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(root_.Read(std::string(c.folder) + "/ModemSettings.mcf"), std::string("\x04\0\0\0AT&F", 8));
  }
  root_.Write("TWL/dezori.ini", "[MODEM SETTINGS]\r\nLINE=Hayes\r\n");
  const TCapturedRun unknown = Run(kKDRConfigModem);
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("SelectLine Failed..."), std::string::npos);
}

// A folder that is there but out of the user's reach is named with the
// system's reason, not called missing. Permissions do not stop root, so a
// test run as root runs the program as the user nobody.
TEST_F(ProgramsTest, AFolderOutOfReachIsNamedNotCalledMissing) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv: the folder of another user";
  }
  ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
  ::chmod(root_.File("TWL").c_str(), 0700);
  ::chmod(root_.Path().c_str(), 0777);
  const TCapturedRun run =
      RunCaptured({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   testing::BuildDir() + "/server/shell/" + kKDRConfigModem.Title},
                  "", std::chrono::seconds(20));
  ::chmod(root_.Path().c_str(), 0700);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("The folder " + root_.File("TWL") + " cannot be read or written: Permission denied"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
}

// A display is named but cannot be reached: the program shows no window, so
// it says why on standard error and in the log before its boxes follow there.
TEST_F(ProgramsTest, ADisplayThatCannotBeReachedIsToldOnStandardErrorAndInTheLog) {
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("WAYLAND_DISPLAY");
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string kept = oldDisplay != nullptr ? oldDisplay : "";
  ::setenv("DISPLAY", ":64999", 1);
  const std::string log = root_.File("events.log");
  ::setenv(kEventLogFileVariable, log.c_str(), 1);
  const TCapturedRun run = Run(kKDRConfigModem);
  ::unsetenv(kEventLogFileVariable);
  if (kept.empty()) ::unsetenv("DISPLAY"); else ::setenv("DISPLAY", kept.c_str(), 1);
  EXPECT_EQ(run.exitCode, 1);
  const std::string told = "KDRConfigModem: cannot show its window on the display \":64999\" (";
  EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" does not exist, and the card link's modem settings are kept there"), std::string::npos)
      << run.err;
  const std::vector<TEventLogEntry> entries = ReadEventLogFile(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, TEventType::Warning);
  ASSERT_EQ(entries[0].strings.size(), 1u);
  EXPECT_EQ(entries[0].strings[0].rfind(told, 0), 0u) << entries[0].strings[0];
}

}  // namespace
}  // namespace quorlen::modemsetup
