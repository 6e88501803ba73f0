// The terminal's main window: its pages and boxes, its shared operations,
// its commands and what it does when it is made and destroyed.
#include "terminal/shell/forms/Fterminal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

#include "common/forms/Fabout.h"
#include "common/system/system_helpers.h"
#include "platform/message_window.h"
#include "platform/named_lock.h"
#include "platform/printer.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/transaction_pages.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/user_records.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Gives every test a settings folder, a scripted prompt in place of message boxes and a held
// server lock. A test makes its own TfrmTerminal, so it can still change the settings files before
// the window reads them.
class TerminalWindowTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    // The base makes the folder behind root_ and WriteInstalled, so it has to run before the files
    // below are written.
    SettingsTest::SetUp();
    // A server "runs", so no test starts one.
    ASSERT_TRUE(serverLock_.Acquire());
    // The settings most tests start from. A test that needs others writes Quorlen.ini again before
    // it makes its window.
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n");
    root_.Write("TWL/DezOri.INI", testing::SecurityOffSection());
  }

  // Does nothing unless QUORLEN_SCREENSHOTS names a folder, so a normal run neither shows the form
  // here nor writes a picture.
  static void Screenshot(QWidget& form, const char* name) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      form.show();
      // Lets the events of showing the form run, so that it is laid out and painted before it is
      // grabbed.
      QTest::qWait(50);
      form.grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  testing::PromptScript prompt_;
  TNamedLock serverLock_{kServerLockName};
};

// The texts are taken as they are, trailing spaces included, since some entries of the lists end
// in one.
std::vector<std::string> Entries(const QComboBox* combo) {
  std::vector<std::string> entries;
  for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
  return entries;
}

// The boxes of the page that take the focus, in the order the focus chain of
// the page visits them.
std::vector<std::string> FocusOrder(QWidget* sheet, const std::set<std::string>& names) {
  std::vector<std::string> order;
  QWidget* w = sheet;
  // The focus chain is a ring, so the walk normally ends when a name comes round again. The limit
  // ends it when that never happens: with a single name, order.back() always equals it and the
  // break is not reached.
  for (int step = 0; step < 2000; ++step) {
    w = w->nextInFocusChain();
    const std::string name = w->objectName().toStdString();
    // Widgets outside `names` are passed over, and the same name twice running counts once. The
    // chain A, A, B, A gives A, B and stops at the last A.
    if (names.count(name) && (order.empty() || order.back() != name)) {
      if (std::find(order.begin(), order.end(), name) != order.end()) break;
      order.push_back(name);
    }
  }
  return order;
}

TEST_F(TerminalWindowTest, EveryBoxOfTheTableIsOnItsPageInTabOrderWithItsLimitsAndLists) {
  TfrmTerminal form;
  ASSERT_EQ(form.PageControl()->count(), 19);
  // Counts the boxes really checked, so that a table which lost its rows cannot pass by having
  // nothing to compare.
  int boxes = 0;
  for (const TTransactionPage& page : TransactionPages()) {
    SCOPED_TRACE(page.tabSheet);
    QWidget* sheet = form.Control(page.tabSheet.c_str());
    ASSERT_NE(sheet, nullptr);
    // The table's index and the tab's position must agree, since pages are chosen by number
    // elsewhere.
    EXPECT_EQ(form.PageControl()->indexOf(sheet), page.index);
    ASSERT_NE(form.Item(page.menuItem.c_str()), nullptr);
    // `focusable` keeps the table's order, which is the expected tab order; `names` holds the same
    // boxes for the look-up in FocusOrder.
    std::vector<std::string> focusable;
    std::set<std::string> names;
    for (const TPageBox& box : page.boxes) {
      SCOPED_TRACE(box.name);
      QWidget* widget = form.Control(box.name.c_str());
      ASSERT_NE(widget, nullptr);
      ++boxes;
      EXPECT_TRUE(sheet->isAncestorOf(widget));
      // The panel must be the direct parent; isAncestorOf above would also accept a box placed
      // straight on the sheet.
      if (!box.panel.empty()) EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), box.panel);
      if (!box.label.empty()) {
        auto* label = form.Control<QLabel>(box.label.c_str());
        ASSERT_NE(label, nullptr) << box.label;
        EXPECT_EQ(label->text().toStdString(), box.caption);
      }
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // The box's length limits typing only (terminal_pages_test.cpp).
        EXPECT_EQ(edit->maxLength(), 32767);
        EXPECT_EQ(edit->isReadOnly(), box.readOnly);
        // The start-up Clear empties every box, the count's "0" included.
        EXPECT_EQ(edit->text().toStdString(), "");
      }
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Only a pick list can be typed into; every other combo box offers its fixed entries
        // alone.
        EXPECT_EQ(combo->isEditable(), box.kind == TBoxKind::PickList);
        // The clerk and zip lists are filled from the installed files Clerk.dat and Zipcode.dat,
        // so the table's items say nothing about them.
        if (box.pickList != TPickListKind::Clerk && box.pickList != TPickListKind::Zip) {
          EXPECT_EQ(Entries(combo), box.items);
        }
        // A combo box that is not editable has no line edit, and Qt returns null for it.
        if (combo->lineEdit() != nullptr) {
          EXPECT_EQ(combo->lineEdit()->maxLength(), 32767);
        }
      }
      // Boxes that cannot be reached with the Tab key are left out on both sides of the comparison
      // below.
      if (widget->focusPolicy() & Qt::TabFocus) {
        focusable.push_back(box.name);
        names.insert(box.name);
      }
    }
    // Ties the order of the table's rows to the tab order: moving a row without moving its widget
    // in the focus chain fails here.
    EXPECT_EQ(FocusOrder(sheet, names), focusable);
  }
  EXPECT_GT(boxes, 130);
}

