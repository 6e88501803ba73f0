// The first processor's merchant dialog, headless: how it opens for each kind
// of folder, its bank-id box, the checks of OK, the setup file and what
// EditTWLMerchant hands back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "server/shell/forms/Fsetup_file_dialog.h"
#include "server/shell/forms/Ftwlmultiplemerchants.h"
#include "server/setup/processor_setup_file.h"
#include "server/setup/twl_merchant_entry.h"
#include "tests/server_shell/forms/entry_dialog_fixture.h"

namespace quorlen {
namespace {

// Each test calls Open, which builds a fresh dialog in form_, then drives its controls by object
// name and looks at result(), Read() and the boxes in prompt_. Most tests never show the dialog: a
// click on btnOK sets result() without a modal loop.
class MerchantDialogTest : public testing::EntryDialogTest {
 protected:
  // The form goes before the base fixture is torn down. Left to the destructor, it would outlive
  // everything the base's TearDown takes away.
  void TearDown() override {
    form_.reset();
    EntryDialogTest::TearDown();
  }

  // A second Open in the same test deletes the earlier dialog, so control pointers fetched before
  // it must be fetched again.
  TfrmTWLMultipleMerchant& Open(const std::string& id, const std::string& bank, const std::string& folder,
                                const std::string& market) {
    form_ = std::make_unique<TfrmTWLMultipleMerchant>();
    form_->Fill(id, bank, folder, market);
    return *form_;
  }
  // Finds a control by object name and class; the default QWidget takes any widget of that name. A
  // miss is recorded as a failure but null is still returned, and callers use the result directly,
  // so the names here must stay those of the form.
  template <class W = QWidget>
  W* Get(const char* name) {
    W* control = form_->findChild<W*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  std::string Text(const char* box) { return Get<QLineEdit>(box)->text().toStdString(); }
  std::string Bank() { return Get<QComboBox>("cmbBankID")->currentText().toStdString(); }
  struct Values {
    std::string id, bank, folder, market;
  };
  Values Read() {
    Values v;
    form_->Read(v.id, v.bank, v.folder, v.market);
    return v;
  }
  // Delivered straight to the control and handled before the call returns, so it needs neither
  // focus nor a shown window.
  void Press(QWidget* control, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(control, &press);
  }

  std::unique_ptr<TfrmTWLMultipleMerchant> form_;
};

TEST_F(MerchantDialogTest, IPOnlyLocksTheFolderAndUntickingDemandsAnExistingOne) {
  Open("100", "025600", "<IP Only>", "R");
  EXPECT_EQ(form_->windowTitle(), "Quorlen Server - Multiple Merchant ID Setup");
  EXPECT_TRUE(Get<QCheckBox>("chkIPOnly")->isChecked());
  EXPECT_TRUE(Get<QLineEdit>("txtTransactionFolder")->isReadOnly());
  EXPECT_FALSE(Get("btnBrowse")->isEnabled());
  EXPECT_EQ(Text("txtTransactionFolder"), "<IP Only>");

  // click() acts as a user would: it toggles the box and runs the form's handler. Unticking
  // empties the folder box, which is why the OK below is refused.
  Get<QCheckBox>("chkIPOnly")->click();
  EXPECT_EQ(Text("txtTransactionFolder"), "");
  EXPECT_FALSE(Get<QLineEdit>("txtTransactionFolder")->isReadOnly());
  EXPECT_TRUE(Get("btnBrowse")->isEnabled());
  Get<QPushButton>("btnOK")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kInvalidTransactionFolder});
  // Rejected is also the result a QDialog starts with, so this shows that the refused OK did not
  // accept; the same dialog is accepted once its folder exists.
  EXPECT_EQ(form_->result(), QDialog::Rejected);
  Get<QLineEdit>("txtTransactionFolder")->setText(root_.File("Quorlen/Other").c_str());
  Get<QPushButton>("btnOK")->click();
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(Read().folder, root_.File("Quorlen/Other"));

