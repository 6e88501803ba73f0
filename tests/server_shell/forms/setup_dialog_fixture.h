#pragma once
// An installation for the server setup dialog: the server is the running
// program, its transaction folder exists, every box is answered from a script.
#include <memory>
#include <string>

#include "platform/system_root.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/manager_setup_right.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

class SetupDialogTest : public SettingsTest {
 protected:
  // `serverSettings` follows the transaction folder in QorlnSrv.ini.
  void SetUpInstallation(const std::string& serverSettings) {
    SettingsTest::SetUp();
    QtTestApp();
    BeTheServer();
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Tran")));
    root_.Write("Quorlen/QorlnSrv.ini", "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n" + serverSettings);
    root_.Write("TWL/DezOri.INI", "[OWN]\r\nCUSTOM=kept\r\n" + SecuritySectionWithManager());
  }
  void TearDown() override {
    form_.reset();
    SettingsTest::TearDown();
  }

  TfrmMonitorSetup& Form() {
    if (form_ == nullptr) form_ = std::make_unique<TfrmMonitorSetup>();
    return *form_;
  }

  PromptScript prompt_;
  std::unique_ptr<TfrmMonitorSetup> form_;
};

}  // namespace quorlen::testing
