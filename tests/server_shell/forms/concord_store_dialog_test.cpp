// The EFSNet store dialog, offscreen: how it opens for each kind of folder,
// the checks of OK, the setup file, the masked key, and what
// EditConcordMerchant hands back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/setup/efsnet_store_setup.h"
#include "server/shell/forms/Fmultiplemerchants.h"
#include "server/setup/twl_merchant_entry.h"
#include "tests/server_shell/forms/entry_dialog_fixture.h"

namespace quorlen {
namespace {

using Texts = std::vector<std::string>;

// Drives the store dialog through its controls, found by object name, and checks what it shows and
// hands back. Edit goes through EditConcordMerchant, which runs the dialog modally, so the user's
// part is queued on a timer beforehand; the other tests fill and read a form directly. The
// fixture's `prompt_` collects the message boxes, and `chosen_` answers the setup file dialog and
// must be set before Load is clicked.
constexpr const char* kKey = "K3y-0f-the-st0re-9876";
// The key has 21 characters: the first 17 become X and the last four stay readable.
constexpr const char* kMaskedKey = "XXXXXXXXXXXXXXXXX9876";
constexpr const char* kFileKey = "f1le-key-from-setup-4321";

class StoreDialogTest : public testing::EntryDialogTest {
 protected:
  std::string SetupFile(const std::string& processor) {
    // The qualified name is needed because this one-argument method hides the base's. The
    // processor names the file and also fills its PROCESSOR line, so one argument is enough to
    // make a file that the dialog refuses.
    return EntryDialogTest::SetupFile(processor + ".cfg",
                                      {"PROCESSOR=" + processor, "ID1=STORE-77", "ID2=" + std::string(kFileKey)});
  }

  template <class W = QWidget>
  static W* Get(QWidget* dialog, const char* name) {
    W* control = dialog->findChild<W*>(name);
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. The
    // null pointer still goes back to the caller.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  static std::string Text(QWidget* dialog, const char* box) {
    return Get<QLineEdit>(dialog, box)->text().toStdString();
  }

  // What the user saw and did.
  struct Seen {
    Texts boxes;
    std::string focus;  // after OK, when the dialog stayed open
    bool okEnabled = true;
    bool loadEnabled = true;
  };

  // Runs EditConcordMerchant: `act` on the open dialog, then OK; when the
  // dialog is still open, Cancel.
  bool Edit(std::string& id, std::string& key, std::string& folder, const std::function<void(QWidget*)>& act,
            Seen& seen) {
    prompt_->ClearShown();
    // EditConcordMerchant does not return while its dialog is open, so this is queued first and
    // runs inside the dialog's own event loop. The references it captures stay valid because Edit
    // is still waiting in that call.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      // Both states are read before `act`, so they tell how the dialog opened and not what the
      // user's step made of it.
      seen.okEnabled = Get(dialog, "btnOK")->isEnabled();
      seen.loadEnabled = Get(dialog, "btnLoad")->isEnabled();
      if (act) act(dialog);
      // Clicking a disabled button does nothing. That is how an existing default store ends with
      // Cancel and without a box.
      Get<QPushButton>(dialog, "btnOK")->click();
      // An accepted OK has closed the dialog. Otherwise Cancel must follow, or the modal call
      // would never return and the test would hang.
      if (!dialog->isVisible()) return;
      if (QWidget* focus = dialog->focusWidget()) seen.focus = focus->objectName().toStdString();
      Get<QPushButton>(dialog, "btnCancel")->click();
    });
    const bool ok = EditConcordMerchant(id, key, folder);
    seen.boxes = prompt_->Texts();
    return ok;
  }
};