  // Ticked again, OK writes the IP-only folder whatever the box held.
  Open("100", "025600", root_.File("Quorlen/Other"), "R");
  // The box held an existing folder that OK would have accepted, so the value read back can only
  // come from the tick.
  form_->SetIPOnly(true);
  Get<QPushButton>("btnOK")->click();
  EXPECT_EQ(Read().folder, "<IP Only>");
}

// The folder is locked as for IP only, but with the box unticked. OK lets the literal "<Default>"
// through although it names no directory, and hands it back unchanged.
TEST_F(MerchantDialogTest, TheDefaultFolderIsLockedAndNotChecked) {
  Open("100", "025600", "<Default>", "M");
  EXPECT_FALSE(Get<QCheckBox>("chkIPOnly")->isChecked());
  EXPECT_TRUE(Get<QLineEdit>("txtTransactionFolder")->isReadOnly());
  EXPECT_FALSE(Get("btnBrowse")->isEnabled());
  EXPECT_TRUE(Get("btnLoad")->isEnabled());
  Get<QPushButton>("btnOK")->click();
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_->Shown().empty());
  const Values v = Read();
  EXPECT_EQ(v.folder, "<Default>");
  EXPECT_EQ(v.market, "M");
}

TEST_F(MerchantDialogTest, LoadSetupFileIsForNewEntriesOnly) {
  struct Case {
    const char* id;
    std::string folder;
    bool enabled;
  };
  // Load is off only when an id comes with a real folder. An existing id with "<IP Only>" leaves
  // it on, as "<Default>" does in the test above.
  const Case cases[] = {
      {"", "", true},
      {"", root_.File("Quorlen/Other"), true},
      {"100", root_.File("Quorlen/Other"), false},
      {"100", "<IP Only>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.folder);
    Open(c.id, "", c.folder, "");
    EXPECT_EQ(Get("btnLoad")->isEnabled(), c.enabled);
  }
}

TEST_F(MerchantDialogTest, TheBankIdChangesOnlyByTheArrowKeysAndComesBackAsPassedIn) {
  Open("100", "073000", root_.File("Quorlen/Other"), "X");
  auto* bank = Get<QComboBox>("cmbBankID");
  EXPECT_EQ(Bank(), "073000");
  for (const char* typed : {"1", "9", "a"}) Press(bank, Qt::Key(typed[0]), typed);
  Press(bank, Qt::Key_Backspace, "\b");
  Press(bank, Qt::Key_Delete);
  EXPECT_EQ(Bank(), "073000");
  Get<QPushButton>("btnOK")->click();
  const Values v = Read();
  EXPECT_EQ(v.bank, "073000");
  // The market "X" passed in is not kept: it reads back as "R", while the bank id given beside it
  // returns as it was.
  EXPECT_EQ(v.market, "R");

  // The arrows walk the listed ids, sorted, and stop at the ends.
  Press(bank, Qt::Key_Down);
  // 073000 is not a listed id: Down from it lands on the first entry, 025600, and not on the next
  // higher, 095000.
  EXPECT_EQ(Bank(), "025600");
  Press(bank, Qt::Key_Right);
  Press(bank, Qt::Key_Down);
  Press(bank, Qt::Key_Down);
  EXPECT_EQ(Bank(), "213500");
  Press(bank, Qt::Key_Left);
  EXPECT_EQ(Bank(), "095000");
  Press(bank, Qt::Key_Up);
  Press(bank, Qt::Key_Up);
  EXPECT_EQ(Bank(), "025600");

  // An empty bank id keeps the first listed.
  Open("", "", "", "E");
  EXPECT_EQ(Bank(), "025600");
  // The box shows the market's name where callers pass its letter: "E" appears as "ECommerce".
  EXPECT_EQ(Get<QComboBox>("cmbMarketType")->currentText(), "ECommerce");
}

TEST_F(MerchantDialogTest, OKChecksInTheirOrder) {
  struct Case {
    const char* id;
    std::string folder;
    std::vector<std::string> boxes;
  };
  // In the first row both id and folder are empty, yet only the id is reported: OK stops at its
  // first failure. The last row shows that a folder written with a drive and backslashes passes.
  // The empty bank id raises no box, since the dialog falls back to the first listed.
  const Case cases[] = {
      {"", "", {kInvalidMerchantID}},
      {"100", "", {kInvalidTransactionFolder}},
      {"100", root_.File("Quorlen/Missing"), {kInvalidTransactionFolder}},
      {"100", "C:\\Quorlen\\Other", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    prompt_->ClearShown();
    Open(c.id, "", c.folder, "R");
    Get<QPushButton>("btnOK")->click();
    EXPECT_EQ(prompt_->Texts(), c.boxes);
    EXPECT_EQ(form_->result(), c.boxes.empty() ? QDialog::Accepted : QDialog::Rejected);
    for (const TPromptRequest& box : prompt_->Shown()) {
      EXPECT_EQ(box.caption, "Quorlen Server Setup");
      EXPECT_EQ(box.icon, TPromptIcon::Warning);
    }
  }
  // A setup file without a bank id leaves the box empty, which OK refuses.
  prompt_->ClearShown();
  // "<Default>" is not checked for existence and the file supplies the id, so the bank id is all
  // that OK has left to refuse.
  Open("", "", "<Default>", "R");
  chosen_ = SetupFile("nobank.cfg", {"PROCESSOR=TWL", "ID1=555"});
  Get<QPushButton>("btnLoad")->click();
  Get<QPushButton>("btnOK")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kInvalidBankID});
}