TEST_F(TerminalWindowTest, TheListsAndBoxesThePartsName) {
  TfrmTerminal form;
  EXPECT_EQ(Entries(form.Control<QComboBox>("cmbCheckState")).size(), 68u);
  // Both check pages offer the same states in the same order.
  EXPECT_EQ(Entries(form.Control<QComboBox>("cmbECheckState")), Entries(form.Control<QComboBox>("cmbCheckState")));
  EXPECT_EQ(Entries(form.Control<QComboBox>("cmbCheckState")).front(), "AB");
  EXPECT_EQ(Entries(form.Control<QComboBox>("cmbCheckState")).back(), "YT");
  // The space at the end of "Personal Check " belongs to the entry; code that compares the entry's
  // text has to keep it.
  EXPECT_EQ(Entries(form.Control<QComboBox>("cmbECheckCheckType")),
            (std::vector<std::string>{"Personal Check ", "Payroll Check", "ID-Based Verification"}));
  EXPECT_EQ(form.Control<QComboBox>("cmbGFMultiType")->currentText(), "List");
  auto* grid = form.Control<QTableWidget>("gridGFMultiList");
  EXPECT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Account");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Amount");
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Typed letters become capitals, except in the electronic-check and the
  // multiple-issue panels.
  form.show();
  // Each box's name with the text expected after typing. The input is in small letters, so "1 ELM
  // ST" shows the change to capitals and "t1 a2" shows a box that leaves letters alone.
  const std::pair<const char*, const char*> typed[] = {
      {"txtPurchAddress", "1 ELM ST"}, {"txtForceAuth", "AB12"}, {"txtECheckMICR", "t1 a2"},
      {"txtGFMultiAddAccount", ""}};  // digits only there: the key filter comes later, letters are kept
  for (const auto& [name, expected] : typed) {
    auto* edit = form.Control<QLineEdit>(name);
    edit->clear();
    const std::string input = std::string(name) == "txtPurchAddress" ? "1 elm st"
                              : std::string(name) == "txtForceAuth"  ? "ab12"
                              : std::string(name) == "txtECheckMICR" ? "t1 a2"
                                                                      : "";
    edit->setText("");
    // Typed key by key, because the change to capitals is a rule for typing and has to see the key
    // events.
    QTest::keyClicks(edit, QString::fromStdString(input));
    EXPECT_EQ(edit->text().toStdString(), expected) << name;
  }

  // The swipe timer waits two seconds, fires once for each start and is not running when the
  // window has just been made.
  EXPECT_EQ(form.TimerSwipe()->interval(), 2000);
  EXPECT_FALSE(form.TimerSwipe()->isActive());
  EXPECT_TRUE(form.TimerSwipe()->isSingleShot());
  EXPECT_TRUE(form.Control("lblBeta")->isHidden());
  EXPECT_TRUE(form.Control("lblBetaVersion")->isHidden());
  EXPECT_EQ(form.PageControl()->currentWidget()->objectName(), "tabPurchase");
  EXPECT_EQ(form.Control<QToolBox>("DCOutBar")->currentWidget()->objectName(), "DCOBarGroupCredit");
  EXPECT_NE(form.Control<QListWidget>("DCOBVertListViewGift"), nullptr);
  // Without a focus policy, a click in the list leaves the focus in the box where the clerk was
  // typing.
  EXPECT_EQ(form.Control("DCOBVertListViewCredit")->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(CurrentUserNumber(), 1);
  for (const char* name : {"CreditCardTransactions1", "mnuGiftCardTransactions"}) {
    ASSERT_NE(form.Item(name), nullptr);
    // These two items are headings inside the menu: they are there to be read and cannot be
    // chosen.
    EXPECT_FALSE(form.Item(name)->isEnabled());
  }
  // The padding of the heading is part of its text, so it is compared with its spaces.
  EXPECT_EQ(form.Item("CreditCardTransactions1")->text(), "Credit Card Transactions             ");
  EXPECT_EQ(form.Item("mnuGiftPurchase")->shortcut(), QKeySequence("Alt+P"));
  EXPECT_EQ(form.Item("mnuCheckVerification")->shortcut(), QKeySequence("F10"));
  EXPECT_EQ(form.Item("mnuProcess")->shortcut(), QKeySequence("F12"));
  EXPECT_TRUE(form.Item("mnuGiftActivate")->shortcut().isEmpty());
}

