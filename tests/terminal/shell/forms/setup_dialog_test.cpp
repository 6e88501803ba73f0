// The terminal's setup dialog and its reduced form: what it shows, which keys
// of "Quorlen.ini" each edit writes, the client folder's check, the pick
// lists, the device set-ups and the Setup command of the main window.
#include "terminal/shell/forms/Fsetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/forms/browse_for_folder.h"
#include "common/settings/check_service_agreement.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_on_file.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "platform/ascii_text.h"
#include "platform/named_lock.h"
#include "platform/printer.h"
#include "platform/xdg_autostart.h"
#include "terminal/devices/device_library.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/color_dialog.h"
#include "tests/common/forms/form_texts.h"
#include "terminal/shell/forms/header_panel.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/build_dir.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/user_records.h"

namespace quorlen {
namespace {

using Keys = std::map<std::string, std::string>;

// Stands in for the colour dialog. Each call records the colour it was offered, then plays either
// a choice (a valid `answer`) or Cancel (an invalid one, which is what a default QColor is), so a
// test that sets nothing gets Cancel.
class ScriptedColor : public TColorDialog {
 public:
  bool Choose(QColor& color) override {
    // Recorded before the answer is looked at, so a cancelled dialog leaves a trace too.
    offered.push_back(color);
    if (!answer.isValid()) return false;
    color = answer;
    return true;
  }
  QColor answer;
  // Grows over the whole test and is not cleared, so later checks look at `back()` rather than the
  // full list.
  std::vector<QColor> offered;
};

// The same idea for the folder dialog, with an empty `answer` as Cancel. It records the titles;
// the folder offered as the starting point is not kept.
class ScriptedFolder : public TFolderDialog {
 public:
  bool Choose(const std::string& title, std::string& folder) override {
    titles.push_back(title);
    if (answer.empty()) return false;
    folder = answer;
    return true;
  }
  std::string answer;
  std::vector<std::string> titles;
};

// Gives each test a settings folder with a known "Quorlen.ini", two folder-backed printers,
// scripted colour and folder dialogs and no devices. TearDown puts the process-wide replacements
// back, so a test that changes one needs no cleaning up of its own.
class SetupDialogTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built, so this comes ahead of
    // everything else.
    testing::QtTestApp();
    SettingsTest::SetUp();
    // The fixture takes the server's named lock and keeps it in a member while the test runs. A
    // failure here ends the set-up before any backend is replaced.
    ASSERT_TRUE(serverLock_.Acquire());
    // The folder backend presents these directories as printers, which is why the receipt printer
    // list is expected to hold "Front" and "Receipts".
    for (const char* printer : {"Front", "Receipts"}) ASSERT_TRUE(ForceDirectories(root_.File("printers/") + printer));
    // The three setters return what was in place before; TearDown hands it back.
    previousPrinters_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers")));
    previousColor_ = SetColorDialog(color_);
    previousFolder_ = SetFolderDialog(folder_);
    ::setenv("QUORLEN_PINPAD_SCRIPT", root_.File("pinpad.script").c_str(), 1);
    ::setenv("QUORLEN_PINPAD_LOG", root_.File("pinpad.log").c_str(), 1);
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File("imager.script").c_str(), 1);
    ::setenv("QUORLEN_CHECK_IMAGER_LOG", root_.File("imager.log").c_str(), 1);
    // An existing folder without libraries: unless a test switches it, both device labels read "No
    // Device Configured".
    ASSERT_TRUE(ForceDirectories(root_.File("no-devices")));
    SetDeviceFolderForTesting(root_.File("no-devices"));
    // The folder that the client option's successful save picks later on.
    ASSERT_TRUE(ForceDirectories(root_.File("tran")));
    WriteInstalled("Quorlen.ini", kStart);
    // Tests that need their own communication settings write this file again and must add the same
    // section back if they want security to stay off.
    root_.Write("TWL/DezOri.INI", testing::SecurityOffSection());
  }

  // Undoes the fixture's own changes first and leaves the base class for last, the reverse of
  // SetUp, where the base runs before anything that uses `root_`.
  void TearDown() override {
    SetDeviceFolderForTesting("");
    for (const char* name : {"QUORLEN_PINPAD_SCRIPT", "QUORLEN_PINPAD_LOG", "QUORLEN_CHECK_IMAGER_SCRIPT",
                             "QUORLEN_CHECK_IMAGER_LOG"}) {
      ::unsetenv(name);
    }
    SetPrinterBackend(previousPrinters_);
    SetColorDialog(previousColor_);
    SetFolderDialog(previousFolder_);
    SettingsTest::TearDown();
  }

  // The starting file. It picks the local modem, a stored folder and the printer "Front", and
  // holds a timeout and a PIN pad type whose values must survive a save. Gift colours, debit and
  // check verification are left out, so those start from the dialog's defaults.
  static constexpr const char* kStart =
      "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=/old/folder\r\n"
      "[GENERAL]\r\nTRANSACTIONTIMEOUT=75\r\nDEBITPINPADTYPE=3\r\nCHECKVERIFICATIONTYPE=8\r\n"
      "[RECEIPTS]\r\nRECEIPT_PRINTER=Front\r\n";

  // Every key of "Quorlen.ini" as "SECTION/KEY".
  Keys IniKeys() const {
    // Reads the file's text directly, independent of the settings classes under test. "[RECEIPTS]"
    // followed by "RECEIPT_PRINTER=Front" gives "RECEIPTS/RECEIPT_PRINTER" with the value "Front";
    // a repeated key keeps its last value, and a line without "=" is passed over.
    Keys keys;
    std::string section;
    for (const std::string& line : SplitTextLines(ReadInstalled("Quorlen.ini"))) {
      // `front()` below needs a line with at least one character.
      if (line.empty()) continue;
      if (line.front() == '[') {
        // The length is the position of "]" less the opening bracket: in "[GENERAL]" it stands at
        // 8, so seven characters from position 1 give "GENERAL".
        section = line.substr(1, line.find(']') - 1);
      } else if (const auto equals = line.find('='); equals != std::string::npos) {
        // Splits at the first "=", so a value may contain further ones.
        keys[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
      }
    }
    return keys;
  }

  // The difference between two states of the file: keys that are new or have another value appear
  // with the new value, and keys that are gone appear as "(removed)". An empty result means that
  // no key was touched, which lets a test prove what a save left alone.
  static Keys Changed(const Keys& before, const Keys& after) {
    Keys changed;
    for (const auto& [key, value] : after) {
      const auto old = before.find(key);
      if (old == before.end() || old->second != value) changed[key] = value;
    }
    // The loop above walks `after` and so cannot see a key that was dropped; this one walks
    // `before` to find it.
    for (const auto& [key, value] : before) {
      if (!after.count(key)) changed[key] = "(removed)";
    }
    return changed;
  }

  // The build puts simulated PIN pad and check imager libraries here; they take their names from
  // the script files and write their calls to the log files named in the environment.
  void UseSimulatedDevices() { SetDeviceFolderForTesting(testing::BuildDir() + "/tests/peers/devices"); }
  // A device that was not called may have left no log, which reads as empty text so that a search
  // in it simply finds nothing.
  std::string DeviceLog(const char* name) const {
    return FileExists(root_.File(name)) ? root_.Read(name) : std::string();
  }

  // Does nothing unless QUORLEN_SCREENSHOTS names a folder. When it does, the form is shown as a
  // side effect and given 50 ms of event loop to paint before it is grabbed.
  static void Screenshot(QWidget& form, const std::string& name) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      form.show();
      QTest::qWait(50);
      form.grab().save(QString("%1/%2.png").arg(folder, QString::fromStdString(name)));
    }
  }

  static std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
  }

  // Tabs are told apart by object name, because two of the pages carry the same caption,
  // "General".
  static std::vector<std::string> VisibleTabs(TfrmSetup& form) {
    std::vector<std::string> tabs;
    for (int i = 0; i < form.Pages()->count(); ++i) {
      if (form.Pages()->isTabVisible(i)) tabs.push_back(form.Pages()->widget(i)->objectName().toStdString());
    }
    return tabs;
  }

  static std::string Current(TfrmSetup& form) { return form.Pages()->currentWidget()->objectName().toStdString(); }

  // Holds the prompts shown since the last ClearShown and the answers queued for those to come.
  // Tests that loop over cases clear it so that each case counts its own prompts.
  testing::PromptScript prompt_;
  TNamedLock serverLock_{kServerLockName};
  // Kept here as well as handed to SetColorDialog, so a test can change the answer between clicks
  // and read what was offered.
  std::shared_ptr<ScriptedColor> color_ = std::make_shared<ScriptedColor>();
  std::shared_ptr<ScriptedFolder> folder_ = std::make_shared<ScriptedFolder>();
  std::shared_ptr<TPrinterBackend> previousPrinters_;
  std::shared_ptr<TColorDialog> previousColor_;
  std::shared_ptr<TFolderDialog> previousFolder_;
};

