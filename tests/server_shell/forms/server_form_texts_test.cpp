// No form of the server shows a drive path or the word "Windows", also on a
// root whose settings still hold the drive paths an older installation stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/Fabout.h"
#include "common/forms/Fconcordstatus.h"
#include "common/forms/Fencryptionkey.h"
#include "common/forms/Fsecurity.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/forms/Fmultiplemerchants.h"
#include "server/shell/forms/Foffline.h"
#include "server/shell/forms/Fprocessor.h"
#include "server/shell/forms/Fscancheck.h"
#include "server/shell/forms/Ftwlmultiplemerchants.h"
#include "server/loop/monitor_core.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

// Builds the server's forms on settings that hold drive paths and collects from each the texts
// that WindowsTextsOf reports; an empty list is a pass. SetUp stores the paths in the registry,
// the server's own settings and the merchant list before a form exists, so whatever a form reads
// while it is built or shown is already a drive path. Both tests then pass their forms through
// ShownWindowsTexts, which shows, reads and closes one form at a time.
class ServerFormTextsTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    testing::QtTestApp();
    BeTheServer();
    // Settings as an installation made before this machine's paths were stored.
    bool created = false;
    int error = 0;
    auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen", reg_access::AllAccess, "",
                                    created, error);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->SetValue("INSTALLDIR", "C:\\Quorlen"), 0);
    // MapPath gives the place that the drive path stands for on this root, so the merchant's
    // folder exists before the settings name it.
    ASSERT_TRUE(ForceDirectories(MapPath("C:\\Quorlen\\Transactions\\Merchant1")));
    TMonitorSetup server;
    server.TransactionDir = "C:\\Quorlen\\Transactions";
    server.LogDetailToFile = true;
    server.LogFileName = "C:\\Quorlen\\QorlnSrv.log";
    server.Save();
    TVSKKDRini merchants;
    merchants.TransactionDir = "C:\\Quorlen\\Transactions";
    while (merchants.MerchantCount > 0) merchants.DeleteMerchant(0);
    // The loop above deletes index 0 until the count is zero, so the merchant added here is the
    // one the save holds.
    merchants.AddMerchant("000000000001", "213500", "C:\\Quorlen\\Transactions\\Merchant1", "R");
    merchants.Save();
  }

  // The texts of `form` once shown and its events handled.
  static std::vector<std::string> ShownWindowsTexts(QWidget& form) {
    form.show();
    // Events queued by show() are handled before the texts are read, so texts set at that point
    // are checked too.
    QApplication::processEvents();
    std::vector<std::string> found = testing::WindowsTextsOf(form);
    form.close();
    return found;
  }

  testing::PromptScript prompt_;
};

TEST_F(ServerFormTextsTest, TheMonitorAndItsMenusAndLog) {
  auto splash = std::make_unique<TfrmMonitorSplash>();
  // The factory gives back an empty pointer: the test fills texts and processes no request.
  auto* monitor = new TfrmMonitor(splash.get(), [] { return std::unique_ptr<TRequestProcessing>(); });
  splash->SetMonitor(monitor);
  monitor->Core().Log().SetLoggingOn(true);
  // Headings, a log line and a status are put in before the form is shown, so the check covers
  // these texts and not an empty grid.
  monitor->WriteGridHeadings();
  monitor->Core().Log().AddLogLine(false, "Quorlen Server Started");
  monitor->SetStatusText(TMonitorCore::kProcessing);
  monitor->mnuFileClick();
  EXPECT_EQ(ShownWindowsTexts(*monitor), std::vector<std::string>{});
  TfrmAbout about;
  about.lblText()->setText(QString::fromStdString(monitor->Core().AboutText()));
  EXPECT_EQ(ShownWindowsTexts(about), std::vector<std::string>{});
  // The splash goes last: the monitor was built on its pointer, and the about box has just read
  // its text from the monitor's core.
  splash.reset();
}

TEST_F(ServerFormTextsTest, TheDialogsOfTheMenusAndTheSetup) {
  // Factories, not finished forms: each form is built in its own turn of the loop and destroyed at
  // the end of it, so no two are alive together.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> forms = {
      {"processor", [] { return std::make_unique<TfrmProcessor>(); }},
      {"offline", [] { return std::make_unique<TfrmOffline>(); }},
      {"scan check", [] { return std::make_unique<TfrmScanCheck>(); }},
      {"log-in", [] { return std::make_unique<TfrmSecurity>(); }},
      {"encryption key", [] { return std::make_unique<TfrmEncryptionKey>(); }},
      {"status", [] { return std::make_unique<TfrmConcordStatus>(); }},
      {"merchant",
       [] {
         auto form = std::make_unique<TfrmTWLMultipleMerchant>();
         // ShownPath turns the stored path into the one meant for display. The raw drive path
         // would be a hit put there by the test itself.
         form->Fill("000000000001", "213500", ShownPath("C:\\Quorlen\\Transactions\\Merchant1"), "R");
         return form;
       }},
      {"store",
       [] {
         auto form = std::make_unique<TfrmConcordMultipleMerchant>();
         form->Fill("STORE-1", "", ShownPath("C:\\Quorlen\\Transactions\\Merchant1"));
         return form;
       }},
  };
  for (const auto& [name, make] : forms) {
    std::unique_ptr<QWidget> form = make();
    // Comparing with an empty list, not testing for emptiness, makes a failure print the texts
    // that were found.
    EXPECT_EQ(ShownWindowsTexts(*form), std::vector<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace quorlen