TEST_F(MerchantDialogTest, TheSetupFileFillsIdsOnlyForTheFirstProcessor) {
  struct Case {
    const char* processor;
    const char* id;
    const char* bank;
    std::vector<std::string> boxes;
  };
  // The processor name must match exactly: "TARNWELL" and "TWL" fill the id from ID1 and the bank
  // from ID2, but "tarnwell" is refused. A refused file leaves the id empty and the bank at the
  // first listed, 025600, and its box ends with the name as the file spells it.
  const Case cases[] = {
      {"TARNWELL", "4445551234", "213500", {}},
      {"TWL", "4445551234", "213500", {}},
      {"CONCORD", "", "025600", {std::string(kTarnwellSetupFileRefused) + "CONCORD"}},
      {"tarnwell", "", "025600", {std::string(kTarnwellSetupFileRefused) + "tarnwell"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor);
    prompt_->ClearShown();
    Open("", "", "", "R");
    chosen_ = SetupFile("setup.cfg", {std::string("PROCESSOR=") + c.processor, "ID1=4445551234", "ID2=213500"});
    Get<QPushButton>("btnLoad")->click();
    EXPECT_EQ(Text("txtMerchantID"), c.id);
    EXPECT_EQ(Bank(), c.bank);
    EXPECT_EQ(prompt_->Texts(), c.boxes);
  }
  // Cancelling the file dialog, or a file that cannot be read, changes nothing.
  prompt_->ClearShown();
  Open("", "", "", "R");
  chosen_.clear();
  Get<QPushButton>("btnLoad")->click();
  chosen_ = root_.File("missing.cfg");
  Get<QPushButton>("btnLoad")->click();
  EXPECT_EQ(Text("txtMerchantID"), "");
  // One box for two clicks: the cancelled choice is silent and only the unreadable file is
  // reported. ASSERT, because the lines below index the first box.
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_NE(prompt_->Texts()[0].find("missing.cfg"), std::string::npos);
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Error);
}

