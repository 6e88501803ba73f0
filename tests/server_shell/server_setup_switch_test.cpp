// "/P": the start-up opens the setup dialog through the program's hook and
// ends without starting the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/settings/settings_helpers.h"
#include "platform/event_log.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/loop/monitor_core.h"
#include "server/loop/server_command_line.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Most calls do nothing; the three flags record what a starting server would switch on, so a test
// can show that none of it happened.
class QuietView : public TMonitorView {
 public:
  void SetCaption(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void ShowMonitor() override {}
  void CreateTrayIcon() override { tray = true; }
  void WriteGridHeadings() override {}
  void ShowOfflinePanel(bool) override {}
  void SetServerStarted(bool s) override { started = s; }
  void SetTimerEnabled(bool e) override { timer = e; }
  bool TimerEnabled() const override { return timer; }
  void SetHoldLineTimerEnabled(bool) override {}
  bool HoldLineTimerEnabled() const override { return false; }
  void CloseMainForm() override {}

  bool tray = false;
  bool started = false;
  bool timer = false;
};

// Prepares a default installation under a temporary root. The arguments, the hook and the
// environment variable belong to the whole process, so the destructor has to undo them.
class SetupSwitchTest : public testing::TempRootTest {
 protected:
  SetupSwitchTest() {
    ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
    SetProgramArguments({"QorlnSrv"});
    TDefaultInstallation installation;
    installation.ipPort = 0;
    PrepareDefaultInstallation(installation);
  }
  ~SetupSwitchTest() override {
    // A test's hook may hold a reference to a local variable of that test, so it must not stay
    // installed after the test ends.
    SetServerSetupHook(nullptr);
    ResetProgramArguments();
    ::unsetenv(kEventLogFileVariable);
  }

  testing::PromptScript prompt_;
};

TEST_F(SetupSwitchTest, TheHookRunsOnceAndTheServerDoesNotStart) {
  TNamedLock keyService(KeyServiceLockName);
  ASSERT_TRUE(keyService.Acquire());
  int runs = 0;
  SetServerSetupHook([&runs] { ++runs; });
  QuietView view;
  bool connectionsMade = false;
  {
    // The factory only notes that it was called; the flag staying false shows that the start-up
    // ended before it asked for request processing.
    TMonitorCore core(view, [&connectionsMade] {
      connectionsMade = true;
      return std::unique_ptr<TRequestProcessing>();
    });
    // Given in lower case, so the switch is recognised whatever its case.
    EXPECT_EQ(core.FormCreate({"QorlnSrv", "/p"}), TMonitorCore::TStartup::End);
  }
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(connectionsMade);
  EXPECT_FALSE(view.tray);
  EXPECT_FALSE(view.timer);
  EXPECT_FALSE(view.started);
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Transactions/DezOri.INI")));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History/tran.qdb")));
  EXPECT_TRUE(prompt_->Shown().empty());
}

TEST_F(SetupSwitchTest, TheProgramsHookShowsTheSetupDialog) {
  testing::QtTestApp();
  InstallServerSetupHook();
  QString title;
  bool modal = false;
  // Queued before the hook runs, because RunServerSetupHook returns only once the modal dialog is
  // closed. The timer fires inside the dialog's own event loop, looks at it and closes it.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(qobject_cast<TfrmMonitorSetup*>(dialog), nullptr);
    // Copied out here, since the dialog is no longer open when the checks below run.
    title = dialog->windowTitle();
    modal = dialog->isModal();
    dialog->close();
  });
  RunServerSetupHook();
  EXPECT_EQ(title, "Quorlen Server - Setup");
  EXPECT_TRUE(modal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace quorlen