TEST_F(TerminalWindowTest, TheProcessButtonSitsRightOfTheAmountLabelAndBelowTheClerkBox) {
  TfrmTerminal form;
  QWidget* amount = form.Control("lblTransAmount");
  QWidget* clerk = form.Control("cmbPurchClerk");
  EXPECT_EQ(form.ProcessButton()->parentWidget()->objectName(), "tabPurchase");
  // The button's x and y count from its parent, the page, so the label and the clerk box are
  // measured in page coordinates too. The button stands 247 to the right of the label's left edge
  // and 150 below the clerk box's top edge.
  EXPECT_EQ(form.ProcessButton()->x(), TfrmTerminal::PagePosition(amount).x() + 247);
  EXPECT_EQ(form.ProcessButton()->y(), TfrmTerminal::PagePosition(clerk).y() + 150);
  EXPECT_EQ(form.ProcessButton()->text(), "[F12] Process");
  // Inside the fixed page.
  EXPECT_LE(form.ProcessButton()->geometry().bottom(), kPageHeight);
  Screenshot(form, "terminal-purchase");
  for (const char* page : {"tabCheck", "tabGiftMultiIssueValue", "tabVoid"}) {
    form.PageControl()->setCurrentWidget(form.Control(page));
    Screenshot(form, page);
  }
}

// Every page, menu and list of the window, with settings that still name the
// server's folder as a drive path.
TEST_F(TerminalWindowTest, NoPageShowsADrivePathOrWindows) {
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=C:\\Quorlen\\"
                                "Transactions\r\n");
  TfrmTerminal form;
  form.show();
  // Lets the events of showing the window run first, so that texts set by them are examined as
  // well.
  QApplication::processEvents();
  // Compared with an empty list rather than by count, so that a failure prints the texts it found.
  EXPECT_EQ(testing::WindowsTextsOf(form), std::vector<std::string>{});
}