// Runs the event loop in short steps until `done` holds, for at most ten seconds.
template <class Done>
bool WaitFor(Done done) {
  // A thousand waits of 10 ms make the ten seconds. The condition is tried once more on return, so
  // one that comes true during the last wait still counts.
  for (int step = 0; step < 1000 && !done(); ++step) QTest::qWait(10);
  return done();
}

// Answers the next modal setup dialog with `step`.
void WhenSetupShows(std::function<void(TfrmSetup&)> step) {
  // Must be called before the modal dialog is opened: that call blocks, and this timer then fires
  // inside the dialog's own event loop. Until a TfrmSetup is the active modal window each tick
  // does nothing and the next one looks again.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    auto* dialog = qobject_cast<TfrmSetup*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Stopped before `step` runs, because a step may itself run the event loop (Screenshot waits,
    // for one) and the timer would otherwise start the step a second time.
    timer->stop();
    // Deleted later, not at once, since this code runs inside the timer's own signal.
    timer->deleteLater();
    // The step has to close the dialog; otherwise the call that opened it does not return and the
    // test hangs.
    step(*dialog);
  });
  timer->start();
}

// ---- The form -------------------------------------------------------------------

TEST_F(SetupDialogTest, PagesCategoriesTextsAndHints) {
  TfrmSetup form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Quorlen - Setup");
  std::vector<std::string> tabs;
  for (int i = 0; i < form.Pages()->count(); ++i) tabs.push_back(form.Pages()->tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"General", "Transactions", "Multi-User", "Receipts", "Printing", "Lists",
                                            "Display", "General"}));
  // Opening: "General Options" with "Multi-User" current.
  EXPECT_EQ(Current(form), "tabMultiUser");
  // The other categories' pages exist as tabs but are hidden, so the visible ones show which
  // category is in force.
  EXPECT_EQ(VisibleTabs(form),
            (std::vector<std::string>{"tabMultiUser", "tabReceipts", "tabPrinting", "tabLists", "tabDisplay"}));
  ASSERT_EQ(form.Categories()->count(), 3);
  EXPECT_EQ(form.Categories()->currentRow(), 0);
  // Visits the opening category last, so that a click also has to bring its pages back after the
  // others were shown.
  const struct {
    int item;
    const char* caption;
    std::vector<std::string> pages;
  } categories[] = {{1, "Credit Cards", {"tabCCGeneral", "tabTransactions"}},
                    {2, "Gift Cards", {"tabGFGeneral"}},
                    {0, "General Options", {"tabMultiUser", "tabReceipts", "tabPrinting", "tabLists", "tabDisplay"}}};
  // The window keeps one width whatever category is shown.
  std::set<int> widths;
  for (const auto& category : categories) {
    SCOPED_TRACE(category.caption);
    QListWidgetItem* item = form.Categories()->item(category.item);
    EXPECT_EQ(item->text().toStdString(), category.caption);
    // Clicks the item's centre in the viewport as a user would, instead of calling the handler, so
    // the link from list to pages is tested as well.
    QTest::mouseClick(form.Categories()->viewport(), Qt::LeftButton, {},
                      form.Categories()->visualItemRect(item).center());
    EXPECT_EQ(VisibleTabs(form), category.pages);
    // Choosing a category also brings its first visible page to the front.
    EXPECT_EQ(Current(form), category.pages.front());
    // Hiding and showing tabs only marks the layout as stale; activating it now makes the size
    // hint below belong to the new category.
    form.layout()->activate();
    widths.insert(form.sizeHint().width());
    Screenshot(form, std::string("setup-") + category.pages.front());
    for (const std::string& page : category.pages) {
      form.Pages()->setCurrentWidget(form.Control(page.c_str()));
      Screenshot(form, "setup-" + page);
    }
  }

  // The set collapses equal widths, so a single entry means that the three categories gave the
  // same one.
  EXPECT_EQ(widths.size(), 1u);
  EXPECT_EQ(form.SaveButton()->text().toStdString(), "&Save");
  EXPECT_EQ(form.SaveButton()->toolTip().toStdString(), "Save setup options");
  EXPECT_EQ(form.Control<QPushButton>("btnExit")->text().toStdString(), "E&xit");
  EXPECT_EQ(form.Control<QPushButton>("btnExit")->toolTip().toStdString(), "Exit setup");
  EXPECT_FALSE(form.SaveButton()->isEnabled());
  // Captions are gathered into a set and looked up one by one, so further boxes may be added to
  // the form without breaking the test. The same goes for the labels below.
  std::set<std::string> groups;
  for (QGroupBox* box : form.findChildren<QGroupBox*>()) groups.insert(box->title().toStdString());
  for (const char* group : {"Required/Optional Fields", "Credit Card Swipe Delay", "Check Verification", "Debit Card",
                            "Receipt Information", "General 40 Column Options (Receipts and Reports) ", "Clerk List",
                            "ZIP Code List", "Credit Card Colors", "Gift Card Colors"}) {
    EXPECT_TRUE(groups.count(group)) << group;
  }
  std::set<std::string> labels;
  for (QLabel* label : form.findChildren<QLabel*>()) labels.insert(label->text().toStdString());
  for (const char* text : {"Configured Imager Device:", "Configured PIN Pad Device:", "Transaction Folder",
                           "Reports will be formatted to print on standard 8.5x11 paper.",
                           "Reports will be formatted  to print on 40 column receipt printers.", "Setup Categories"}) {
    EXPECT_TRUE(labels.count(text)) << text;
  }
  EXPECT_EQ(form.Control<QLabel>("lblPINPadDevice")->text().toStdString(), "No Device Configured");
  EXPECT_EQ(form.Control<QLabel>("lblImagerDevice")->text().toStdString(), "No Device Configured");
  // `isVisibleTo` asks whether the box would appear if the form were shown, which it has not been
  // yet at this point.
  EXPECT_FALSE(form.Control("chkSingleShutDownServer")->isVisibleTo(&form));
  EXPECT_EQ(form.Control<QPushButton>("btnPINPadSetup")->text().toStdString(), "PIN Pad Device Setup...");
  EXPECT_EQ(form.Control<QPushButton>("btnCheckImagerSetup")->text().toStdString(), "Check Imager Device Setup...");

  // The status bar shows the focused control's hint, and nothing once it is left.
  form.show();
  // The hints follow the keyboard focus, and Qt gives focus to a control only in an active window,
  // hence the wait before the first `setFocus`.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const struct {
    int category;
    const char* control;
    const char* hint;
  } hints[] = {{1, "chkRequireZip", "Require a zipcode for AVS if the credit card is not swiped"},
               {1, "chkRequireReceiptNo", "Requre a receipt number for purchase and force transactions"},
               {2, "chkGiftRequireReceipt", "Requre a receipt number for gift card transactions"},
               {0, "spinRcptLineFeeds", "Number of receipts to print after a successful transaction"},
               {0, "txtRcptPolicy3", "Policy to print at bottom of receipt - line #3"}};
  for (const auto& hint : hints) {
    SCOPED_TRACE(hint.control);
    // The control's category has to be in force before its page can be made current.
    form.DCOutBarVertListView1ButtonClick(hint.category);
    QWidget* control = form.Control(hint.control);
    // A control sits either straight on its page or in a group box on it. If the parent's name
    // does not start with "tab", the page is taken to be one level further up; a control nested
    // deeper would need more steps here.
    form.Pages()->setCurrentWidget(control->parentWidget()->objectName().startsWith("tab")
                                       ? control->parentWidget()
                                       : control->parentWidget()->parentWidget());
    control->setFocus();
    // Focus changes can arrive through the event loop, so the message is waited for instead of
    // read at once.
    EXPECT_TRUE(WaitFor([&] { return form.StatusBar()->currentMessage().toStdString() == hint.hint; }));
  }
  // Ends on a check box that has no hint: the message must be gone, not left standing from the
  // control before.
  form.Control("txtRcptState")->setFocus();
  form.Control<QCheckBox>("chkRcptLineFeed")->setFocus();
  EXPECT_TRUE(WaitFor([&] { return form.StatusBar()->currentMessage().isEmpty(); }));
}