TEST_F(StoreDialogTest, OpeningRulesChecksOfOKAndTheSetupFile) {
  const std::string other = root_.File("Quorlen/Other");
  const auto tick = [](QWidget* d) { Get<QCheckBox>(d, "chkIPOnly")->click(); };
  const auto type = [](const std::string& text) {
    return [text](QWidget* d) { Get<QLineEdit>(d, "txtTransactionFolder")->setText(text.c_str()); };
  };
  const auto load = [this](const char* processor) {
    return [this, processor](QWidget* d) {
      chosen_ = SetupFile(processor);
      Get<QPushButton>(d, "btnLoad")->click();
    };
  };
  struct Case {
    const char* what;
    std::string id, key, folder;
    std::function<void(QWidget*)> act;
    bool ok;
    std::string idOut, keyOut, folderOut;
    Texts boxes;
    bool folderFocused;
  };
  // A refused or cancelled edit must hand back the three values as they came in. The first row
  // leaves all three empty yet expects just the ID box, so the checks stop at the first failure.
  // The Windows path is accepted although the folder on disk is Quorlen/Other, and it comes back
  // as typed. In the last row Load shows the refusal and leaves the ID empty, so the OK that
  // follows adds a second box.
  const Case cases[] = {
      {"a new store, empty", "", "", "", {}, false, "", "", "", {kInvalidStoreID}, false},
      {"an id without a key", "S1", "", other, {}, false, "S1", "", other, {kInvalidStoreKey}, false},
      {"IP Only ticked", "S1", kKey, other, tick, true, "S1", kKey, "<IP Only>", {}, false},
      {"a folder that does not exist", "S1", kKey, other + "/Missing", {}, false,  //
       "S1", kKey, other + "/Missing", {kInvalidTransactionFolder}, true},
      {"an empty folder", "S1", kKey, "", {}, false, "S1", kKey, "", {kInvalidTransactionFolder}, true},
      {"a folder written the Windows way", "S1", kKey, "", type("C:\\QUORLEN\\other"), true,  //
       "S1", kKey, "C:\\QUORLEN\\other", {}, false},
      {"an existing default store", "S1", kKey, "<Default>", {}, false, "S1", kKey, "<Default>", {}, false},
      {"a new default store", "", "", "<Default>", load("CONCORD"), true,  //
       "STORE-77", kFileKey, "<Default>", {}, false},
      {"a file of another processor", "", "", other, load("TARNWELL"), false,  //
       "", "", other, {std::string(kConcordSetupFileRefused) + "TARNWELL", kInvalidStoreID}, false},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies, because Edit changes its arguments and the table is const.
    std::string id = c.id, key = c.key, folder = c.folder;
    Seen seen;
    EXPECT_EQ(Edit(id, key, folder, c.act, seen), c.ok);
    EXPECT_EQ(id, c.idOut);
    EXPECT_EQ(key, c.keyOut);
    EXPECT_EQ(folder, c.folderOut);
    EXPECT_EQ(seen.boxes, c.boxes);
    EXPECT_EQ(seen.focus == "txtTransactionFolder", c.folderFocused) << seen.focus;
    for (const TPromptRequest& box : prompt_->Shown()) {
      EXPECT_EQ(box.caption, "Quorlen Server Setup");
      EXPECT_EQ(box.icon, TPromptIcon::Warning);
    }
    // OK is off only for an existing default store; Load only for an existing store.
    EXPECT_EQ(seen.okEnabled, !(c.folder == "<Default>" && !c.id.empty()));
    // With S1 and an empty or normal folder this expects false; with S1 and one of the two
    // markers, or with no ID at all, it expects true.
    EXPECT_EQ(seen.loadEnabled, c.id.empty() || c.folder == "<Default>" || c.folder == "<IP Only>");
  }
}

TEST_F(StoreDialogTest, TheFolderLocksForIPOnlyAndDefault) {
  TfrmConcordMultipleMerchant form;
  form.Fill("S1", kKey, "<IP Only>");
  EXPECT_EQ(form.windowTitle(), "Quorlen Server - Multiple Merchant ID Setup");
  auto* folder = Get<QLineEdit>(&form, "txtTransactionFolder");
  auto* ipOnly = Get<QCheckBox>(&form, "chkIPOnly");
  EXPECT_TRUE(ipOnly->isChecked());
  EXPECT_TRUE(folder->isReadOnly());
  EXPECT_FALSE(Get(&form, "btnBrowse")->isEnabled());
  EXPECT_TRUE(Get(&form, "btnLoad")->isEnabled());
  EXPECT_EQ(folder->text(), "<IP Only>");
  // Unticking removes the marker as well, so that it does not stay behind as if it were a folder
  // name.
  ipOnly->click();
  EXPECT_EQ(folder->text(), "");
  EXPECT_FALSE(folder->isReadOnly());
  EXPECT_TRUE(Get(&form, "btnBrowse")->isEnabled());
  // The ID and key of an existing store stay locked whatever the tick box says.
  EXPECT_TRUE(Get<QLineEdit>(&form, "txtStoreID")->isReadOnly());
  EXPECT_TRUE(Get<QLineEdit>(&form, "txtStoreKey")->isReadOnly());

  TfrmConcordMultipleMerchant locked;
  locked.Fill("", "", "<Default>");
  EXPECT_TRUE(Get<QLineEdit>(&locked, "txtTransactionFolder")->isReadOnly());
  EXPECT_FALSE(Get(&locked, "btnBrowse")->isEnabled());
  // OK is on here because the empty ID makes this a new default store; an existing one opens with
  // OK off.
  EXPECT_TRUE(Get(&locked, "btnOK")->isEnabled());
}