TEST_F(TerminalWindowTest, TransactionTitleOfEveryItem) {
  TfrmTerminal form;
  // Indexed by page number, in the order of TransactionItem: entry 0 is Purchase and entry 18 is
  // Multiple Issue.
  const char* titles[] = {"Purchase",
                          "Return",
                          "Debit Purchase",
                          "Debit Return",
                          "Force",
                          "Pre-Authorization",
                          "Adjustment",
                          "Void",
                          "Check Verification",
                          "Gift Card Activate",
                          "Gift Card Issue",
                          "Gift Card Redeem",
                          "Gift Card Return",
                          "Gift Card Adjustment",
                          "Gift Card Void",
                          "Gift Card Balance Inquiry",
                          "Gift Card Replace Account",
                          "Gift Card Combine Accounts",
                          "Multiple Issue"};
  for (int page = 0; page < 19; ++page) {
    // The title comes from the checked item, so the item of the round before has to be cleared
    // first.
    form.UncheckTransactionItems();
    form.TransactionItem(page)->setChecked(true);
    EXPECT_EQ(form.GetTransactionTitle(), titles[page]) << page;
  }
  // With no item checked the title is empty, not that of the page last shown.
  form.UncheckTransactionItems();
  EXPECT_EQ(form.GetTransactionTitle(), "");
}

TEST_F(TerminalWindowTest, FocusFirstFieldOfEveryPage) {
  // Every page offered: the log-in disables those the settings withhold.
  WriteInstalled("Quorlen.ini",
                 "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[GENERAL]\r\nUSEDEBIT=1\r\nUSECHECKVERIFICATION=1\r\n");
  TfrmTerminal form;
  form.show();
  // Qt reports a focus widget only while one of the application's windows is active, so the checks
  // below would find null without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The check type decides between two boxes on page 8 only; the other pages carry 0.
  struct Case {
    int page;
    int checkType;
    const char* box;
  };
  // Page 8 stands twice: type 9 expects the amount on the check panel, type 10 the check type on
  // the electronic-check panel. Three pages begin at a button instead of a box.
  const Case cases[] = {{0, 0, "txtPurchAmt"},         {1, 0, "txtRetAmt"},
                        {2, 0, "txtDebitPurchAmt"},    {3, 0, "txtDebitReturnAmt"},
                        {4, 0, "txtForceAmt"},         {5, 0, "txtPreAuthAmt"},
                        {6, 0, "btnAdjustmentSearch"}, {7, 0, "btnItemBrowse"},
                        {8, 9, "txtCheckAmt"},         {8, 10, "cmbECheckCheckType"},
                        {9, 0, "txtGFActivateAmount"}, {10, 0, "txtGFIssueAmount"},
                        {11, 0, "txtGFPurchAmount"},   {12, 0, "txtGFReturnAmount"},
                        {13, 0, "txtGFAdjAmount"},     {14, 0, "btnGFVoidSearch"},
                        {15, 0, "txtGFBalanceAccount"}, {16, 0, "txtGFReplaceAccount1"},
                        {17, 0, "txtGFCombineAccount1"}, {18, 0, "cmbGFMultiType"}};
  for (const Case& c : cases) {
    form.Settings->CheckVerificationType = c.checkType;
    // The panels are switched by hand to match the type just set, because a box on a hidden panel
    // cannot take the focus.
    form.Control("pnlECheck")->setVisible(c.checkType == 10);
    form.Control("pnlCheck")->setVisible(c.checkType != 10);
    form.UncheckTransactionItems();
    // The checked item and the visible page are set together, so that both name the same
    // transaction when the first field is looked for.
    form.TransactionItem(c.page)->setChecked(true);
    form.PageControl()->setCurrentIndex(c.page);
    // Takes the focus off the box of the case before, so that a FocusFirstField which does nothing
    // is not mistaken for success.
    form.setFocus();
    form.FocusFirstField();
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr) << c.box;
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.box) << c.page;
  }
  // A hidden or disabled Purchase amount keeps the focus where it is.
  form.UncheckTransactionItems();
  form.TransactionItem(0)->setChecked(true);
  form.PageControl()->setCurrentIndex(0);
  // The first round has the amount hidden but enabled, the second visible but disabled, so each
  // condition is tried alone.
  for (const bool hide : {true, false}) {
    // A known starting place: the focus must still be in this box after the call.
    form.Control("txtPurchRcpt")->setFocus();
    form.Control("txtPurchAmt")->setVisible(!hide);
    form.Control("txtPurchAmt")->setEnabled(hide);
    form.FocusFirstField();
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "txtPurchRcpt");
  }
}

