// FennickCom's General as the processing server meets it: through the
// local-server layer, in the started program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FZCom/com/fennickcom_module.h"
#include "common/com/com_igeneral.h"
#include "platform/local_server/last_error.h"
#include "platform/system_root.h"
#include "tests/support/server_program_fixture.h"

namespace quorlen {
namespace {

class FZGeneralProgramTest : public testing::ServerProgramTest {
 protected:
  FZGeneralProgramTest()
      : ServerProgramTest(QUORLEN_FENNICKCOM_PATH, kFennickComServerName,
                          {"FennickCom.StoreValue", "FennickCom.StoreValue.1", "FennickCom.Loyalty",
                           "FennickCom.Loyalty.1", "FennickCom.General", "FennickCom.General.1"}) {}
  // Takes the text of the last failed call; "(none)" makes a missing text visible in a failed
  // comparison.
  static std::string ErrorText() {
    std::string text;
    return TakeLastCallError(text) ? text : "(none)";
  }
};

TEST_F(FZGeneralProgramTest, TheControlsWorkInTheStartedProgram) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ForceDirectories(root_.File("FZ"));
  // Registration comes first, because creating the object below starts the program through its
  // registered class.
  ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);
  std::shared_ptr<fennickcom::IGeneral> general;
  ASSERT_EQ(fennickcom::CreateGeneralObject(fennickcom::kGeneralClass, general), S_OK);

  std::string version;
  EXPECT_EQ(general->GetVersionInfo(version), S_OK);
  EXPECT_EQ(version, "FZCOM V1.0(Build 8)");
  // Cleared so that the text read after the next call can only be that call's own.
  ClearLastCallError();
  EXPECT_EQ(general->CreateTransHistory(), MakeHResult(0x80040030));
  EXPECT_EQ(ErrorText(), "Server Not Running");
  // Without a display the dialog is not shown and the call returns at once.
  EXPECT_EQ(general->ConfigureFZCom(), S_OK);

  EXPECT_EQ(general->StartServer(), S_OK);
  // A second start of a running engine also succeeds, so a client need not know whether another
  // one started it.
  EXPECT_EQ(general->StartServer(), S_OK);
  EXPECT_EQ(general->CreateTransHistory(), S_OK);
  // The call before this one succeeded with no record file present; with one, success must also
  // mean that the file has left its name.
  root_.Write("FZ/SV_LOY_TRAN.dat", "line\n");
  EXPECT_EQ(general->CreateTransHistory(), S_OK);
  EXPECT_FALSE(std::filesystem::exists(root_.File("FZ/SV_LOY_TRAN.dat")));
  EXPECT_EQ(general->DropLine(), S_OK);
  EXPECT_EQ(general->StopServer(), S_OK);
  // Stopping the engine brings back the refusal seen before the start, although the object itself
  // is still held.
  ClearLastCallError();
  EXPECT_EQ(general->CreateTransHistory(), MakeHResult(0x80040030));
  // This is the only object the test holds, so its release must let the program end within five
  // seconds.
  general.reset();
  EXPECT_TRUE(WaitForServerEnd(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace quorlen