TEST_F(SetupDialogTest, OpeningAndClosingWithoutAnEditWritesNothingAndAsksNothing) {
  // The exact text is compared, so a rewrite that only reordered or added keys would be noticed
  // too.
  const std::string before = ReadInstalled("Quorlen.ini");
  {
    TfrmSetup form;
    form.show();
    EXPECT_TRUE(form.close());
  }
  EXPECT_EQ(ReadInstalled("Quorlen.ini"), before);
  EXPECT_TRUE(prompt_->Shown().empty());
  // The pick lists have files of their own, and opening the dialog must not create them either.
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Clerk.dat")));
}

// Debit cards on with no PIN pad configured: the save goes, and the owner is
// told at once that no debit card can be taken yet, not the clerk at Process.
TEST_F(SetupDialogTest, DebitWithoutAPinPadIsSavedWithAWarning) {
  // The warning needs both halves: debit on and no pad. The other two cases each take away one of
  // them.
  const struct {
    const char* name;
    bool pad;
    bool debit;
    bool warned;
  } cases[] = {{"debit, no pad", false, true, true},
               {"debit and a pad", true, true, false},
               {"no debit, no pad", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Chosen before the form is built, so the dialog sees this case's devices from the start.
    SetDeviceFolderForTesting(c.pad ? testing::BuildDir() + "/tests/peers/devices" : root_.File("no-devices"));
    prompt_->ClearShown();
    TfrmSetup form;
    // Sets a definite state instead of clicking, because the cases share one file: the first saves
    // USEDEBIT=1, and a click in the second would turn debit off again.
    form.Control<QAbstractButton>("chkDebit")->setChecked(c.debit);
    // Gives each case a real edit. In the second case debit is already on from the first, so
    // setting it changes nothing by itself.
    form.Control<QAbstractButton>("chkRequireZip")->click();
    // The save counts as successful even when the warning appears.
    ASSERT_TRUE(form.btnSaveClick());
    EXPECT_EQ(IniKeys().at("GENERAL/USEDEBIT"), c.debit ? "1" : "0");
    if (!c.warned) {
      EXPECT_TRUE(prompt_->Shown().empty());
      continue;
    }
    ASSERT_EQ(prompt_->Shown().size(), 1u);
    EXPECT_EQ(prompt_->Shown()[0].text, kDebitWithoutPinPad);
    EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);
  }
}

// ---- Edits and the keys they write -----------------------------------------------