TEST_F(TerminalWindowTest, AboutShowsTheSharedBoxWithTheTerminalText) {
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n");
  TfrmTerminal form;
  // The numbers behind the expected text: card processor 1 reads as Concord and gift processor 0
  // as Fennick.
  form.Settings->CreditCardProcessor = 1;
  form.Settings->GiftCardProcessor = 0;
  std::string shown;
  bool betaHidden = false;
  // The About box is modal, so mnuAboutClick does not return while it is open. The timer fires
  // inside the box's own event loop, reads it and closes it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->lblText()->text().toStdString();
    betaHidden = box->lblBeta()->isHidden();
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) box->grab().save(QString(folder) + "/about.png");
    // Closes the box, which lets mnuAboutClick return and the checks below run.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  form.mnuAboutClick();
  // Only the part before the first blank line is compared; if there is none, find gives npos and
  // substr takes the whole text.
  EXPECT_EQ(shown.substr(0, shown.find("\n\n")),
            "Quorlen Version 6.1.2\nCredit Card Processor - Concord\nGift Card Processor - Fennick");
  EXPECT_TRUE(betaHidden);
}

TEST_F(TerminalWindowTest, PrintReceiptPrintsOnlyACardOrGiftReceiptWhileItsButtonIsEnabled) {
  ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
  // Print jobs go to files below the printers folder, with "Receipt" as the printer. The backend
  // is shared by the whole program, so the previous one is kept and put back at the end.
  const auto previous = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Receipt"));
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[RECEIPTS]\r\nRECEIPT_PRINTER=\"Receipt\"\r\n");
  // Counts the entries of the printer's folder afresh at each call, so the numbers below are
  // totals and not differences.
  auto jobs = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("printers/Receipt"))) {
      (void)entry;
      ++count;
    }
    return count;
  };
  {
    TfrmTerminal form;
    // Nothing has been processed yet, so the receipt holds no card and nothing is printed.
    form.mnuPrintReceiptClick();
    EXPECT_EQ(jobs(), 0);
    form.Receipt.CardNumber = "4111111111111111";
    form.Receipt.Amount = "10.00";
    // The receipt is now filled, so only the disabled button can hold the print back.
    form.Control("btnReceipt")->setEnabled(false);
    form.mnuPrintReceiptClick();
    EXPECT_EQ(jobs(), 0);
    form.Control("btnReceipt")->setEnabled(true);
    form.mnuPrintReceiptClick();
    EXPECT_EQ(jobs(), 1);
  }
  // Comes after the block that destroys the window, so the folder printer is in place for the
  // window's whole life.
  SetPrinterBackend(previous);
}

// Records the messages that reach a window of the server's class.
class ServerWindow {
 public:
  ServerWindow() {
    // The callback may run on another thread than the test, so the list is changed only under the
    // lock, and the waiting reader is woken after each message.
    EXPECT_TRUE(window_.Create(kMonitorWindowClass, [this](unsigned message) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
      changed_.notify_all();
    }));
  }
  // The messages up to a marker posted now: anything posted before it has
  // arrived by then.
  std::vector<unsigned> Received() {
    // Only has to differ from the messages the tests expect, since Received takes it as the end of
    // the list.
    constexpr unsigned kMarker = 4242;
    EXPECT_TRUE(PostWindowMessage(kMonitorWindowClass, kMarker));
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits at most ten seconds for the marker to be the last message; without it the wait ends by
    // time and the calling test goes on.
    changed_.wait_for(lock, 10s, [&] { return !messages_.empty() && messages_.back() == kMarker; });
    // Leaves off the last message, the marker: {kShutdownMessage, 4242} gives {kShutdownMessage}.
    // An empty list stays empty instead of stepping back before its start.
    std::vector<unsigned> received(messages_.begin(), messages_.end() - (messages_.empty() ? 0 : 1));
    return received;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned> messages_;
  // Declared last and so destroyed first: the callback uses the mutex, the condition and the list,
  // which must outlive the window.
  TMessageWindow window_;
};

