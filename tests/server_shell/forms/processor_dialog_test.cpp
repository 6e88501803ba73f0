// The processor dialog, headless, over the server's merchant settings: what it
// shows of the stored selectors, how the first processor forces the gift-card
// choice, and what OK, Cancel and the close box save and answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/settings/vskkdr_ini.h"
#include "server/shell/forms/Fprocessor.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

// Drives the processor dialog without a user and checks its radio buttons, its result and the
// settings stored behind it. A test writes the two selectors with Store, then either holds a
// dialog of its own through Open, Radio and Click, or uses ShowAndClose, which makes the real
// modal call and hands the open dialog to a callback. Saved reads the selectors through a fresh
// settings object, so it reports what was stored and not what the dialog holds. Store has to run
// before the dialog is made.
class ProcessorDialogTest : public testing::SettingsTest {
 protected:
  // Qt needs its application object before the first widget is built, so QtTestApp comes ahead of
  // any form.
  void SetUp() override {
    SettingsTest::SetUp();
    testing::QtTestApp();
    BeTheServer();
  }
  // The form goes first, while the settings the base fixture set up are still there.
  void TearDown() override {
    form_.reset();
    SettingsTest::TearDown();
  }

  // Read back through Saved, CONCORD is 1 for either selector, TWL is credit card 0 and FENNICK is
  // gift card 0.
  void Store(const char* creditCard, const char* giftCard) {
    root_.Write("TWL/DezOri.INI", std::string("[MERCHANT]\r\nMERCHANTCOUNT=0\r\n[PROCESSOR]\r\nCREDITCARD=") +
                                      creditCard + "\r\nGIFTCARD=" + giftCard + "\r\n");
  }
  TfrmProcessor& Open() {
    form_ = std::make_unique<TfrmProcessor>();
    return *form_;
  }
  QRadioButton* Radio(const char* name) {
    auto* button = form_->findChild<QRadioButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    return button;
  }
  void Click(const char* button) { form_->findChild<QPushButton*>(button)->click(); }
  // The dialog as ShowProcessorDialog opens it, closed by `close`.
  static bool ShowAndClose(std::function<void(QDialog&)> close) {
    // Queued before the modal call, the timer fires inside that call's own event loop, when the
    // dialog is already up. The callback has to end the dialog, because ShowProcessorDialog
    // returns only after that.
    QTimer::singleShot(0, [close] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      close(*dialog);
    });
    return ShowProcessorDialog();
  }
  static std::pair<int, int> Saved() {
    const TVSKKDRini settings;
    return {settings.CreditCardProcessor, settings.GiftCardProcessor};
  }

  testing::PromptScript prompt_;
  std::unique_ptr<TfrmProcessor> form_;
};

TEST_F(ProcessorDialogTest, StoredEFSNetIsShownCheckedAndOKSavesItAndAnswersTrue) {
  Store("CONCORD", "FENNICK");
  Open();
  EXPECT_EQ(form_->windowTitle(), "Quorlen Processor");
  EXPECT_EQ(form_->findChild<QGroupBox*>("GroupBox1")->title(), "Credit Card Processor");
  EXPECT_EQ(form_->findChild<QGroupBox*>("GroupBox2")->title(), "Gift Card Processor");
  EXPECT_EQ(Radio("rbCCTWL")->text(), "ORV/Tarnwell");
  EXPECT_EQ(Radio("rbCCConcord")->text(), "ORV/Concord EFS");
  EXPECT_EQ(Radio("rbGCConcord")->text(), "ORV/Concord EFS");
  EXPECT_EQ(Radio("rbGCFennick")->text(), "Fennick");
  EXPECT_TRUE(Radio("rbGCConcord")->isHidden());
  EXPECT_GE(form_->width(), 310);
  EXPECT_GE(form_->height(), 218);
  EXPECT_TRUE(Radio("rbCCConcord")->isChecked());
  EXPECT_TRUE(Radio("rbGCFennick")->isChecked());
  EXPECT_TRUE(Radio("rbGCConcord")->isEnabled());
  form_.reset();

  EXPECT_TRUE(ShowAndClose([](QDialog& dialog) { dialog.findChild<QPushButton*>("Button1")->click(); }));
  // The pair is credit card then gift card: CONCORD gives 1, FENNICK gives 0.
  EXPECT_EQ(Saved(), std::make_pair(1, 0));
  EXPECT_NE(root_.Read("TWL/DezOri.INI").find("CREDITCARD=CONCORD"), std::string::npos);
  EXPECT_TRUE(prompt_->Texts().empty());

  // With QUORLEN_SCREENSHOT_DIR set the dialog is saved as a picture to look at.
  if (const char* shots = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    Open().show();
    QApplication::processEvents();
    form_->grab().save(QString(shots) + "/processor-dialog.png");
  }
}

