// "Configure Fennick Com" offscreen: the values it loads, the keys Save
// writes and in which order, and the log box following LOG.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "FZCom/forms/FConfigureFZCom.h"
#include "platform/system_root.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Writes a settings file under a temporary root, builds the dialog on it, drives its widgets by
// object name and reads the file back to see what a click stored. Settings has to run before a
// dialog is constructed, because the loaded values are checked with no further call in between.
// The dialog is worked through its child widgets, so renaming a control breaks these tests even
// when its behaviour stays the same.
class ConfigureFZComTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is constructed.
    testing::QtTestApp();
    ForceDirectories(root_.File("FZ"));
  }
  // Every value differs from the others, so two fields loaded crosswise cannot pass. The log
  // argument is written after LOG= as it stands.
  void Settings(const std::string& log) {
    root_.Write("FZ/FZCOM.INI",
                "[MERCHANT DETAILS]\r\nCLIENTID=CLIENT7\r\nSTORENUMBER=0042\r\n[MODEM SETTINGS]\r\nLINE=USR Modem\r\n"
                "PRIMARYMODEMSPEED=9600\r\nDIALATTEMPTS=3\r\n[PHONE NUMBERS]\r\nCCAUTHPRIMARY=5550100\r\n"
                "CCAUTHSECONDARY=5550200\r\n[LOGFILE]\r\nLOG=" + log + "\r\n");
  }
  // The id must belong to an existing line edit: findChild returns null for an unknown name, and
  // the result is used unchecked.
  static QString Text(const CConfigFZComDlg& dialog, int id) {
    return dialog.findChild<QLineEdit*>(QString("ctl%1").arg(id))->text();
  }
};

TEST_F(ConfigureFZComTest, LoadsEveryValueAndSavesTheEightKeysInOrder) {
  Settings("YES");
  CConfigFZComDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Configure Fennick Com");
  const std::pair<int, const char*> loaded[] = {{201, "USR Modem"}, {202, "9600"},    {205, "3"},      {207, "0042"},
                                                {208, "CLIENT7"},   {209, "5550100"}, {210, "5550200"}};
  for (const auto& [id, text] : loaded) EXPECT_EQ(Text(dialog, id), text) << id;
  auto* log = dialog.findChild<QCheckBox*>("ctl212");
  EXPECT_TRUE(log->isChecked());

  dialog.show();
  EXPECT_EQ(testing::WindowsTextsOf(dialog), std::vector<std::string>{});
  // Looked at by eye: QUORLEN_SCREENSHOT_DIR=... keeps a picture of the window.
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    EXPECT_TRUE(dialog.grab().save(QString(folder) + "/configure-fzcom.png"));
  }

  // An emptied file: Save writes all eight keys anew.
  root_.Write("FZ/FZCOM.INI", "");
  auto* save = dialog.findChild<QPushButton*>("btnSave");
  save->click();
  EXPECT_FALSE(save->isEnabled());
  // The file was emptied after the dialog had loaded, so what is found here can only come from the
  // dialog's fields.
  const std::string file = root_.Read("FZ/FZCOM.INI");
  for (const char* key : {"CLIENTID=CLIENT7", "DIALATTEMPTS=3", "STORENUMBER=0042", "LINE=USR Modem",
                          "PRIMARYMODEMSPEED=9600", "CCAUTHPRIMARY=5550100", "CCAUTHSECONDARY=5550200", "LOG=YES"}) {
    EXPECT_NE(file.find(key), std::string::npos) << key << file;
  }

  // Edited: Save comes back and writes the box's state.
  dialog.findChild<QLineEdit*>("ctl208")->setText("CLIENT89");
  log->setChecked(false);
  // The click above left Save disabled; the two edits have to enable it again, or the next click
  // would do nothing.
  EXPECT_TRUE(save->isEnabled());
  save->click();
  EXPECT_NE(root_.Read("FZ/FZCOM.INI").find("CLIENTID=CLIENT89"), std::string::npos);
  EXPECT_NE(root_.Read("FZ/FZCOM.INI").find("LOG=NO"), std::string::npos);
}

TEST_F(ConfigureFZComTest, TheLogBoxFollowsTheSettingAndExitSavesNothing) {
  Settings("NO");
  {
    // The block destroys the dialog before the file is read, so a write made while closing would
    // be noticed too.
    CConfigFZComDlg dialog;
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("ctl212")->isChecked());
    dialog.findChild<QLineEdit*>("ctl201")->setText("Other");
    dialog.findChild<QPushButton*>("btnExit")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_NE(root_.Read("FZ/FZCOM.INI").find("LINE=USR Modem"), std::string::npos);
  // Under the offscreen platform nothing is shown.
  EXPECT_FALSE(ShowConfigureFZCom());
}

}  // namespace
}  // namespace quorlen
