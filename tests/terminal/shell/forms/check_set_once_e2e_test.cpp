// Check verification turned on in one place, the terminal's setup, approves
// the clerk's check end to end: the terminal and the real server on one
// computer, the real KdrCom, and the first processor's simulated host behind
// the simulated modem, which answers checks as the host does.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "terminal/shell/forms/Fsetup.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr int kCheckPage = 8;

std::string Shown(const testing::PromptScript& prompt) {
  std::string text;
  for (const std::string& shown : prompt->Texts()) text += shown + "\n";
  return text;
}

class CheckSetOnceEndToEndTest : public TWLServerTest {};

TEST_F(CheckSetOnceEndToEndTest, ACheckTurnedOnInTheTerminalsSetupIsApprovedByTheHost) {
  testing::QtTestApp();
  // The host answers by itself; the server starts with no check service.
  InstallCalls({R"({"approve": true})"});
  RearmKeyFetch();
  ASSERT_EQ(TMonitorSetup().CheckVerType, 0);
  TMemIniFile terminalSettings(MapPath("C:\\Quorlen\\Quorlen.ini"));
  terminalSettings.WriteString("MULTIUSER", "USELOCALMODEM", "1");
  ASSERT_TRUE(terminalSettings.UpdateFile());

  // Each service the terminal offers for the first processor's paper checks.
  const struct {
    const char* service;
    int type;
    std::vector<std::pair<const char*, const char*>> boxes;
  } cases[] = {
      {"TeleCheck", 5, {{"txtCheckCustID", "D1234567"}, {"txtCheckDate", "010170"}}},
      {"Tarnwell Check DL", 8, {{"txtCheckCustID", "D7654321"}, {"txtCheckNumber", "1001"}}},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    // The one place: the terminal's setup.
    {
      testing::PromptScript prompt;
      TfrmSetup setup;
      auto* use = setup.Control<QAbstractButton>("chkCheckVerification");
      if (!use->isChecked()) use->click();
      setup.Control<QComboBox>("cmbCheckType")->setCurrentText(c.service);
      ASSERT_TRUE(setup.btnSaveClick()) << Shown(prompt);
    }
    EXPECT_EQ(TMonitorSetup().CheckVerType, c.type);

    // The clerk's check on the terminal's Check page.
    testing::PromptScript prompt;
    TfrmTerminal form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The log-in runs once the window is up; it offers the Check page.
    for (int i = 0; i < 500 && !form.TransactionItem(kCheckPage)->isVisible(); ++i) QTest::qWait(10);
    ASSERT_TRUE(form.TransactionItem(kCheckPage)->isVisible());
    form.SelectPage(kCheckPage);
    form.Control<QLineEdit>("txtCheckAmt")->setText("25.00");
    form.Control<QComboBox>("cmbCheckState")->setCurrentText("MN");
    for (const auto& [box, text] : c.boxes) form.Control<QLineEdit>(box)->setText(text);
    form.ProcessButton()->click();

    bool answered = false;
    for (const TPromptRequest& shown : prompt->Shown()) {
      if (shown.caption != "Quorlen Transaction") continue;
      answered = true;
      EXPECT_EQ(shown.text.rfind("Approved:", 0), 0u) << shown.text << Log();
      EXPECT_EQ(shown.icon, TPromptIcon::Information);
    }
    EXPECT_TRUE(answered) << Shown(prompt) << Log();

    // One check verification reached the host, with the customer's licence.
    const std::vector<std::string> messages = modem_->Details("message");
    ASSERT_EQ(messages.size(), seen + 1) << Log();
    EXPECT_NE(FromHex(messages[seen++]).find(c.boxes.front().second), std::string::npos);
  }
}

}  // namespace
}  // namespace quorlen