TEST_F(TerminalWindowTest, DestroyingTheWindowAsksTheLocalServerToShutDownWhenSoSet) {
  struct Case {
    bool setting;
    bool serverRunning;
    bool localMode;
    bool posted;
  };
  // The message is posted only when the setting is on, a server runs and the mode is local. Each
  // of the other rows turns off one of the three.
  const Case cases[] = {{true, true, true, true},
                        {false, true, true, false},
                        {true, false, true, false},
                        {true, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + std::to_string(c.serverRunning) + std::to_string(c.localMode));
    // The lock stands for the running server. It is held from SetUp, given up for the third case
    // and taken again for the fourth.
    if (!c.serverRunning) serverLock_.Release();
    if (c.serverRunning && !serverLock_.Owned()) ASSERT_TRUE(serverLock_.Acquire());
    // Remote mode needs the server's copy of the settings in its folder.
    ASSERT_TRUE(ForceDirectories(root_.File("tran")));
    root_.Write("tran/DezOri.INI", testing::SecurityOffSection());
    WriteInstalled("Quorlen.ini", std::string("[MULTIUSER]\r\nUSELOCALMODEM=") + (c.localMode ? "1" : "0") +
                                      "\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=\"" + root_.File("tran") +
                                      "\"\r\n[GENERAL]\r\nSHUTDOWNSERVERWITHCLIENT=" + (c.setting ? "1" : "0") +
                                      "\r\n");
    // Made before the terminal, so that a window of the server's class exists when the terminal's
    // destructor looks for one.
    ServerWindow server;
    { TfrmTerminal form; }
    // The terminal has been made and destroyed on the line above; an empty list means that nothing
    // but the marker arrived.
    EXPECT_EQ(server.Received(), c.posted ? std::vector<unsigned>{kShutdownMessage} : std::vector<unsigned>{});
  }
}

TEST_F(TerminalWindowTest, TheStatusBarSaysWhenThisTerminalStartedTheServerLive) {
  TfrmTerminal form;
  auto* label = form.Control<QLabel>("StatusServer");
  // A server that runs already was not started here: its mode is not known.
  form.StartServer();
  EXPECT_TRUE(label->text().isEmpty());
  form.ShowServerStartedLive();
  EXPECT_EQ(label->text().toStdString(), "Server started live (not training mode)");
  // The tool tip has to name the switch /T, so that whoever reads the label can find out about
  // training mode.
  EXPECT_NE(label->toolTip().toStdString().find("/T"), std::string::npos);
  Screenshot(form, "terminal-server-started-live");
}

TEST_F(TerminalWindowTest, PickListsAreLoadedAtStartAndSavedWholeAtClose) {
  WriteInstalled("Zipcode.dat", "45402\r\n45403\r\n");
  {
    TfrmTerminal form;
    EXPECT_EQ(form.ZipList, (std::vector<std::string>{"45402", "45403"}));
    // No Clerk.dat was written, and a missing file gives an empty list.
    EXPECT_TRUE(form.ClerkList.empty());
    form.ZipList.push_back("10001");
    form.ClerkList = {"ANN", "BOB"};
  }
  // Read after the block, because the lists are written when the window is destroyed. The file
  // holds the entries it was loaded with as well as the new one.
  EXPECT_EQ(ReadInstalled("Zipcode.dat"), "45402\r\n45403\r\n10001\r\n");
  EXPECT_EQ(ReadInstalled("Clerk.dat"), "ANN\r\nBOB\r\n");
  // Neither the missing clerk file at the start nor the saving at the end may bring up a message.
  EXPECT_TRUE(prompt_->Shown().empty());
}

TEST_F(TerminalWindowTest, AListThatCannotBeSavedIsAWarningAndTheCloseGoesOn) {
  // A folder where the clerk list should be: it cannot be replaced.
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Clerk.dat")));
  {
    TfrmTerminal form;
    form.ZipList = {"45402"};
    form.ClerkList = {"ANN"};
  }
  // One list failed, so there is exactly one warning, and its text names the file.
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);
  EXPECT_NE(prompt_->Shown()[0].text.find("Clerk.dat"), std::string::npos);
  // The failure with the clerk list does not keep the zip list from being saved.
  EXPECT_EQ(ReadInstalled("Zipcode.dat"), "45402\r\n");
  // The event log is gone, which shows that the close ran on past the warning to its later steps.
  EXPECT_EQ(SysEventLog(), nullptr);
}

}  // namespace
}  // namespace quorlen