TEST_F(MerchantDialogTest, TabOrderAndBrowse) {
  Open("", "", "", "R");
  form_->show();
  // btnBrowse is not among the stops: Tab goes from the folder box straight to chkIPOnly.
  EXPECT_EQ(TabOrder(Get("txtMerchantID"), 8),
            (std::vector<std::string>{"txtMerchantID", "cmbBankID", "cmbMarketType", "txtTransactionFolder",
                                      "chkIPOnly", "btnOK", "btnLoad", "btnCancel"}));

  BrowseTo(Get<QToolButton>("btnBrowse"));
  EXPECT_EQ(Text("txtTransactionFolder"), "/chosen/folder");

  // With QUORLEN_SCREENSHOT_DIR set the dialog is saved as a picture to look at.
  if (const char* shots = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    Open("4445551234", "073000", root_.File("Quorlen/Other"), "M");
    form_->show();
    QApplication::processEvents();
    form_->grab().save(QString(shots) + "/merchant-dialog.png");
  }
}

// A folder longer than its box shows its start (the root and the store's
// folders), the whole path in the tip; so does a folder chosen by Browse.
TEST_F(MerchantDialogTest, ALongFolderShowsItsStart) {
  const std::string folder = root_.File("Quorlen/Transactions/" + std::string(120, 'x') + "/Merchant1");
  Open("4445551234", "073000", folder, "R");
  QLineEdit* box = Get<QLineEdit>("txtTransactionFolder");
  EXPECT_EQ(Text("txtTransactionFolder"), folder);
  // A line edit scrolls to keep its cursor in view, so the cursor at 0 is what makes the start of
  // the path visible; at the end it would show the tail.
  EXPECT_EQ(box->cursorPosition(), 0);
  EXPECT_EQ(box->toolTip().toStdString(), folder);
  BrowseTo(Get<QToolButton>("btnBrowse"));
  EXPECT_EQ(box->cursorPosition(), 0);
}

// A folder the screen has room for shows whole: the box widens to it, so
// its end (the merchant's own folder) is not cut.
TEST_F(MerchantDialogTest, AFolderTheScreenHasRoomForShowsWhole) {
  const std::string folder = root_.File("Quorlen/Transactions/North/Merchant1");
  Open("4445551234", "073000", folder, "R");
  form_->show();
  // Lets the pending layout events run, so that the width measured below is the one on screen.
  QApplication::processEvents();
  QLineEdit* box = Get<QLineEdit>("txtTransactionFolder");
  const int textWidth = box->fontMetrics().horizontalAdvance(box->text());
  ASSERT_GT(textWidth, box->fontMetrics().horizontalAdvance(QString(36, QChar('0'))));  // wider than the box was
  // The path depends on where the temporary root lies. These two checks make sure it is long
  // enough to need widening and short enough for the screen, or the last check would prove
  // nothing.
  ASSERT_LT(textWidth, box->screen()->availableGeometry().width() / 2);
  EXPECT_GT(box->width(), textWidth);
}

TEST_F(MerchantDialogTest, EditTWLMerchantWritesBackOnOKOnly) {
  std::string id = "100", bank = "095000", folder = "<Default>", market = "E";
  // Must be called before EditTWLMerchant, which blocks in its modal loop: the zero timer fires
  // inside that loop and finds the dialog as the active modal widget. The arguments are captured
  // by value because answer has returned by then.
  const auto answer = [](const char* button, const char* newId) {
    QTimer::singleShot(0, [button, newId] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<QLineEdit*>("txtMerchantID")->setText(newId);
      dialog->findChild<QPushButton*>(button)->click();
    });
  };
  answer("btnCancel", "999");
  EXPECT_FALSE(EditTWLMerchant(id, bank, folder, market));
  // The box held "999" when Cancel was clicked, and the caller's id is untouched.
  EXPECT_EQ(id, "100");
  answer("btnOK", "200");
  EXPECT_TRUE(EditTWLMerchant(id, bank, folder, market));
  EXPECT_EQ(id, "200");
  EXPECT_EQ(bank, "095000");
  EXPECT_EQ(folder, "<Default>");
  EXPECT_EQ(market, "E");
}

}  // namespace
}  // namespace quorlen