TEST_F(ProcessorDialogTest, TheFirstProcessorForcesFennickAndLocksTheEFSNetGiftChoice) {
  Store("CONCORD", "CONCORD");
  Open();
  // A stored EFSNet gift choice is not offered: Fennick is shown.
  EXPECT_TRUE(Radio("rbGCFennick")->isChecked());
  // Selects the EFSNet gift card by hand, so that the click on the first processor has a choice to
  // undo.
  Radio("rbGCConcord")->setChecked(true);
  Radio("rbCCTWL")->click();
  EXPECT_TRUE(Radio("rbGCFennick")->isChecked());
  EXPECT_FALSE(Radio("rbGCConcord")->isChecked());
  EXPECT_FALSE(Radio("rbGCConcord")->isEnabled());
  Radio("rbCCConcord")->click();
  EXPECT_TRUE(Radio("rbGCConcord")->isEnabled());
  // Going back to the second processor unlocks the EFSNet gift choice but does not select it
  // again.
  EXPECT_TRUE(Radio("rbGCFennick")->isChecked());
  Radio("rbCCTWL")->click();
  Click("Button1");
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(Saved(), std::make_pair(0, 0));
}

TEST_F(ProcessorDialogTest, AStoredGiftSelectorOfOneShowsAsFennickAndOKSavesZero) {
  Store("TWL", "CONCORD");
  // Shows that the settings do read the gift selector as 1, so the 0 after OK comes from the
  // dialog.
  EXPECT_EQ(Saved(), std::make_pair(0, 1));
  EXPECT_TRUE(ShowAndClose([](QDialog& dialog) {
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbCCTWL")->isChecked());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbGCFennick")->isChecked());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("rbGCConcord")->isEnabled());
    dialog.findChild<QPushButton*>("Button1")->click();
  }));
  EXPECT_EQ(Saved(), std::make_pair(0, 0));
  EXPECT_NE(root_.Read("TWL/DezOri.INI").find("GIFTCARD=FENNICK"), std::string::npos);
}

TEST_F(ProcessorDialogTest, CancelAndTheCloseBoxAnswerFalseAndSaveNothing) {
  Store("CONCORD", "CONCORD");
  // The whole file text is kept, so a rewrite that changes anything in it would show, not just a
  // changed selector.
  const std::string stored = root_.Read("TWL/DezOri.INI");
  const std::function<void(QDialog&)> closes[] = {
      [](QDialog& dialog) {
        // Changes the choice first; otherwise a wrong save could write the same values and go
        // unnoticed.
        dialog.findChild<QRadioButton*>("rbCCTWL")->click();
        dialog.findChild<QPushButton*>("Button2")->click();
      },
      [](QDialog& dialog) {
        dialog.findChild<QRadioButton*>("rbCCTWL")->click();
        dialog.close();
      },
  };
  for (const auto& close : closes) {
    EXPECT_FALSE(ShowAndClose(close));
    EXPECT_EQ(root_.Read("TWL/DezOri.INI"), stored);
    // Saving also writes this file, so its absence shows that no save was begun.
    EXPECT_FALSE(FileExists(root_.File("Quorlen/Quorlen.ini")));
  }
}

TEST_F(ProcessorDialogTest, AChoiceThatCannotBeStoredKeepsTheDialogOpen) {
  Store("TWL", "FENNICK");
  Open();
  // A folder where the settings file should be makes its write fail.
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Quorlen.ini")));
  Radio("rbCCConcord")->click();
  Click("Button1");
  // An OK that went through would leave Accepted, which is 1.
  EXPECT_EQ(form_->result(), 0);
  EXPECT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Error);
}

}  // namespace
}  // namespace quorlen
