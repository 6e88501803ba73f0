// The page checks in the main window: the failure's box and focus, the
// selected row of the multiple-issue list and the card capture at the
// simulated PIN pad.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "common/system/system_helpers.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/terminal/shell/forms/terminal_window_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

// Opens the main window on one page, fills its boxes by object name, calls ValidatePage directly
// and compares the message box, the focus and the captured card data. SetUp puts the server lock,
// both settings files and the simulated pad in place before a test calls Open. Open discards
// messages from starting the window, because ExpectFailure demands exactly one. The pad's
// behaviour comes from a script file, which the capture test rewrites after the pad was made.
class TerminalChecksTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SettingsTest::SetUp();
    ASSERT_TRUE(serverLock_.Acquire());
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[GENERAL]\r\nUSEDEBIT=1\r\n");
    root_.Write("TWL/DezOri.INI", testing::SecurityOffSection());
    pad_ = std::make_unique<testing::SimulatedPad>(root_, "flags=\n");
  }
  // Window and pad go before the base fixture's TearDown; left to the member destructors they
  // would outlive it. The window goes first, so it is not left running without its pad.
  void TearDown() override {
    form_.reset();
    pad_.reset();
    SettingsTest::TearDown();
  }
  void Open(int page) {
    form_ = testing::OpenTerminal(page);
    prompt_->ClearShown();
  }
  void Set(const char* box, const char* text) { testing::SetBoxes(*form_, {{box, text}}); }
  std::string Text(const char* box) { return form_->Control<QLineEdit>(box)->text().toStdString(); }
  // The one box shown: a warning titled "Validation Error" with `text`.
  void ExpectFailure(const std::string& text, const char* focus) {
    // A failed assertion here returns from this helper alone, and it also keeps front() away from
    // an empty list.
    ASSERT_EQ(prompt_->Shown().size(), 1u);
    const TPromptRequest shown = prompt_->Shown().front();
    EXPECT_EQ(shown.caption, "Validation Error");
    EXPECT_EQ(shown.icon, TPromptIcon::Warning);
    EXPECT_EQ(shown.text, text);
    QApplication::processEvents();
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), focus);
  }

  testing::PromptScript prompt_;
  TNamedLock serverLock_{kServerLockName};
  std::unique_ptr<testing::SimulatedPad> pad_;
  std::unique_ptr<TfrmTerminal> form_;
};

TEST_F(TerminalChecksTest, PurchaseFailureShowsTheBoxAndFocusesTheField) {
  Open(0);
  Set("txtPurchAmt", "10.00");
  Set("txtPurchCC", "4111111111111111");
  Set("txtPurchExp", "0101");
  // Focus starts on the valid amount, so finding it on the expiration afterwards shows that the
  // check moved it.
  form_->Control("txtPurchAmt")->setFocus();
  EXPECT_FALSE(form_->ValidatePage(0));
  ExpectFailure("Invalid Expiration - credit card has expired", "txtPurchExp");
}

TEST_F(TerminalChecksTest, DebitPurchaseNeedsTrackTwoAndSetsTheCashBack) {
  Open(2);
  Set("txtDebitPurchAmt", "10.00");
  Set("txtDebitPurchCardScan", "4111111111111111");
  EXPECT_FALSE(form_->ValidatePage(2));
  ExpectFailure("Invalid Credit Card Scan.  Track 2 is required.", "txtDebitPurchCardScan");
  EXPECT_EQ(Text("txtDebitPurchCashBack"), "0.00");
}

TEST_F(TerminalChecksTest, MultipleIssueListSelectsTheFailingRow) {
  Open(18);
  form_->Control<QComboBox>("cmbGFMultiType")->setCurrentText("List");
  auto* grid = form_->Control<QTableWidget>("gridGFMultiList");
  grid->setRowCount(2);
  grid->setItem(0, 0, new QTableWidgetItem("6035710001234"));
  grid->setItem(0, 1, new QTableWidgetItem("5.00"));
  // Row 1 gets an account but no amount item, so the check meets a null cell there and must report
  // it as an invalid amount.
  grid->setItem(1, 0, new QTableWidgetItem("6035710001235"));
  // Starting on the valid row 0 makes the later currentRow() of 1 proof that the failure changed
  // the selection.
  grid->setCurrentCell(0, 0);
  EXPECT_FALSE(form_->ValidatePage(18));
  ExpectFailure("Invalid Amount", "gridGFMultiList");
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_TRUE(grid->item(1, 0)->isSelected());
}

TEST_F(TerminalChecksTest, CardCaptureAtThePadFillsTheBoxesBeforeTheCardTest) {
  root_.Write("pinpad.script",
              "flags=2\ntrack=%B4111111111111111^DOE/JANE^3012101?;4111111111111111=3012101?\n");
  Open(0);
  Set("txtPurchAmt", "10.00");
  EXPECT_TRUE(form_->ValidatePage(0));
  EXPECT_TRUE(prompt_->Shown().empty());
  EXPECT_EQ(Text("txtPurchCC"), "4111111111111111");
  // The track carries the expiration year first, 3012, while the box holds it month first, 1230.
  EXPECT_EQ(Text("txtPurchExp"), "1230");
  EXPECT_EQ(form_->CardUtil->Track2Data, "4111111111111111=3012101");

  // A pad error is shown once, then the card test's own message.
  root_.Write("pinpad2.script", "flags=2\nresult.PINDevice_PromptCardSwipe=12\nmessage.12=Customer cancelled\n");
  ::setenv("QUORLEN_PINPAD_SCRIPT", root_.File("pinpad2.script").c_str(), 1);
  // The first check filled both boxes from the pad; they must be empty again for the second check
  // to ask for a card.
  Set("txtPurchCC", "");
  Set("txtPurchExp", "");
  prompt_->ClearShown();
  EXPECT_FALSE(form_->ValidatePage(0));
  EXPECT_EQ(prompt_->Texts(),
            (std::vector<std::string>{"Debit PIN Pad Error:\n\nCustomer cancelled", "Invalid Credit Card #"}));
}

}  // namespace
}  // namespace quorlen