TEST_F(StoreDialogTest, TheKeyIsNeverVisibleAndComesBackWhole) {
  TfrmConcordMultipleMerchant form;
  form.Fill("", kKey, root_.File("Quorlen/Other"));
  // Gathers the text of the line edits and labels and the window title, so a key that leaks into a
  // label or the title is found too.
  const auto visibleTexts = [&form] {
    Texts texts;
    for (QLineEdit* box : form.findChildren<QLineEdit*>()) texts.push_back(box->text().toStdString());
    for (QLabel* label : form.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    texts.push_back(form.windowTitle().toStdString());
    return texts;
  };
  const auto expectHidden = [&](const std::string& key) {
    for (const std::string& text : visibleTexts()) EXPECT_EQ(text.find(key), std::string::npos) << text;
  };
  expectHidden(kKey);
  EXPECT_EQ(Text(&form, "txtStoreKey"), kMaskedKey);
  std::string id, key, folder;
  // The box holds just the mask, so Read has to take the key from somewhere else in the form.
  form.Read(id, key, folder);
  EXPECT_EQ(key, kKey);

  // A loaded key goes behind the mask too.
  chosen_ = SetupFile("CONCORD");
  Get<QPushButton>(&form, "btnLoad")->click();
  expectHidden(kFileKey);
  // The key from the file has 24 characters, which gives 20 X and the last four.
  EXPECT_EQ(Text(&form, "txtStoreKey"), "XXXXXXXXXXXXXXXXXXXX4321");
  form.Read(id, key, folder);
  EXPECT_EQ(id, "STORE-77");
  EXPECT_EQ(key, kFileKey);
  // Cancelling the file dialog changes nothing.
  chosen_.clear();
  Get<QPushButton>(&form, "btnLoad")->click();
  EXPECT_TRUE(prompt_->Shown().empty());
  form.Read(id, key, folder);
  EXPECT_EQ(key, kFileKey);
  // Four characters are all within the readable end, so nothing is masked.
  EXPECT_EQ(MaskedStoreKey("abcd"), "abcd");
  // Six characters: "Xa" becomes "XX" and "bcde" stays. A leading X must not be taken as a sign
  // that the text is masked already.
  EXPECT_EQ(MaskedStoreKey("Xabcde"), "XXbcde") << "a key that starts with X is masked as well";
}

TEST_F(StoreDialogTest, TabOrderBrowseAndLook) {
  TfrmConcordMultipleMerchant form;
  form.Fill("", "", "");
  form.show();
  // The helper steps over widgets that take no focus, have a focus proxy or have no name. The
  // browse button is not among these seven stops.
  EXPECT_EQ(TabOrder(Get(&form, "txtStoreID"), 7),
            (Texts{"txtStoreID", "txtStoreKey", "txtTransactionFolder", "chkIPOnly", "btnLoad", "btnOK", "btnCancel"}));
  EXPECT_NE(Get<QLabel>(&form, "Label4")->text().toStdString().find("StoreID/StoreKey will be used"),
            std::string::npos);

  BrowseTo(Get<QToolButton>(&form, "btnBrowse"));
  EXPECT_EQ(Text(&form, "txtTransactionFolder"), "/chosen/folder");

  // With QUORLEN_SCREENSHOT_DIR set the dialog is saved as a picture to look at.
  if (const char* shots = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    TfrmConcordMultipleMerchant shown;
    shown.Fill("STORE-0042", kKey, root_.File("Quorlen/Other"));
    shown.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    shown.grab().save(QString(shots) + "/store-dialog.png");
  }
}

}  // namespace
}  // namespace quorlen
