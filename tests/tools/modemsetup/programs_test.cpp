// Both programs as the setup dialog starts them, without a display: their
// boxes on standard error, the line's configuration saved as it is.
#include <gtest/gtest.h>

#include <cstdlib>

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
    EXPECT_NE(missing.err.find(root_.File(c.folder) + " directory does not exist.."), std::string::npos) << missing.err;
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

}  // namespace
}  // namespace quorlen::modemsetup
