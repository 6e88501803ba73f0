// The settings dialog, headless, over KdrCom's settings file: what it shows
// of the file, when Save can be pressed, what Save writes and what Exit drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KDRCom/forms/FConfigureKdrCom.h"
#include "KDRCom/storage/settings_file.h"
#include "platform/system_root.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Drives the settings dialog through its real widgets and checks both what they show and the text
// of the INI file under a temporary root. Each test calls Open() first, because the lookup helpers
// search the dialog the fixture then owns; a file the dialog should show must be written before
// that. Tests that run the dialog modally queue their clicks beforehand, since exec() blocks until
// the dialog ends.
constexpr const char* kSettings = "TWL/DezOri.INI";

// The edits as they appear, with their labels.
const std::vector<std::pair<int, const char*>> kLabels = {
    {201, "Device &Name  :"}, {202, "Baud &Rate : "},      {204, "&Hold Line Time  :"},
    {203, "&Dial Attempts :"}, {205, "&Bank ID          :"}, {206, "&Merchant ID   :"},
    {207, "&Primary        :"}, {208, "&Secondary  :"},     {213, "S&ys Info     :"},
};

class ConfigureDialogTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is constructed.
    testing::QtTestApp();
    // Only the folder is made, so a test that writes no file opens the dialog on a missing one.
    ForceDirectories(root_.File("TWL"));
  }
  void TearDown() override {
    // The dialog goes before the base class tears down.
    form_.reset();
    TempRootTest::TearDown();
  }

  CConfigureKdrCom& Open() {
    form_ = std::make_unique<CConfigureKdrCom>();
    return *form_;
  }
  // Controls are found by object name at any depth, so 201 is "ctl201" whichever group box holds
  // it.
  QLineEdit* Edit(int id) const {
    auto* edit = form_->findChild<QLineEdit*>(QString("ctl%1").arg(id));
    EXPECT_NE(edit, nullptr) << id;
    return edit;
  }
  QPushButton* Button(int id) const { return form_->findChild<QPushButton*>(QString("ctl%1").arg(id)); }
  // Values come in kLabels order, not id order: 204 (hold time, "20") precedes 203 (dial attempts,
  // "2").
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& [id, label] : kLabels) texts.push_back(Edit(id)->text().toStdString());
    return texts;
  }
  // Types into an edit as an operator does.
  void Type(int id, const char* text) const {
    // With everything selected, insert() replaces the old text and emits textEdited, which
    // setText() would not.
    Edit(id)->selectAll();
    Edit(id)->insert(text);
  }

  std::unique_ptr<CConfigureKdrCom> form_;
};

TEST_F(ConfigureDialogTest, OpensWithTheDefaultsOfAMissingFileAndItsLabelsInOrder) {
  CConfigureKdrCom& form = Open();
  EXPECT_EQ(form.windowTitle(), "Configure KdrCom");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"", "1200", "20", "2", "000", "000", "000", "000", "TARNWELL"}));
  for (const auto& [id, label] : kLabels) {
    auto* shown = form.findChild<QLabel*>(QString("lbl%1").arg(id));
    ASSERT_NE(shown, nullptr) << id;
    EXPECT_EQ(shown->text().toStdString(), label);
    // The buddy is what the label's & shortcut moves the focus to.
    EXPECT_EQ(shown->buddy(), Edit(id));
  }
  std::vector<std::string> groups;
  for (const auto* box : form.findChildren<QGroupBox*>()) groups.push_back(box->title().toStdString());
  EXPECT_EQ(groups, (std::vector<std::string>{"Modem Settings", "Merchant Details", "Phone Numbers",
                                              "Application Details", ""}));
  EXPECT_EQ(Button(215)->text(), "S&ave");
  EXPECT_EQ(Button(216)->text(), "E&xit");
  EXPECT_FALSE(Button(215)->isEnabled());
  EXPECT_FALSE(FileExists(root_.File(kSettings))) << "opening writes nothing";
  EXPECT_EQ(testing::WindowsTextsOf(form), std::vector<std::string>{});
}

TEST_F(ConfigureDialogTest, SaveWritesTheNineKeysAsTypedAndWaitsForTheNextEdit) {
  // Four of the nine values are given, so the other five show defaults; KEPT is a key the dialog
  // has no edit for and must survive Save.
  root_.Write(kSettings, "[MERCHANT DETAILS]\r\nBANKID=123456\r\nMERCHANTID=M1\r\n[MODEM SETTINGS]\r\n"
                         "LINE=USR Modem\r\nPRIMARYMODEMSPEED=2400\r\n[OTHER]\r\nKEPT=yes\r\n");
  Open();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"USR Modem", "2400", "20", "2", "123456", "M1", "000", "000",
                                               "TARNWELL"}));
  // Filling the edits from the file must not count as an edit.
  EXPECT_FALSE(Button(215)->isEnabled());
  Type(202, "19200");
  EXPECT_TRUE(Button(215)->isEnabled());
  Type(207, "5550100");
  Type(204, "abc");
  Button(215)->click();
  EXPECT_FALSE(Button(215)->isEnabled());

  CIniFile settings;
  // The file keeps all of 19200; only this getter shortens it to 1920.
  EXPECT_EQ(settings.GetPrimModemSpeed(), 1920) << "the link reads four characters";
  EXPECT_EQ(settings.GetCCPrimaryAuthPhNo(), "5550100");
  // "abc" is stored as typed but reads back as the number 0.
  EXPECT_EQ(settings.GetHoldLineTime(), 0);
  const std::string file = root_.Read(kSettings);
  for (const char* line : {"PRIMARYMODEMSPEED=19200", "HOLDLINETIME=abc", "DIALATTEMPTS=2", "BANKID=123456",
                           "MERCHANTID=M1", "CCAUTHPRIMARY=5550100", "CCAUTHSECONDARY=000", "LINE=USR Modem",
                           "SYSINFO=TARNWELL", "KEPT=yes"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << " in " << file;
  }

  // The next edit enables Save again; Exit drops it.
  Type(213, "OTHER");
  EXPECT_TRUE(Button(215)->isEnabled());
  // The zero timer fires only once exec() runs its event loop; clicking earlier would come before
  // the modal run.
  QTimer::singleShot(0, [this] { Button(216)->click(); });
  EXPECT_EQ(form_->exec(), 216);
  EXPECT_EQ(root_.Read(kSettings), file);
}

TEST_F(ConfigureDialogTest, OnlyExitEndsTheDialog) {
  Open();
  QTimer::singleShot(0, [this] {
    // By default QDialog rejects on Escape and presses a default button on Return; keys the edit
    // ignores travel up to the dialog.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(Edit(205), &press);
    }
    form_->close();
    EXPECT_TRUE(form_->isVisible());
    // Without this click exec() would never return.
    Button(216)->click();
  });
  EXPECT_EQ(form_->exec(), 216);
  EXPECT_FALSE(FileExists(root_.File(kSettings)));
}

// Nothing here presses Exit, so the call must return without waiting for an operator.
TEST_F(ConfigureDialogTest, WithoutADisplayNothingIsShown) {
  // The test program runs on the offscreen platform.
  EXPECT_FALSE(ShowConfigureKdrCom());
}

}  // namespace
}  // namespace quorlen