TEST_F(SetupDialogTest, EachEditWritesItsKeysAndNothingElse) {
  // A PIN pad is configured, so that turning debit on asks nothing.
  UseSimulatedDevices();
  {
    // A save without edits brings every key of the dialog into the file.
    TfrmSetup form;
    ASSERT_TRUE(form.btnSaveClick());
  }
  // Taken after that first save. Compared with the starting file, a case's difference would be
  // swamped by the defaults written along with its own key.
  const Keys baseline = IniKeys();
  // The text is kept beside the parsed keys so that each case can put the file back exactly.
  const std::string baselineFile = ReadInstalled("Quorlen.ini");
  // The timeout, PIN pad type, folder and printer from the starting file must come through a save
  // unchanged, not be replaced by defaults.
  EXPECT_EQ(baseline.at("GENERAL/TRANSACTIONTIMEOUT"), "75");
  EXPECT_EQ(baseline.at("GENERAL/DEBITPINPADTYPE"), "3");
  EXPECT_EQ(baseline.at("DIRECTORIES/TRANSACTIONDIR"), "/old/folder");
  EXPECT_EQ(baseline.at("RECEIPTS/RECEIPT_PRINTER"), "Front");

  // Types key by key, so that the box's length limit and upper-casing act as they do for the
  // owner: "nyc" arrives as "NY". The box is cleared first, or the typing would join the old
  // value.
  const auto text = [](const char* box, const char* typed) {
    return [box, typed](TfrmSetup& f) {
      f.Control<QLineEdit>(box)->clear();
      QTest::keyClicks(f.Control<QLineEdit>(box), typed);
    };
  };
  // A click toggles, so the expected value is the opposite of what the dialog loaded. That is why
  // the line feed and page feed options, on by default, are expected as "0".
  const auto click = [](const char* button) {
    return [button](TfrmSetup& f) { f.Control<QAbstractButton>(button)->click(); };
  };
  // A spin box pulls a value outside its range to the nearest limit, so 250 copies become 100.
  const auto spin = [](const char* box, int value) {
    return [box, value](TfrmSetup& f) { f.Control<QSpinBox>(box)->setValue(value); };
  };
  // `written` is the complete difference expected in the file, not a sample of it. The last case
  // expects none: with the local modem chosen, text in the folder box does not replace the stored
  // folder, although the edit still enables Save.
  const struct {
    const char* name;
    std::function<void(TfrmSetup&)> edit;
    Keys written;
  } cases[] = {
      {"store name", text("txtRcptStoreName", "Corner Shop"), {{"RECEIPTS/STORE_NAME", "Corner Shop"}}},
      {"address 1", text("txtRcptAddress1", "1 Main St"), {{"RECEIPTS/ADDRESS1", "1 Main St"}}},
      {"address 2", text("txtRcptAddress2", "Suite 2"), {{"RECEIPTS/ADDRESS2", "Suite 2"}}},
      {"city", text("txtRcptCity", "Springfield"), {{"RECEIPTS/CIY", "Springfield"}}},
      {"state upper-cased and cut", text("txtRcptState", "nyc"), {{"RECEIPTS/STATE", "NY"}}},
      {"zip cut to nine", text("txtRcptZip", "1234567890"), {{"RECEIPTS/ZIP", "123456789"}}},
      {"policy 1", text("txtRcptPolicy1", "No refunds"), {{"RECEIPTS/POLICY1", "No refunds"}}},
      {"policy 2", text("txtRcptPolicy2", "Keep receipt"), {{"RECEIPTS/POLICY2", "Keep receipt"}}},
      {"policy 3", text("txtRcptPolicy3", "Thank you"), {{"RECEIPTS/POLICY3", "Thank you"}}},
      {"printer", [](TfrmSetup& f) { f.Control<QComboBox>("cmbReceiptPrinter")->setCurrentText("Receipts"); },
       {{"RECEIPTS/RECEIPT_PRINTER", "Receipts"}}},
      {"copies", spin("spinReceiptCopies", 3), {{"RECEIPTS/NUMBER_RECEIPTS", "3"}}},
      {"copies at most 100", spin("spinReceiptCopies", 250), {{"RECEIPTS/NUMBER_RECEIPTS", "100"}}},
      {"line feeds", spin("spinRcptLineFeeds", 4), {{"RECEIPTS/NUMBER_FEED_LINES", "4"}}},
      {"line feed option", click("chkRcptLineFeed"), {{"RECEIPTS/LINE_FEED_AFTER_LINE", "0"}}},
      {"page feed option", click("chkRcptPageFeed"), {{"RECEIPTS/PAGE_FEED_AT_END", "0"}}},
      {"windows printing", click("chkRcptWindowsPrinting"), {{"RECEIPTS/WINDOWS_RCPT_PRINTING", "1"}}},
      {"40 column reports", click("rbReport40Column"), {{"REPORTS/REPORT40COLUMNFORMAT", "1"}}},
      {"require zip", click("chkRequireZip"), {{"GENERAL/REQUIREZIP", "1"}}},
      {"require address", click("chkRequireAddress"), {{"GENERAL/REQUIREADDRESS", "1"}}},
      {"require cvv2", click("chkRequireCVV2"), {{"GENERAL/REQUIRECVV2", "1"}}},
      {"require receipt", click("chkRequireReceiptNo"), {{"GENERAL/REQUIRERECEIPTNO", "1"}}},
      {"require clerk", click("chkRequireClerk"), {{"GENERAL/REQUIRECLERKID", "1"}}},
      {"gift clerk", click("chkGiftRequireClerk"), {{"GENERAL/GIFTREQUIRECLERKID", "1"}}},
      {"gift receipt", click("chkGiftRequireReceipt"), {{"GENERAL/GIFTREQUIRERECEIPTNO", "1"}}},
      {"swipe delay", spin("spinCCSwipeDelay", 3500), {{"GENERAL/CREDITCARDDELAY", "3500"}}},
      {"debit", click("chkDebit"), {{"GENERAL/USEDEBIT", "1"}}},
      {"colour",
       [this](TfrmSetup& f) {
         // The file stores a colour as one number with red in the lowest byte: 1 + 2 * 256 + 3 *
         // 65536 = 197121.
         color_->answer = QColor(1, 2, 3);
         f.Control<QPushButton>("btnGFEndColor")->click();
         // Back to Cancel, so that no later case picks up this colour. The click has already
         // fetched the answer by now.
         color_->answer = QColor();
       },
       {{"DISPLAY/GFENDCOLOR", "197121"}}},
      {"check verification",
       [](TfrmSetup& f) {
         // Comes first because the service list and the merchant box are disabled while
         // verification is off, and a disabled box ignores typed keys.
         f.Control<QAbstractButton>("chkCheckVerification")->click();
         f.Control<QComboBox>("cmbCheckType")->setCurrentText("TeleCheck");
         // Types 23 characters; the box keeps the first 20, ending in "ABCDE".
         QTest::keyClicks(f.Control<QLineEdit>("txtCheckMID"), "MID-0123456789-ABCDEFGH");
       },
       {{"GENERAL/USECHECKVERIFICATION", "1"},
        {"GENERAL/CHECKVERIFICATIONTYPE", "5"},
        {"GENERAL/CHECKMID", "MID-0123456789-ABCDE"}}},
      {"local option keeps the folder",
       [](TfrmSetup& f) { f.Control<QLineEdit>("txtRemoteTransDir")->setText("/somewhere/else"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Keys before = baseline;
    TfrmSetup form;
    c.edit(form);
    // Checks that each kind of control reports its edit to the Save button; after the save the
    // button must be off again.
    EXPECT_TRUE(form.SaveButton()->isEnabled());
    ASSERT_TRUE(form.btnSaveClick());
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    // Fails both when a key is not written and when the save touches another key.
    EXPECT_EQ(Changed(before, IniKeys()), c.written);
    // Each form loads the file when it is built, so restoring it here lets the next case start
    // from the baseline.
    WriteInstalled("Quorlen.ini", baselineFile);
    EXPECT_TRUE(prompt_->Shown().empty());
  }
}

// The dialog open across the server's work: the server's fail-over and a
// value another program saved meanwhile stand; the owner's own change is
// saved, and the dialog names the key it left as the server set it.
TEST_F(SetupDialogTest, ASaveWritesOnlyTheOwnersChangesAndNamesWhatTheServerChangedMeanwhile) {
  // Two communication types give the fail-over something to exchange: IP first and MODEM second
  // become MODEM first and IP second.
  root_.Write("TWL/DezOri.INI", testing::SecurityOffSection() +
                                    "[COMM TYPE]\r\nCOMMTYPEPRIMARY=IP\r\nCOMMTYPESECONDARY=MODEM\r\n");
  // Opened before the other changes are made, so the dialog holds values that are out of date by
  // the time it saves.
  TfrmSetup form;
  ASSERT_TRUE(FailOverFirstProcessorToModem());
  {
    // Plays the other program: it changes the file directly, behind the open dialog. The dialog
    // still holds the old REQUIREZIP, and writing that back would undo this change.
    TMemIniFile local(root_.File("Quorlen/Quorlen.ini"));
    local.WriteString("GENERAL", "REQUIREZIP", "1");
    ASSERT_TRUE(local.UpdateFile());
  }
  // The owner's single edit, and so the only value the save may take from the dialog over the
  // files.
  form.Control<QLineEdit>("txtRcptStoreName")->setText("Owner's Store");
  ASSERT_TRUE(form.btnSaveClick());

  // Read afresh from the files, so the checks do not depend on what the dialog believes it saved.
  const TVSKKDRini now(false);
  EXPECT_EQ(now.StoreName, "Owner's Store");
  EXPECT_TRUE(now.RequireZip);
  EXPECT_EQ(now.CommTypePrimary, "MODEM");
  EXPECT_EQ(now.CommTypeSecondary, "IP");
  // One message covers what changed meanwhile. It names keys as "[SECTION] KEY" and must not list
  // the owner's own edit, which the next two checks tell apart.
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_NE(prompt_->Shown()[0].text.find("[GENERAL] REQUIREZIP"), std::string::npos) << prompt_->Shown()[0].text;
  EXPECT_EQ(prompt_->Shown()[0].text.find("STORE_NAME"), std::string::npos) << prompt_->Shown()[0].text;
  // The dialog shows the files as they are now.
  EXPECT_TRUE(form.Control<QCheckBox>("chkRequireZip")->isChecked());
  // Taking in the other program's values must not throw away the owner's edit.
  EXPECT_EQ(form.Control<QLineEdit>("txtRcptStoreName")->text().toStdString(), "Owner's Store");
}

// The terminal's Setup and the server's Setup open at once, each saving a
// change of its own: the server's check service is the server Setup's
// choice, whichever saves first, unless the terminal's owner chose a service
// here; a Save after the server's change shows it and names it.
TEST_F(SetupDialogTest, TheServersCheckServiceStandsBesideATerminalSaveInBothOrders) {
  struct Case {
    const char* name;
    bool serverFirst;
    const char* ownersService;  // chosen in the terminal's Setup, or nullptr
    const char* serverType;     // CHECKVERTYPE after both saves
  };
  // Service 5 is TeleCheck and 10 is Tarnwell eCheck. In the first two cases the owner leaves the
  // service alone, so the server's 5 stands in either order; in the third the owner's choice is
  // saved last and replaces it.
  const Case cases[] = {
      {"the server's Setup saves first", true, nullptr, "5"},
      {"the terminal's Setup saves first", false, nullptr, "5"},
      {"the terminal's owner chose a service after the server's save", true, "Tarnwell eCheck", "10"},
  };
  // Reproduces what a save in the server's Setup does to the files, without opening that dialog.
  const auto serverSetupChoosesTeleCheck = [] {
    // What the server's Setup saves: its own key, and the terminal's to agree.
    TMonitorSetup server;
    server.CheckVerType = 5;
    server.Save();
    TVSKKDRini merchant;
    // Adjusts the settings object in memory; the Save after it is what brings the terminal's file
    // into line.
    AgreeTerminalWithServerCheckService(5, merchant);
    merchant.Save();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files start with service 8, so each case begins with the two sides in agreement.
    WriteInstalled("QorlnSrv.ini", "[SETUP]\r\nCHECKVERTYPE=8\r\n");
    std::string start = kStart;
    // Inserted right before the existing key so that the new line falls inside [GENERAL].
    // Verification has to be on for the service to be in use.
    start.insert(start.find("CHECKVERIFICATIONTYPE"), "USECHECKVERIFICATION=1\r\n");
    WriteInstalled("Quorlen.ini", start);
    prompt_->ClearShown();
    TfrmSetup form;
    ASSERT_EQ(form.Control<QComboBox>("cmbCheckType")->currentText().toStdString(), "Tarnwell Check DL");
    form.Control<QLineEdit>("txtRcptStoreName")->setText("Owner's Store");
    if (c.ownersService != nullptr) {
      auto* list = form.Control<QComboBox>("cmbCheckType");
      // `findText` gives -1 for a name the list does not hold, which would clear the selection, so
      // the names in the table must match the list exactly.
      list->setCurrentIndex(list->findText(c.ownersService));
    }
    // Together with the matching line after the save, this puts the server's change on one side or
    // the other of the terminal's. The dialog is open in both orders.
    if (c.serverFirst) serverSetupChoosesTeleCheck();
    ASSERT_TRUE(form.btnSaveClick());
    if (!c.serverFirst) serverSetupChoosesTeleCheck();

    // Looks in the server's own file: when the terminal's owner chose a service, the terminal's
    // save must have carried it over there too.
    EXPECT_EQ(TMemIniFile(root_.File("Quorlen/QorlnSrv.ini")).ReadString("SETUP", "CHECKVERTYPE", ""), c.serverType);
    EXPECT_EQ(TVSKKDRini(false).StoreName, "Owner's Store");
    // The dialog takes in the server's choice during its own save, so there is something to show
    // and to name only when the server went first and the owner chose nothing.
    if (c.serverFirst && c.ownersService == nullptr) {
      EXPECT_EQ(form.Control<QComboBox>("cmbCheckType")->currentText().toStdString(), "TeleCheck");
      ASSERT_EQ(prompt_->Shown().size(), 1u);
      EXPECT_NE(prompt_->Shown()[0].text.find("[GENERAL] CHECKVERIFICATIONTYPE"), std::string::npos)
          << prompt_->Shown()[0].text;
    }
    if (c.ownersService != nullptr) {
      EXPECT_EQ(form.Control<QComboBox>("cmbCheckType")->currentText().toStdString(), c.ownersService);
    }
  }
}

// ---- Loading ----------------------------------------------------------------------

TEST_F(SetupDialogTest, LoadingClampsTheDelayDropsAMissingPrinterAndShowsEFSNetsOneService) {
  // A delay below the box's minimum of 500, and a printer that is not among the two the fixture
  // offers.
  WriteInstalled("Quorlen.ini",
                 "[GENERAL]\r\nCREDITCARDDELAY=100\r\nCHECKVERIFICATIONTYPE=5\r\n[RECEIPTS]\r\nRECEIPT_PRINTER=Gone\r\n");
  {
    TfrmSetup form;
    EXPECT_EQ(form.Control<QSpinBox>("spinCCSwipeDelay")->value(), 500);
    // No entry is selected for an unknown printer; falling back to the first would quietly send
    // receipts to "Front".
    EXPECT_EQ(form.Control<QComboBox>("cmbReceiptPrinter")->currentIndex(), -1);
    EXPECT_EQ(Items(form.Control<QComboBox>("cmbReceiptPrinter")), (std::vector<std::string>{"Front", "Receipts"}));
    EXPECT_EQ(Items(form.Control<QComboBox>("cmbCheckType")),
              (std::vector<std::string>{"None", "Tarnwell Check DL", "TeleCheck", "Tarnwell eCheck"}));
    EXPECT_EQ(form.Control<QComboBox>("cmbCheckType")->currentText().toStdString(), "TeleCheck");
    // Correcting values while loading does not count as an edit by the owner, so Save stays off.
    // Calling the save directly still writes the corrected values, as the keys below show.
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    ASSERT_TRUE(form.btnSaveClick());
  }
  Keys keys = IniKeys();
  EXPECT_EQ(keys["GENERAL/CREDITCARDDELAY"], "500");
  EXPECT_EQ(keys["RECEIPTS/RECEIPT_PRINTER"], "");

  // A type the list does not hold selects the first entry.
  WriteInstalled("Quorlen.ini", "[GENERAL]\r\nCHECKVERIFICATIONTYPE=7\r\n");
  // The temporary form lives to the end of the whole expression, long enough for its list to be
  // read.
  EXPECT_EQ(TfrmSetup().Control<QComboBox>("cmbCheckType")->currentText().toStdString(), "None");

  // The list of services depends on the credit card processor: with CONCORD it shrinks to the one
  // entry "STARChek".
  root_.Write("TWL/DezOri.INI", "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n");
  WriteInstalled("Quorlen.ini", "[GENERAL]\r\nCHECKVERIFICATIONTYPE=5\r\n");
  {
    TfrmSetup form;
    EXPECT_EQ(Items(form.Control<QComboBox>("cmbCheckType")), std::vector<std::string>{"STARChek"});
    EXPECT_EQ(form.Control<QComboBox>("cmbCheckType")->currentIndex(), 0);
    ASSERT_TRUE(form.btnSaveClick());
  }
  // The stored 5 is not in the shrunken list, so the single entry is selected, and the save stores
  // that entry's number, 1.
  EXPECT_EQ(IniKeys()["GENERAL/CHECKVERIFICATIONTYPE"], "1");
}

// A folder stored as a drive path shows as this machine's folder; no text of
// the dialog names Windows; a stored value longer than its box stays whole
// and is saved unchanged.
TEST_F(SetupDialogTest, StoredPathsShowAsThisMachinesAndLongValuesStayWhole) {
  const std::string longName(45, 'N');
  const std::string longCity = "Saint-Jean-sur-Richelieu Nord";  // 29 of a 25-character box
  // The client option is on in this file, so the save checks the folder. The mapped directory
  // therefore has to exist, or the save below would be refused.
  ASSERT_TRUE(ForceDirectories(MapPath("C:\\Quorlen\\Transactions")));
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=C:\\Quorlen\\"
                                "Transactions\r\n[RECEIPTS]\r\nSTORE_NAME=" + longName + "\r\nCIY=" + longCity + "\r\n");
  {
    TfrmSetup form;
    EXPECT_EQ(form.Control<QLineEdit>("txtRemoteTransDir")->text().toStdString(), MapPath("C:\\Quorlen\\Transactions"));
    EXPECT_EQ(form.Control<QLineEdit>("txtRcptStoreName")->text().toStdString(), longName);
    EXPECT_EQ(form.Control<QLineEdit>("txtRcptCity")->text().toStdString(), longCity);
    // The helper collects texts in the form that name Windows; an empty list means it found none.
    EXPECT_EQ(testing::WindowsTextsOf(form), std::vector<std::string>{});
    form.Pages()->setCurrentWidget(form.Control("tabMultiUser"));
    Screenshot(form, "setup-multiuser-mapped");
    ASSERT_TRUE(form.btnSaveClick());
  }
  Keys keys = IniKeys();
  EXPECT_EQ(keys["RECEIPTS/STORE_NAME"], longName);
  EXPECT_EQ(keys["RECEIPTS/CIY"], longCity);
  // The save replaces the drive path with the mapped one, the same text the box showed.
  EXPECT_EQ(keys["DIRECTORIES/TRANSACTIONDIR"], MapPath("C:\\Quorlen\\Transactions"));
}

TEST_F(SetupDialogTest, ColoursShowTheirNumbersAndTheHeadersFollowTheColourDialog) {
  // Red is the lowest byte: 255 is pure red, and 65280 = 255 * 256 is pure green.
  WriteInstalled("Quorlen.ini", "[DISPLAY]\r\nCCSTARTCOLOR=255\r\nCCENDCOLOR=65280\r\n");
  TfrmSetup form;
  auto* header = form.Control<THeaderPanel>("hdrCCColors");
  EXPECT_EQ(header->StartColor(), QColor(255, 0, 0));
  EXPECT_EQ(header->EndColor(), QColor(0, 255, 0));
  // The file gives no gift card colours, so the header shows the default number.
  EXPECT_EQ(form.Control<THeaderPanel>("hdrGFColors")->StartColor(), ColorFromNumber(4210688));

  // Cancelled: nothing changes.
  form.Control<QPushButton>("btnCCStartColor")->click();
  // The dialog is offered the colour in use, so the owner starts from it. The scripted answer is
  // still invalid, which plays Cancel.
  EXPECT_EQ(color_->offered, std::vector<QColor>{QColor(255, 0, 0)});
  EXPECT_FALSE(form.SaveButton()->isEnabled());
  // A click on the panel opens the dialog too.
  color_->answer = QColor(0, 0, 255);
  // The panel must be on the current page of a shown form before a mouse click can reach it.
  form.Pages()->setCurrentWidget(form.Control("tabDisplay"));
  form.show();
  QTest::mouseClick(form.Control("pnlCCEndColor"), Qt::LeftButton);
  EXPECT_EQ(color_->offered.back(), QColor(0, 255, 0));
  EXPECT_EQ(header->EndColor(), QColor(0, 0, 255));
  // Changing one end of the header must leave the other alone.
  EXPECT_EQ(header->StartColor(), QColor(255, 0, 0));
  EXPECT_TRUE(form.SaveButton()->isEnabled());
  ASSERT_TRUE(form.btnSaveClick());
  // Pure blue sits in the third byte: 255 * 65536 = 16711680.
  EXPECT_EQ(IniKeys()["DISPLAY/CCENDCOLOR"], "16711680");
}

// ---- The client option ----------------------------------------------------------

TEST_F(SetupDialogTest, AClientFolderThatDoesNotExistSavesNothingAndKeepsTheEdits) {
  const std::string before = ReadInstalled("Quorlen.ini");
  TfrmSetup form;
  form.show();
  // Moves to the credit card pages, so that the failed save has to bring the Multi-User page back
  // by itself.
  form.DCOutBarVertListView1ButtonClick(1);
  // Choosing the client option opens the folder box and its button and switches off the server's
  // shut-down option.
  form.Control<QRadioButton>("rbRemoteModem")->click();
  EXPECT_TRUE(form.Control("txtRemoteTransDir")->isEnabled());
  EXPECT_TRUE(form.Control("btnRemoteBrowse")->isEnabled());
  EXPECT_FALSE(form.Control("chkSingleShutDownServer")->isEnabled());
  form.Control<QLineEdit>("txtRemoteTransDir")->setText(QString::fromStdString(root_.File("missing")));
  // A second edit on another page, so there is more to lose if the refused save dropped the
  // dialog's state. No PIN pad is configured either, yet just one prompt is expected: the folder
  // stops the save before the debit warning.
  form.Control<QAbstractButton>("chkDebit")->click();

  EXPECT_FALSE(form.btnSaveClick());
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  // Copied, because the list of prompts is cleared further down while this text is still needed.
  const TPromptRequest warning = prompt_->Shown()[0];
  EXPECT_EQ(warning.text, "Invalid transaction folder.  Please select a valid folder.");
  EXPECT_EQ(warning.caption, "Quorlen Setup");
  EXPECT_EQ(warning.icon, TPromptIcon::Warning);
  EXPECT_EQ(Current(form), "tabMultiUser");
  // The owner lands in the box that has to be corrected, ready to type.
  EXPECT_EQ(form.focusWidget(), form.Control("txtRemoteTransDir"));
  EXPECT_EQ(ReadInstalled("Quorlen.ini"), before);
  // Save stays on because the edits are still waiting.
  EXPECT_TRUE(form.SaveButton()->isEnabled());

  // "Yes" to the close question saves, fails again and keeps the dialog open.
  prompt_->ClearShown();
  // Answers are queued ahead, since `close()` asks its question and uses the answer before it
  // returns.
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  // The question comes first, then the folder warning from the save that "Yes" started.
  ASSERT_EQ(prompt_->Texts().size(), 2u);
  EXPECT_EQ(prompt_->Shown()[0].text, "Save changes before exiting Setup?");
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen Setup");
  EXPECT_EQ(prompt_->Shown()[0].buttons, TPromptButtons::YesNoCancel);
  EXPECT_EQ(prompt_->Shown()[1].text, warning.text);
  EXPECT_EQ(ReadInstalled("Quorlen.ini"), before);

  // Cancel keeps it open; No closes without saving.
  prompt_->QueueAnswer(TPromptAnswer::Cancel);
  EXPECT_FALSE(form.close());
  prompt_->QueueAnswer(TPromptAnswer::No);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadInstalled("Quorlen.ini"), before);
}

TEST_F(SetupDialogTest, AnExistingClientFolderIsSavedAndTheServerNoLongerStartsAtLogOn) {
  {
    // Saving these settings with AutoStart on creates the log-on entry. The check after this block
    // makes sure it is there, so that its absence later means something.
    TMonitorSetup server;
    server.AutoStart = true;
    server.Save();
  }
  ASSERT_TRUE(FileExists(AutostartEntryPath("ORVMonitor")));
  TfrmSetup form;
  form.Control<QRadioButton>("rbRemoteModem")->click();
  // The "..." button fills the box from the folder dialog.
  folder_->answer = root_.File("tran");
  form.Control<QPushButton>("btnRemoteBrowse")->click();
  EXPECT_EQ(folder_->titles, std::vector<std::string>{"Select Transaction Directory"});
  EXPECT_EQ(form.Control<QLineEdit>("txtRemoteTransDir")->text().toStdString(), root_.File("tran"));
  ASSERT_TRUE(form.btnSaveClick());
  Keys keys = IniKeys();
  EXPECT_EQ(keys["MULTIUSER/USELOCALMODEM"], "0");
  EXPECT_EQ(keys["DIRECTORIES/TRANSACTIONDIR"], root_.File("tran"));
  // A terminal that uses another machine's server has no server of its own to start, so the save
  // must clear both the stored setting and the entry file.
  EXPECT_FALSE(TMonitorSetup().AutoStart);
  EXPECT_FALSE(FileExists(AutostartEntryPath("ORVMonitor")));
  EXPECT_TRUE(prompt_->Shown().empty());
}

// ---- Lists --------------------------------------------------------------------------

TEST_F(SetupDialogTest, ListsLoadFromTheirFilesAndLoseBlankLinesWhenSaved) {
  {
    // Neither list has a file yet, and the boxes start empty without complaint.
    TfrmSetup form;
    EXPECT_TRUE(form.Control<QPlainTextEdit>("mmoClerk")->toPlainText().isEmpty());
    EXPECT_TRUE(form.Control<QPlainTextEdit>("mmoZIP")->toPlainText().isEmpty());
  }
  WriteInstalled("Clerk.dat", "Ann\r\nBob\r\n");
  WriteInstalled("Zipcode.dat", "10001\r\n");
  // A new form is needed because the lists are read when it is built. The line break that ends the
  // last name in the file does not show as an extra empty line.
  TfrmSetup form;
  EXPECT_EQ(form.Control<QPlainTextEdit>("mmoClerk")->toPlainText().toStdString(), "Ann\nBob");
  EXPECT_EQ(form.Control<QPlainTextEdit>("mmoZIP")->toPlainText().toStdString(), "10001");
  // Lines made of spaces or a tab count as blank just like empty ones, so of these only Ann, Bob
  // and Cy reach the file, each ended by CR LF.
  form.Control<QPlainTextEdit>("mmoClerk")->setPlainText("Ann\n\n   \nBob\n\t\nCy\n \n");
  form.Control<QPlainTextEdit>("mmoZIP")->setPlainText(" \n\n");
  EXPECT_TRUE(form.SaveButton()->isEnabled());
  ASSERT_TRUE(form.btnSaveClick());
  EXPECT_EQ(ReadInstalled("Clerk.dat"), "Ann\r\nBob\r\nCy\r\n");
  // A list with nothing but blank lines leaves an empty file, not one with a stray line break.
  EXPECT_EQ(ReadInstalled("Zipcode.dat"), "");
}

// ---- Devices ------------------------------------------------------------------------

TEST_F(SetupDialogTest, DeviceButtonsCallTheDevicesSetUpAndShowTheNamesTheyReport) {
  UseSimulatedDevices();
  // With verification off the imager's button is disabled and a click on it would do nothing.
  WriteInstalled("Quorlen.ini", "[GENERAL]\r\nUSECHECKVERIFICATION=1\r\n");
  root_.Write("pinpad.script", "name=Pad One\n");
  root_.Write("imager.script", "name=Imager One\n");
  TfrmSetup form;
  EXPECT_EQ(form.Control<QLabel>("lblPINPadDevice")->text().toStdString(), "Pad One");
  EXPECT_EQ(form.Control<QLabel>("lblImagerDevice")->text().toStdString(), "Imager One");

  // The set-up of each device changes its name; the dialog shows the new one.
  root_.Write("pinpad2.script", "name=Pad Two\n");
  root_.Write("imager2.script", "name=Imager Two\n");
  ::setenv("QUORLEN_PINPAD_SCRIPT", root_.File("pinpad2.script").c_str(), 1);
  ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File("imager2.script").c_str(), 1);
  ASSERT_FALSE(form.SaveButton()->isEnabled());
  form.Control<QPushButton>("btnPINPadSetup")->click();
  EXPECT_EQ(form.Control<QLabel>("lblPINPadDevice")->text().toStdString(), "Pad Two");
  // The log proves that the button reached the device library itself, beyond the label being
  // refreshed.
  EXPECT_NE(DeviceLog("pinpad.log").find("PINDevice_EditSetup"), std::string::npos);
  form.Control<QPushButton>("btnCheckImagerSetup")->click();
  EXPECT_EQ(form.Control<QLabel>("lblImagerDevice")->text().toStdString(), "Imager Two");
  EXPECT_NE(DeviceLog("imager.log").find("CheckImager_Setup"), std::string::npos);
  // The set-up belongs to the device, not to the dialog's settings, so it leaves nothing to save.
  EXPECT_FALSE(form.SaveButton()->isEnabled());
}

TEST_F(SetupDialogTest, ADeviceButtonWithoutItsComponentSaysWhichFileAndWhy) {
  // A library that cannot serve as the PIN pad's: another device's, and no library at all.
  const std::string folder = root_.File("devices");
  ASSERT_TRUE(ForceDirectories(folder));
  SetDeviceFolderForTesting(folder);
  WriteInstalled("Quorlen.ini", "[GENERAL]\r\nUSECHECKVERIFICATION=1\r\n");
  // An empty library name, as opposed to nullptr, stands for a plain text file in the library's
  // place. The third message is only a beginning, because the loader's own reason follows the
  // colon.
  const struct {
    const char* name;
    const char* pinPadLibrary;  // copied in as libPINPadDevice.so; nullptr: none
    const char* pinPadProblem;
  } cases[] = {{"none", nullptr, "libPINPadDevice.so was not found."},
               {"another device's", "libCheckImagerDevice.so",
                "libPINPadDevice.so lacks the function PINDevice_GetConfiguredDeviceCaps."},
               {"not a library", "", "libPINPadDevice.so cannot be loaded: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pad = JoinPath(folder, "libPINPadDevice.so");
    // Clears what the case before left behind; removing a file that is not there is no error.
    std::filesystem::remove(pad);
    if (c.pinPadLibrary != nullptr && *c.pinPadLibrary != '\0') {
      // The imager's library under the PIN pad's file name: it loads, but the functions expected
      // of a PIN pad are not in it.
      std::filesystem::copy_file(testing::BuildDir() + "/tests/peers/devices/" + c.pinPadLibrary, pad);
    } else if (c.pinPadLibrary != nullptr) {
      root_.Write("devices/libPINPadDevice.so", "not a library");
    }
    SetDeviceFolderForTesting(folder);  // bind again
    prompt_->ClearShown();
    TfrmSetup form;
    // A component that cannot be used shows as no device. Building the form must raise no prompt:
    // the count of two below belongs to the two clicks.
    EXPECT_EQ(form.Control<QLabel>("lblPINPadDevice")->text().toStdString(), "No Device Configured");
    form.Control<QPushButton>("btnPINPadSetup")->click();
    form.Control<QPushButton>("btnCheckImagerSetup")->click();
    ASSERT_EQ(prompt_->Shown().size(), 2u);
    const TPromptRequest padWarning = prompt_->Shown()[0];
    EXPECT_EQ(padWarning.caption, "Quorlen - Setup");
    EXPECT_EQ(padWarning.icon, TPromptIcon::Warning);
    // `rfind` with position 0 can match only at the start, so this checks how the message begins;
    // its reason is looked for separately.
    EXPECT_EQ(padWarning.text.rfind("No PIN pad can be set up on this computer: its component " + folder + "/", 0),
              0u)
        << padWarning.text;
    EXPECT_NE(padWarning.text.find(c.pinPadProblem), std::string::npos) << padWarning.text;
    // The folder holds no imager library in any of the cases, so this message is the same each
    // time and can be compared whole.
    EXPECT_EQ(prompt_->Shown()[1].text, "No check imager can be set up on this computer: its component " + folder +
                                            "/libCheckImagerDevice.so was not found.\n\nQuorlen drives the check "
                                            "imager through that library, which comes with the device; install it "
                                            "there to use one.");
    EXPECT_FALSE(form.SaveButton()->isEnabled());
  }
}

TEST_F(SetupDialogTest, CheckVerificationEnablesItsControlsAndKeysActOnlyWhileTheirButtonIs) {
  // The starting file does not turn check verification on, so the dependent controls begin
  // disabled.
  TfrmSetup form;
  const char* dependent[] = {"cmbCheckType", "txtCheckMID", "lblImagerCaption", "lblImagerDevice",
                             "btnCheckImagerSetup", "cmbCheckTypeLabel", "txtCheckMIDLabel"};
  for (const char* control : dependent) EXPECT_FALSE(form.Control(control)->isEnabled()) << control;
  form.Control<QAbstractButton>("chkCheckVerification")->click();
  for (const char* control : dependent) EXPECT_TRUE(form.Control(control)->isEnabled()) << control;
  // Debit is independent of check verification and stays available.
  EXPECT_TRUE(form.Control("chkDebit")->isEnabled());

  // F10 saves while Save is enabled; afterwards it does nothing.
  form.show();
  form.activateWindow();
  // Keys are handled as in a real session only when the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F10);
  EXPECT_FALSE(form.SaveButton()->isEnabled());
  EXPECT_EQ(IniKeys()["GENERAL/USECHECKVERIFICATION"], "1");
  // Puts back the short starting file. If the second F10 did save, the dialog's other keys would
  // be written into it and the comparison would fail.
  WriteInstalled("Quorlen.ini", kStart);
  QTest::keyClick(&form, Qt::Key_F10);
  EXPECT_EQ(ReadInstalled("Quorlen.ini"), kStart);
  // Enter in a number box does nothing; F12 exits.
  form.DCOutBarVertListView1ButtonClick(1);
  form.Control("spinCCSwipeDelay")->setFocus();
  // Enter goes to the control that has the focus; it must not set off a button of the form or
  // close it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  // Nothing is unsaved at this point, so F12 leaves without the close question.
  QTest::keyClick(&form, Qt::Key_F12);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(prompt_->Shown().empty());
}

// ---- The reduced form and the main window ---------------------------------------

TEST_F(SetupDialogTest, TheReducedFormReachesOnlyMultiUser) {
  std::vector<std::string> tabs;
  bool barEnabled = true;
  std::string current;
  // The step runs while ShowTransactionFolderSetup is still blocked, so it stores what it sees in
  // these locals and the checks follow once the dialog has closed.
  WhenSetupShows([&](TfrmSetup& form) {
    tabs = VisibleTabs(form);
    barEnabled = form.Control("DCOutBar1")->isEnabled();
    current = Current(form);
    Screenshot(form, "setup-reduced");
    // Ends the modal call, which would otherwise not return.
    form.close();
  });
  ShowTransactionFolderSetup();
  EXPECT_EQ(tabs, std::vector<std::string>{"tabMultiUser"});
  // With the category bar disabled the owner cannot switch to the pages that are hidden.
  EXPECT_FALSE(barEnabled);
  EXPECT_EQ(current, "tabMultiUser");
}

TEST_F(SetupDialogTest, TheSetupCommandSavesTheListsFirstAndThePagesFollowTheSavedSettings) {
  TfrmTerminal terminal;
  // Set in memory only. If the dialog shows this name, the Setup command must have written the
  // list to its file before opening.
  terminal.ClerkList = {"Zed"};
  ASSERT_EQ(terminal.Control<QLabel>("lblZipCode")->text().toStdString(), "* ZIP Code");
  std::string clerkFileWhileShown;
  std::string memo;
  WhenSetupShows([&](TfrmSetup& form) {
    // Read while the dialog is open, which fixes the order: lists saved first, then the dialog
    // built from the files.
    clerkFileWhileShown = ReadInstalled("Clerk.dat");
    memo = form.Control<QPlainTextEdit>("mmoClerk")->toPlainText().toStdString();
    form.Control<QPlainTextEdit>("mmoClerk")->setPlainText("Zed\nAmy");
    form.Control<QSpinBox>("spinCCSwipeDelay")->setValue(3000);
    form.Control<QAbstractButton>("chkRequireZip")->click();
    form.btnSaveClick();
    // Closes without a question because the edits have just been saved; the empty prompt list at
    // the end confirms it.
    form.close();
  });
  // Returns only after the dialog has closed, and by then the terminal has taken in the saved
  // settings, so the checks need no waiting.
  terminal.mnuSetupClick();
  EXPECT_EQ(clerkFileWhileShown, "Zed\r\n");
  EXPECT_EQ(memo, "Zed");
  // Amy was typed in the dialog, so she can be here only if the terminal read the list back.
  EXPECT_EQ(terminal.ClerkList, (std::vector<std::string>{"Zed", "Amy"}));
  EXPECT_EQ(terminal.TimerSwipe()->interval(), 3000);
  // The star marks a field that may be left out; it goes once the ZIP code is required.
  EXPECT_EQ(terminal.Control<QLabel>("lblZipCode")->text().toStdString(), "ZIP Code");
  EXPECT_TRUE(prompt_->Shown().empty());
}

}  // namespace
}  // namespace quorlen
