// The transaction pages of the terminal's main window as the settings
// configure them, the page switch and the navigation bar, the keys, swipes
// and prompts of the boxes, the pick boxes, Clear and the Receipt button,
// the search buttons and the server item.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "common/system/system_helpers.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/header_panel.h"
#include "terminal/shell/forms/window_page.h"
#include "terminal/shell/terminal_entry_points.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/user_records.h"

namespace quorlen {
namespace {

// Ending of the hint of a box that may be left empty, as in "Customer ZIP Code - *Optional"; the
// hint of a required box comes without it.
constexpr const char* kOptional = " - *Optional";

// Base of the page tests. A test writes the settings files first and then builds its form, or
// rewrites them and calls ConfigurePages again to see a living form take up the change. The
// helpers read the widgets by object name, so renaming a widget in the form breaks tests at run
// time, not at compile time.
class TerminalPagesTest : public testing::SettingsTest {
 protected:
  // The Qt application has to exist before a test creates a widget. The two default settings files
  // are written last, so a test that needs nothing special can build its form at once.
  void SetUp() override {
    testing::QtTestApp();
    SettingsTest::SetUp();
    // A server "runs", so no test starts one.
    ASSERT_TRUE(serverLock_.Acquire());
    Local("");
    root_.Write("TWL/DezOri.INI", testing::SecurityOffSection());
  }
  // Quorlen.ini in local mode with `general` as its [GENERAL] lines.
  void Local(const std::string& general, const std::string& more = "") {
    // `general` lands directly under [GENERAL], so each of its lines must end in \r\n. `more`
    // follows it and has to open its own section, as the title test does with "[RECEIPTS]\r\n...".
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[GENERAL]\r\n" + general + more);
  }
  // Chooses the processors for credit and gift cards separately: the check page's layout depends
  // on the first, the gift issue page's validation box on the second. The security section is
  // appended again because the text is written to the same DezOri.INI that SetUp filled.
  void Processors(const std::string& credit, const std::string& gift) {
    root_.Write("TWL/DezOri.INI", "[PROCESSOR]\r\nCREDITCARD=" + credit + "\r\nGIFTCARD=" + gift + "\r\n" +
                                      testing::SecurityOffSection());
  }
  // Qt reports a focus widget only while a window of the application is active, so a test that
  // looks at Focused() or moves the focus calls this first. A failed assertion here ends only this
  // helper; the calling test runs on.
  static void Show(TfrmTerminal& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Tries the name as a line edit, then as a combo box, and takes it for a label if both give
  // null, so the name must belong to one of these three kinds. The result is the text on the
  // screen, which for a picked card is the mask and not the number the request takes.
  static std::string Text(TfrmTerminal& form, const char* name) {
    if (auto* edit = form.Control<QLineEdit>(name)) return edit->text().toStdString();
    if (auto* combo = form.Control<QComboBox>(name)) return combo->currentText().toStdString();
    return form.Control<QLabel>(name)->text().toStdString();
  }
  // The Purchase page current and its card box focused.
  static QLineEdit* PurchaseCardBox(TfrmTerminal& form) {
    Show(form);
    form.SelectPage(0);
    auto* card = form.Control<QLineEdit>("txtPurchCC");
    card->setFocus();
    return card;
  }
  static std::string Hint(TfrmTerminal& form, const char* name) { return form.Control(name)->toolTip().toStdString(); }
  // With no focus widget the result is empty, so a comparison fails with a readable message
  // instead of following a null pointer.
  static std::string Focused() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : ""; }
  static std::vector<std::string> BarEntries(TfrmTerminal& form, const char* list) {
    std::vector<std::string> entries;
    auto* view = form.Control<QListWidget>(list);
    for (int row = 0; row < view->count(); ++row) entries.push_back(view->item(row)->text().toStdString());
    return entries;
  }

  // Collects the texts of the prompts the form raises. They add up over a test, so a test either
  // calls ClearShown() before the step it looks at or counts on from what is already there.
  testing::PromptScript prompt_;
  // A member and not a local of SetUp, because the lock has to stay held for as long as a form of
  // the test exists.
  TNamedLock serverLock_{kServerLockName};
};

// Runs the event loop in short steps until `done` holds, for at most ten
// seconds.
template <class Done>
bool WaitFor(Done done) {
  // The condition is asked before the first wait, so one that already holds returns without
  // running the event loop. It is asked again after the last step, so `done` must bear being
  // called repeatedly and must change nothing.
  for (int step = 0; step < 1000 && !done(); ++step) QTest::qWait(10);
  return done();
}

// Compares whole entries, so the key label belongs to the text looked for: "[F3] Return", not
// "Return".
bool Has(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

// ---- ConfigurePages -----------------------------------------------------------------

TEST_F(TerminalPagesTest, RequiredFieldMarksFollowTheSettingsInBothStates) {
  // One form goes through both states, so the second half also proves that a mark set by the first
  // ConfigurePages is taken off again and does not just stay away on a fresh form.
  TfrmTerminal form;
  form.ConfigurePages();
  const char* optionalLabels[] = {"lblZipCode",  "lblPreAuthZip", "lblPurchAddress",   "lblPreAuthAddress",
                                  "lblPurchCVV2", "lblPreAuthCVV2", "lblReceiptNo",     "lblForceRcpt",
                                  "lblPreAuthRcpt", "lblRetRcpt",   "lblDebitPurchRcpt", "lblDebitReturnRcpt",
                                  "lblPurchaseClerk", "lblGFIssueReceipt", "lblGFIssueClerk", "lblRetClerk",
                                  "lblGFMultiReceipt", "lblGFMultiClerk"};
  for (const char* label : optionalLabels) EXPECT_EQ(Text(form, label).substr(0, 2), "* ") << label;
  for (const char* box : {"cmbPurchZip", "txtPurchRcpt", "cmbGFIssueClerk", "cmbAdjustClerk", "txtGFPurchReceipt"}) {
    EXPECT_TRUE(Hint(form, box).ends_with(kOptional)) << box;
  }
  // The hint differs in more than its ending: this box reads "ZIP Code" while optional and "ZIP
  // code" once required, whereas the pre-authorization box keeps the capital. The comparisons
  // below are exact, so tidying one of these strings in the form fails here.
  EXPECT_EQ(Hint(form, "cmbPurchZip"), "Customer ZIP Code - *Optional");

  // Only the ZIP and the receipt number become required. The address has no setting here and must
  // keep its mark, which the last line of the test checks.
  Local("REQUIREZIP=1\r\nREQUIRERECEIPTNO=1\r\n");
  form.ConfigurePages();
  for (const char* label : {"lblReceiptNo", "lblForceRcpt", "lblPreAuthRcpt", "lblRetRcpt", "lblDebitPurchRcpt",
                            "lblDebitReturnRcpt"}) {
    EXPECT_EQ(Text(form, label), "Receipt #") << label;
  }
  EXPECT_EQ(Hint(form, "txtDebitReturnReceipt"), "Receipt number");
  EXPECT_EQ(Text(form, "lblZipCode"), "ZIP Code");
  EXPECT_EQ(Hint(form, "cmbPurchZip"), "Customer ZIP code");
  EXPECT_EQ(Hint(form, "cmbPreAuthZip"), "Customer ZIP Code");
  EXPECT_EQ(Text(form, "lblPurchAddress"), "* Address");
}

// Taking items away works in one direction only. ConfigurePages disables the menu items and
// removes the bar entries when a setting is off, but switching the setting on again does not bring
// them back in the same form.
TEST_F(TerminalPagesTest, DebitAndCheckOffTakeTheItemsAwayUntilTheListsAreRebuilt) {
  Local("USEDEBIT=0\r\nUSECHECKVERIFICATION=0\r\n");
  TfrmTerminal form;
  form.ConfigurePages();
  // Pages 2, 3 and 8 are Debit Purchase, Debit Return and Check, the same three whose bar entries
  // must be gone below.
  for (const int page : {2, 3, 8}) EXPECT_FALSE(form.TransactionItem(page)->isEnabled()) << page;
  const auto entries = BarEntries(form, "DCOBVertListViewCredit");
  for (const char* gone : {"[F4] Debit Purchase", "[F5] Debit Return", "[F10] Check"}) EXPECT_FALSE(Has(entries, gone));
  EXPECT_TRUE(Has(entries, "[F3] Return"));

  Local("USEDEBIT=1\r\nUSECHECKVERIFICATION=1\r\n");
  form.ConfigurePages();
  EXPECT_FALSE(form.TransactionItem(2)->isEnabled());
  EXPECT_FALSE(Has(BarEntries(form, "DCOBVertListViewCredit"), "[F4] Debit Purchase"));
}

TEST_F(TerminalPagesTest, CheckPageLayoutByType) {
  // One row per layout. `shown` and `hidden` are judged within the paper check panel, `tops` are y
  // positions inside it, and `clerkTop` is where the clerk row ends up. Rows are 28 pixels apart
  // from 60 on, and the clerk takes the first free one: type 8 fills 60, 88 and 116, so its clerk
  // stands at 144, while type 1 fills only 60 and has it at 88.
  struct Case {
    std::string general;
    bool efsnet;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    std::vector<std::pair<std::string, int>> tops;
    std::vector<std::pair<std::string, std::string>> labels;
    int clerkTop;
  };
  const Case cases[] = {
      {"CHECKVERIFICATIONTYPE=1\r\n", false, {"cmbCheckState", "lblCheck3"},
       {"txtCheckDate", "txtCheckNumber", "cmbCheckType", "lblCheck4", "lblCheck5"}, {{"cmbCheckState", 60}},
       {{"lblCheck2", "MICR Scan"}, {"lblCheck3", "* State"}}, 88},
      {"CHECKVERIFICATIONTYPE=8\r\n", false, {"txtCheckNumber", "cmbCheckState", "cmbCheckType", "lblCheck4", "lblCheck5"},
       {"txtCheckDate"}, {{"txtCheckNumber", 60}, {"cmbCheckState", 88}, {"cmbCheckType", 116}},
       {{"lblCheck2", "Drivers License #"}, {"lblCheck3", "Check #"}, {"lblCheck4", "State"}, {"lblCheck5", "Check Type"}},
       144},
      {"CHECKVERIFICATIONTYPE=9\r\n", false, {"txtCheckNumber", "cmbCheckType", "lblCheck4"},
       {"cmbCheckState", "txtCheckDate", "lblCheck5"}, {{"txtCheckNumber", 60}, {"cmbCheckType", 88}},
       {{"lblCheck2", "MICR Scan"}, {"lblCheck4", "Check Type"}}, 116},
      {"CHECKVERIFICATIONTYPE=2\r\n", false, {"txtCheckDate", "cmbCheckState", "lblCheck4"},
       {"txtCheckNumber", "cmbCheckType", "lblCheck5"}, {{"txtCheckDate", 60}, {"cmbCheckState", 88}},
       {{"lblCheck2", "Drivers License #"}, {"lblCheck3", "DOB (MMDDYY)"}, {"lblCheck4", "State"}}, 116},
      {"CHECKVERIFICATIONTYPE=2\r\n", true, {"cmbCheckState"}, {"txtCheckDate", "lblCheck4"},
       {{"cmbCheckState", 60}}, {{"lblCheck2", "MICR Scan"}, {"lblCheck3", "* State"}}, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general + (c.efsnet ? " EFSNet" : ""));
    Local("USECHECKVERIFICATION=1\r\n" + c.general);
    // Under EFSNet type 2 loses its date of birth row and looks like type 1: the MICR label, one
    // state box at 60 and the clerk at 88. Only the credit processor changes between the two type
    // 2 cases.
    Processors(c.efsnet ? "CONCORD" : "TWL", "FENNICK");
    TfrmTerminal form;
    form.SelectPage(8);
    form.ConfigurePages();
    QWidget* paper = form.Control("pnlCheck");
    // The form is not shown at this point, so isVisible() would be false for each widget.
    // isVisibleTo asks whether the widget would appear if the given ancestor did, which works on a
    // hidden window.
    EXPECT_TRUE(paper->isVisibleTo(form.TabSheet(8)));
    EXPECT_FALSE(form.Control("pnlECheck")->isVisibleTo(form.TabSheet(8)));
    // The panel's top is 0, so a y inside the panel equals the y on the tab sheet. The Process
    // button check below relies on this: it sits on the sheet, yet is measured from the clerk box
    // in the panel, as in 88 + 150 = 238.
    EXPECT_EQ(paper->pos(), QPoint(28, 0));
    for (const std::string& name : c.shown) EXPECT_TRUE(form.Control(name.c_str())->isVisibleTo(paper)) << name;
    for (const std::string& name : c.hidden) EXPECT_FALSE(form.Control(name.c_str())->isVisibleTo(paper)) << name;
    for (const auto& [name, top] : c.tops) EXPECT_EQ(form.Control(name.c_str())->y(), top) << name;
    for (const auto& [name, text] : c.labels) EXPECT_EQ(Text(form, name.c_str()), text) << name;
    EXPECT_EQ(form.Control("cmbCheckClerk")->y(), c.clerkTop);
    EXPECT_EQ(form.Control("lblCheckClerk")->y(), c.clerkTop + 4);
    EXPECT_EQ(form.ProcessButton()->parentWidget(), form.TabSheet(8));
    EXPECT_EQ(form.ProcessButton()->y(), c.clerkTop + 150);
    // The tab order goes on from the customer id through the shown rows.
    QWidget* next = form.Control("txtCheckCustID")->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    // Takes the first entry of `tops` as the topmost row, so each case must list its rows from top
    // to bottom. The focus chain also holds hidden widgets, so a hidden box left between the
    // customer id and the first shown row fails here; labels are passed over by the loop because
    // they take no Tab focus.
    EXPECT_EQ(next->objectName().toStdString(), c.tops.front().first);
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      Show(form);
      // "CHECKVERIFICATIONTYPE=" is 22 characters long, so substr(22, 1) is the type's digit and
      // the file becomes, say, check-2-efsnet.png. It reads a single digit: a two-digit type added
      // to the table would be cut short in the name.
      form.grab().save(QString("%1/check-%2%3.png").arg(folder).arg(c.general.substr(22, 1).c_str()).arg(c.efsnet ? "-efsnet" : ""));
    }
  }
}

TEST_F(TerminalPagesTest, ElectronicCheckShowsOnlyItsPanel) {
  Local("USECHECKVERIFICATION=1\r\nCHECKVERIFICATIONTYPE=10\r\n");
  TfrmTerminal form;
  form.SelectPage(8);
  form.ConfigurePages();
  EXPECT_TRUE(form.Control("pnlECheck")->isVisibleTo(form.TabSheet(8)));
  EXPECT_FALSE(form.Control("pnlCheck")->isVisibleTo(form.TabSheet(8)));
  // With this type the button hangs from the electronic panel's own clerk box, not from the hidden
  // one of the paper panel.
  EXPECT_EQ(form.ProcessButton()->y(), form.Control("cmbECheckClerk")->y() + 150);
}

TEST_F(TerminalPagesTest, TitleAndCurrentPage) {
  TfrmTerminal form;
  form.SelectPage(4);
  form.ConfigurePages();
  EXPECT_EQ(form.windowTitle().toStdString(), "Quorlen 6.1");
  // Not yet visible: the current page is left alone.
  EXPECT_EQ(form.CurrentPage(), 4);
  Local("", "[RECEIPTS]\r\nSTORE_NAME=\"Main Street\"\r\n");
  Show(form);
  // Page 4 is still current and permitted, yet the visible form goes to page 1: ConfigurePages on
  // a shown window starts again at the first page whose item is enabled, and page 0 has just been
  // disabled.
  form.TransactionItem(0)->setEnabled(false);
  form.ConfigurePages();
  EXPECT_EQ(form.windowTitle().toStdString(), "Quorlen 6.1  -  Main Street");
  EXPECT_EQ(form.CurrentPage(), 1);
}

// A letter after '&' opens its item from the keyboard, and two items of one menu with the same
// letter would leave neither directly reachable. The map is new for each menu because letters may
// repeat between menus.
TEST_F(TerminalPagesTest, EachMenuGivesEachLetterToOneItemOnly) {
  TfrmTerminal form;
  int menus = 0;
  for (QAction* entry : form.menuBar()->actions()) {
    if (entry->menu() == nullptr) continue;
    ++menus;
    std::map<QChar, QString> taken;
    for (QAction* item : entry->menu()->actions()) {
      const QString text = item->text();
      const qsizetype at = text.indexOf('&');
      // Separators, items without a mark and a text that ends in '&' have no letter to record; the
      // last check also keeps text.at(at + 1) inside the string.
      if (item->isSeparator() || at < 0 || at + 1 >= text.size()) continue;
      const QChar key = text.at(at + 1).toUpper();
      EXPECT_FALSE(taken.contains(key)) << entry->text().toStdString() << ": \"" << text.toStdString()
                                        << "\" and \"" << taken[key].toStdString() << "\" both take " << key.toLatin1();
      taken[key] = text;
    }
  }
  // Without this count a menu bar that came up empty would pass, because the loop would have
  // nothing to compare.
  EXPECT_EQ(menus, 4);
}

// ---- SelectPage and the navigation bar --------------------------------------------------

TEST_F(TerminalPagesTest, SelectPageOverThePageTable) {
  // Every entry of the bar offered; the log-in never offers gift Activate.
  Local("USEDEBIT=1\r\nUSECHECKVERIFICATION=1\r\n");
  TfrmTerminal form;
  Show(form);
  for (const TTransactionPage& page : TransactionPages()) {
    SCOPED_TRACE(page.tabSheet);
    form.SelectPage(page.index);
    EXPECT_EQ(form.CurrentPage(), page.index);
    int checked = 0;
    // Counts over all 19 items instead of asking just the chosen one, so an item left checked from
    // the page before is noticed too.
    for (int i = 0; i < 19; ++i) checked += form.TransactionItem(i)->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    auto* header = form.Control<THeaderPanel>("DCOutHeader");
    EXPECT_EQ(header->Caption().toStdString(), page.headerCaption);
    EXPECT_EQ(header->ImageIndex(), page.index);
    EXPECT_EQ(form.Control<QToolBox>("DCOutBar")->currentIndex(), page.group);
    EXPECT_EQ(form.PageControl()->currentWidget(), form.TabSheet(page.index));
    auto* list = form.Control<QListWidget>(page.group == 0 ? "DCOBVertListViewCredit" : "DCOBVertListViewGift");
    // Gift Activate has no entry in the bar here, so nothing may stay selected there, not even the
    // entry of the page before.
    if (page.index == 9) {
      EXPECT_TRUE(list->selectedItems().empty());
    } else {
      ASSERT_EQ(list->selectedItems().size(), 1);
      EXPECT_EQ(list->selectedItems().front()->text().toStdString(), page.barCaption);
    }
    // The check page is an exception twice over. Its focus is expected in the amount box whatever
    // the page table says, and its Process button depends on the check type, which
    // CheckPageLayoutByType covers.
    const std::string focus = page.index == 8 ? "txtCheckAmt" : page.focusBox;
    if (!focus.empty()) { EXPECT_EQ(Focused(), focus); }
    if (page.index != 8) {
      std::string anchor = PageBoxEndingIn(page, "Clerk");
      EXPECT_EQ(form.ProcessButton()->parentWidget(), form.TabSheet(page.index));
      // The clerk box is the right anchor for gift issue only because the default settings name no
      // EFSNet processor; under EFSNet that page's button hangs from the validation box instead.
      EXPECT_EQ(form.ProcessButton()->y(), TfrmTerminal::PagePosition(form.Control(anchor.c_str())).y() + 150);
    }
  }
  // Index 19 is one past the last page. No page counts as current then, which reads as -1, while
  // the tab control goes on showing sheet 18.
  form.SelectPage(19);
  EXPECT_EQ(form.CurrentPage(), -1);
  EXPECT_EQ(form.PageControl()->currentWidget(), form.TabSheet(18));
}

TEST_F(TerminalPagesTest, GiftGroupOpensTheFirstPermittedPageAndBarCaptionsChoosePages) {
  TfrmTerminal form;
  Show(form);
  form.SelectPage(0);
  // Leaves only 12 and 13 of the gift pages untouched. The group then opens 13, and 12 only once
  // 13 is disabled as well, so its order of preference is not the numeric one.
  for (const int page : {9, 10, 11, 14, 15, 16, 17, 18}) form.TransactionItem(page)->setEnabled(false);
  form.Control<QToolBox>("DCOutBar")->setCurrentIndex(1);
  EXPECT_EQ(form.CurrentPage(), 13);
  // Back to a credit page first: QToolBox signals a change only when the index really changes, so
  // choosing group 1 while it is already open would select nothing.
  form.SelectPage(0);
  form.TransactionItem(13)->setEnabled(false);
  form.Control<QToolBox>("DCOutBar")->setCurrentIndex(1);
  EXPECT_EQ(form.CurrentPage(), 12);

  // A gift page chosen from the menu while a credit page is current.
  form.SelectPage(1);
  // The loop above disabled this item, and trigger() on a disabled action does nothing.
  form.TransactionItem(15)->setEnabled(true);
  form.TransactionItem(15)->trigger();
  EXPECT_EQ(form.CurrentPage(), 15);
  EXPECT_EQ(form.Control<THeaderPanel>("DCOutHeader")->Caption().toStdString(), "Gift Card - Balance");
  EXPECT_EQ(Focused(), "txtGFBalanceAccount");

  // Despite its name the handler serves both groups and looks the caption up in the one that is
  // open. It does not ask the menu item: item 9 is still disabled from above, and the page opens
  // all the same. A caption the open group lacks leaves the page as it is.
  form.DCOBVertListViewCreditButtonClick("Activate");
  EXPECT_EQ(form.CurrentPage(), 9);
  form.DCOBVertListViewCreditButtonClick("[F3] Return");  // not in the active group
  EXPECT_EQ(form.CurrentPage(), 9);
  form.DCOBVertListViewCreditButtonClick("Nothing");
  EXPECT_EQ(form.CurrentPage(), 9);
  form.SelectPage(0);
  form.DCOBVertListViewCreditButtonClick("[F9] Void");
  EXPECT_EQ(form.CurrentPage(), 7);
}

TEST_F(TerminalPagesTest, ValidationBoxOfTheIssuePageOnlyUnderEFSNet) {
  for (const bool efsnet : {true, false}) {
    SCOPED_TRACE(efsnet);
    // Only the gift processor varies; the credit processor stays the same, so the box must follow
    // the second setting.
    Processors("TWL", efsnet ? "CONCORD" : "FENNICK");
    TfrmTerminal form;
    form.SelectPage(10);
    QWidget* box = form.Control("txtGFIssueValidation");
    EXPECT_EQ(box->isVisibleTo(form.TabSheet(10)), efsnet);
    EXPECT_EQ(form.Control("lblGFIssueValidation")->isVisibleTo(form.TabSheet(10)), efsnet);
    QWidget* anchor = efsnet ? box : form.Control("cmbGFIssueClerk");
    EXPECT_EQ(form.ProcessButton()->y(), anchor->y() + 150);
  }
}

TEST_F(TerminalPagesTest, AColourThatIsNoNumberTakesTheDefault) {
  // 255 is 0x0000FF and comes out as QColor(255, 0, 0), so the lowest byte of a configured colour
  // is red, not blue. The text "abc" falls back to (0, 0, 128). Both are read when the form is
  // built; ConfigurePages is not called.
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[DISPLAY]\r\nCCSTARTCOLOR=abc\r\nGFSTARTCOLOR=255\r\n");
  TfrmTerminal form;
  EXPECT_EQ(form.Control<THeaderPanel>("DCOutHeader")->StartColor(), QColor(0, 0, 128));
  EXPECT_EQ(form.Control<THeaderPanel>("hdrMenuGift")->StartColor(), QColor(255, 0, 0));
}

// ---- Keys and swipes --------------------------------------------------------------------

TEST_F(TerminalPagesTest, ASwipeStaysInTheCardBoxAndTheTimerAppliesIt) {
  // A delay no busy machine outlasts between the last key and the checks; the
  // timer is then brought forward to see what it applies.
  Local("CREDITCARDDELAY=60000\r\n");
  TfrmTerminal form;
  QLineEdit* card = PurchaseCardBox(form);
  // The prompt is ordinary text in the box, so code that reads the box has to reckon with it. The
  // first key of the swipe must replace it, or it would end up in front of the track.
  EXPECT_EQ(card->text().toStdString(), "-- SWIPE CREDIT CARD --");
  QTest::keyClicks(card, "%B4111111111111111^DOE/JOHN^2912101?");
  // The Enter and Tab keys belong to the swipe here. If they moved the focus as usual, the second
  // track would be typed into the next box.
  QTest::keyClick(card, Qt::Key_Return);
  QTest::keyClicks(card, ";4111111111111111=29121010000?");
  QTest::keyClick(card, Qt::Key_Tab);
  QTest::keyClick(card, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Focused(), "txtPurchCC");
  // Three control keys were sent but the box holds two bars, so not each of them leaves one.
  EXPECT_EQ(card->text().count('|'), 2);
  ASSERT_TRUE(form.TimerSwipe()->isActive());
  EXPECT_EQ(form.TimerSwipe()->interval(), 60000);
  form.TimerSwipe()->start(0);
  ASSERT_TRUE(WaitFor([&] { return !form.TimerSwipe()->isActive(); }));
  EXPECT_EQ(card->text().toStdString(), "4111111111111111");
  // The track gives the expiration year first, 2912, and the box wants the month first, hence
  // 1229. As the swipe fills that box too, the focus skips it and lands on the ZIP code.
  EXPECT_EQ(Text(form, "txtPurchExp"), "1229");
  EXPECT_EQ(Focused(), "cmbPurchZip");
  // The kept track data tells a swiped card from a keyed one; the test of the hand-typed number
  // expects it to be empty.
  EXPECT_FALSE(form.CardUtil->DefaultTrackData.empty());
}

TEST_F(TerminalPagesTest, ProcessPressedWhileASwipeIsReadWaitsForTheSwipe) {
  Local("CREDITCARDDELAY=60000\r\n");
  TfrmTerminal form;
  QLineEdit* card = PurchaseCardBox(form);
  QTest::keyClicks(card, ";4111111111111111=29121010000?");
  ASSERT_TRUE(form.TimerSwipe()->isActive());
  // Drops prompts raised so far, so the list compared at the end holds only what Process caused.
  // One single text there also shows that the delayed Process ran once, not twice.
  prompt_->ClearShown();
  form.findChild<QAction*>("mnuProcess")->trigger();
  // Nothing is checked while the track is still raw in the box.
  EXPECT_TRUE(prompt_->Texts().empty());
  EXPECT_EQ(card->text().toStdString(), ";4111111111111111=29121010000?");
  form.TimerSwipe()->start(0);
  ASSERT_TRUE(WaitFor([&] { return !prompt_->Texts().empty(); }));
  // The swipe was read first, then the page checked: the card passed, the
  // missing amount is what stops it.
  EXPECT_EQ(card->text().toStdString(), "4111111111111111");
  EXPECT_EQ(Text(form, "txtPurchExp"), "1229");
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Invalid Amount"});
}

TEST_F(TerminalPagesTest, AHandTypedNumberStaysAsTypedAndCountsAsKeyed) {
  // The delay is short because the timer is left to run out by itself. It starts for typed digits
  // as well, finds no track in them, and must then leave both the text and the focus alone.
  Local("CREDITCARDDELAY=20\r\n");
  TfrmTerminal form;
  QLineEdit* card = PurchaseCardBox(form);
  QTest::keyClicks(card, "4111111111111111");
  ASSERT_TRUE(form.TimerSwipe()->isActive());
  ASSERT_TRUE(WaitFor([&] { return !form.TimerSwipe()->isActive(); }));
  EXPECT_EQ(card->text().toStdString(), "4111111111111111");
  EXPECT_TRUE(form.CardUtil->DefaultTrackData.empty());
  EXPECT_EQ(Focused(), "txtPurchCC");
}

TEST_F(TerminalPagesTest, TabInsideASwipeMovesOnInThePreAuthorizationBoxAndEnterMovesLikeTab) {
  TfrmTerminal form;
  Show(form);
  form.SelectPage(5);
  auto* card = form.Control<QLineEdit>("txtPreAuthCCNum");
  card->setFocus();
  QTest::keyClicks(card, ";4111");
  // This box does not hold on to a Tab within a started swipe as the purchase box does: the focus
  // goes to the expiration although the track is unfinished.
  QTest::keyClick(card, Qt::Key_Tab);
  EXPECT_EQ(Focused(), "txtPreAuthExpiration");

  form.SelectPage(0);
  auto* purchase = form.Control<QLineEdit>("txtPurchCC");
  purchase->setFocus();
  QTest::keyClick(purchase, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([] { return Focused() == "txtPurchExp"; })) << Focused();
  // The prompt left behind is removed.
  EXPECT_EQ(purchase->text().toStdString(), "");
  // Sent to whichever box has the focus, which must be the expiration by now. Shift turns the move
  // round, so Enter goes back just as Shift+Tab would.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(WaitFor([] { return Focused() == "txtPurchCC"; })) << Focused();
}

TEST_F(TerminalPagesTest, KeyFiltersAndAmountFormattingOfTheBoxes) {
  TfrmTerminal form;
  Show(form);
  form.SelectPage(0);
  auto* amount = form.Control<QLineEdit>("txtPurchAmt");
  amount->setFocus();
  QTest::keyClicks(amount, "1a2.5");
  EXPECT_EQ(amount->text().toStdString(), "12.5");
  // Leaving the box is what formats the amount, so the focus has to move before 12.5 reads 12.50.
  form.Control("txtPurchExp")->setFocus();
  EXPECT_EQ(amount->text().toStdString(), "12.50");
  QTest::keyClicks(form.Control("txtPurchExp"), "1.2-x9");
  EXPECT_EQ(Text(form, "txtPurchExp"), "129");
  QTest::keyClicks(form.Control("txtPurchAddress"), "1,MAIN");
  EXPECT_EQ(Text(form, "txtPurchAddress"), "1MAIN");

  // setText gets past the filter that applies to typing, so FormatAmount sees three decimals and
  // refuses them. An empty box is no error: the second call adds no prompt and the count stays at
  // 1.
  amount->setText("12.345");
  form.FormatAmount(amount);
  ASSERT_EQ(prompt_->Texts().size(), 1u);
  EXPECT_EQ(prompt_->Texts().front(), "Invalid Amount");
  amount->clear();
  form.FormatAmount(amount);
  EXPECT_EQ(prompt_->Texts().size(), 1u);
}

// Every amount box of every page takes the largest amount a request may
// carry and its sign, and no card number typed or swiped into it.
TEST_F(TerminalPagesTest, EveryAmountBoxTakesAnAmountAndNoCardNumber) {
  TfrmTerminal form;
  Show(form);
  int boxes = 0;
  int typed = 0;
  for (const TTransactionPage& page : TransactionPages()) {
    for (const TPageBox& box : page.boxes) {
      // Amount boxes are found by their exit handler: those that have one other than Common and
      // are not read-only. A new amount box in the page table is thereby tested without a change
      // here.
      if (box.exit == TExitHandler::Common || box.readOnly) continue;
      SCOPED_TRACE(box.name);
      ++boxes;
      auto* amount = form.Control<QLineEdit>(box.name.c_str());
      ASSERT_NE(amount, nullptr);
      // What a box takes while it is empty, as its validator decides it...
      const QValidator* validator = amount->validator();
      ASSERT_NE(validator, nullptr);
      // Asks the validator directly, which also works for disabled boxes. The box is emptied first
      // because the verdict may depend on what it holds, and the text goes in as a copy because
      // validate() may alter it. Only Acceptable counts; Intermediate, an input that could still
      // become valid, does not.
      const auto takes = [&](const char* text) {
        QString input(text);
        int position = 0;
        amount->clear();
        return validator->validate(input, position) == QValidator::Acceptable;
      };
      for (const char* valid : {"999999.99", "-999999.99", "1", "0.01"}) EXPECT_TRUE(takes(valid)) << valid;
      for (const char* card : {"4111111111111111", "6035710000001234567"}) EXPECT_FALSE(takes(card)) << card;
      // ... and as a clerk types or swipes into it (boxes of the pages the
      // settings turn off cannot be typed into at all).
      if (!amount->isEnabled()) continue;
      ++typed;
      for (const char* valid : {"999999.99", "-999999.99", "1", "0.01"}) {
        amount->clear();
        QTest::keyClicks(amount, valid);
        EXPECT_EQ(amount->text().toStdString(), valid);
      }
      for (const char* card : {"4111111111111111", ";4111111111111111=29121010000?", "6035710000001234567"}) {
        amount->clear();
        QTest::keyClicks(amount, card);
        // Characters arrive one by one, so the first digits of a card number may well be accepted.
        // The limit is the length of the longest valid amount, "-999999.99", which has 10
        // characters and is too short for either card number.
        EXPECT_LE(amount->text().size(), 10) << amount->text().toStdString();
      }
    }
  }
  // Lower bounds, so that new boxes do not break the test while a filter that suddenly matches
  // nothing does.
  EXPECT_GE(typed, 10);
  EXPECT_GE(boxes, 19);
  // The sale page with a card number typed into its amount box, to look at.
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
    form.SelectPage(0);
    auto* amount = form.Control<QLineEdit>("txtPurchAmt");
    amount->clear();
    amount->setFocus();
    QTest::keyClicks(amount, "4111111111111111");
    form.grab().save(QString("%1/amount-box.png").arg(folder));
  }
}

TEST_F(TerminalPagesTest, ZipCompletionAndBackspaceAtTheStart) {
  TfrmTerminal form;
  form.ZipList = {"55101", "55102"};
  form.FillZipBoxes();
  Show(form);
  form.SelectPage(0);
  auto* zip = form.Control<QComboBox>("cmbPurchZip");
  zip->setFocus();
  QTest::keyClicks(zip, "55");
  EXPECT_EQ(zip->currentText().toStdString(), "55101");
  // The completed part stays selected, so the next digit typed replaces it: "55" gives 55101 with
  // "101" marked.
  EXPECT_EQ(zip->lineEdit()->selectedText().toStdString(), "101");
  // Placing the cursor removes the selection. Backspace at position 0 would do nothing in a plain
  // line edit; here it empties the whole box.
  zip->lineEdit()->setCursorPosition(0);
  QTest::keyClick(zip, Qt::Key_Backspace);
  EXPECT_EQ(zip->currentText().toStdString(), "");
}

// ---- Clear and the Receipt button --------------------------------------------------------

TEST_F(TerminalPagesTest, ClearEmptiesThePagesButKeepsThreeBoxes) {
  TfrmTerminal form;
  Show(form);
  form.SelectPage(0);
  // The check type, the electronic check's state and the gift type are the three boxes that
  // survive Clear. The boxes filled after them must not, except that the clerk's name moves on
  // into ClerkList.
  form.Control<QComboBox>("cmbCheckType")->setCurrentIndex(1);
  form.Control<QComboBox>("cmbECheckState")->setEditText("MN");
  form.Control<QComboBox>("cmbGFMultiType")->setCurrentText("Range");
  form.Control<QLineEdit>("txtGFMultiCountCnt")->setText("5");
  form.Control<QLineEdit>("txtPurchAmt")->setText("5.00");
  form.Control<QComboBox>("cmbPurchClerk")->setEditText("ANN");
  auto* grid = form.Control<QTableWidget>("gridGFMultiList");
  grid->setRowCount(3);
  grid->setItem(0, 0, new QTableWidgetItem("123"));
  // Gives the card utility a track to forget: data left over from one card must not go along with
  // the next sale.
  form.CardUtil->ParseSwipe(";4111111111111111=29121010000?");
  form.Control("txtPurchCC")->setFocus();

  // mnuClearClick looks at the widget it is given, and a disabled one makes the call do nothing.
  // Called without a widget it clears and leaves the focus where it was.
  form.Control("btnClear")->setEnabled(false);
  form.mnuClearClick(form.Control("btnClear"));
  EXPECT_EQ(Text(form, "txtPurchAmt"), "5.00");

  form.Control("btnClear")->setEnabled(true);
  form.mnuClearClick();
  EXPECT_EQ(Focused(), "txtPurchCC");
  EXPECT_EQ(Text(form, "txtPurchAmt"), "");
  EXPECT_EQ(Text(form, "txtGFMultiCountCnt"), "");
  EXPECT_EQ(Text(form, "cmbCheckType"), "Business");
  EXPECT_EQ(Text(form, "cmbECheckState"), "MN");
  EXPECT_EQ(Text(form, "cmbGFMultiType"), "Range");
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0), nullptr);
  EXPECT_TRUE(form.CardUtil->Track2Data.empty());
  EXPECT_EQ(form.ClerkList, std::vector<std::string>{"ANN"});

  // The same clearing through the button also puts the focus into the amount box, ready for the
  // next sale.
  form.Control<QToolButton>("btnClear")->click();
  EXPECT_EQ(Focused(), "txtPurchAmt");
}

TEST_F(TerminalPagesTest, TheReceiptButtonFollowsTheLastReceipt) {
  TfrmTerminal form;
  struct Case {
    bool gift, check;
    const char* card;
    const char* account;
    bool enabled;
  };
  const Case cases[] = {{false, false, "4111", "", true},  {false, false, "", "", false},
                        {true, false, "", "6001", true},   {true, false, "4111", "", false},
                        {false, true, "4111", "", false}};
  // A gift receipt needs its gift account, a credit one its card number, and a check receipt
  // leaves the button off even with a card number. ClearReceiptData comes first so that no field
  // carries over from the case before.
  for (const Case& c : cases) {
    form.ClearReceiptData();
    form.Receipt.IsGift = c.gift;
    form.Receipt.IsCheck = c.check;
    form.Receipt.CardNumber = c.card;
    form.Receipt.GiftAccount = c.account;
    form.UpdateReceiptButtons();
    EXPECT_EQ(form.Control("btnReceipt")->isEnabled(), c.enabled);
    EXPECT_EQ(form.Item("mnuPrintReceipt")->isEnabled(), c.enabled);
  }
  form.ClearReceiptData();
  EXPECT_TRUE(form.Receipt.CardNumber.empty());
}

// ---- Search buttons and the server item --------------------------------------------------

class TFakePicker : public TTerminalEntryPoints {
 public:
  // False plays the clerk who cancels: the call is still recorded, but the pick is left untouched.
  bool picks = true;
  std::string merchantId = "0001";
  std::string pickedRow;
  std::string receipt = "1001";
  std::string cardNumber = "4111111111111111";
  std::string kind;
  TTransactionPick presets;
  bool SelectTransactionItem(const std::string& k, TTransactionPick& pick) override {
    kind = k;
    // Copied before the pick is overwritten, as the page hands over its own boxes' contents in the
    // same object.
    presets = pick;
    if (!picks) return false;
    // Filled by position, so the order must match the fields of TTransactionPick. Reordering them
    // there would shift these strings into the wrong boxes without a compile error.
    pick = {"0007", "25.00", merchantId, "AP1234", "1229", cardNumber, pickedRow, receipt};
    return true;
  }
};

TEST_F(TerminalPagesTest, SearchButtonsFillTheirBoxesFromThePickAndACancelChangesNothing) {
  auto picker = std::make_shared<TFakePicker>();
  // The entry points are shared by the whole process, so the previous ones are put back at the
  // end. The inner block destroys the form before that, so it lives with the fake throughout.
  const auto previous = SetTerminalEntryPoints(picker);
  {
    TfrmTerminal form;
    Show(form);
    form.SelectPage(7);
    form.btnItemBrowseClick();
    EXPECT_EQ(picker->kind, "V");
    EXPECT_EQ(Text(form, "txtVoidItem"), "0007");
    EXPECT_EQ(Text(form, "txtVoidAmt"), "25.00");
    // The card is shown as the picker shows it; the void's request takes the whole number.
    EXPECT_EQ(Text(form, "txtVoidCC"), "411111XXXXXX1111");
    EXPECT_EQ(TWindowPage(form).Text("txtVoidCC"), "4111111111111111");
    EXPECT_EQ(Text(form, "txtVoidExp"), "1229");
    EXPECT_EQ(Text(form, "txtVoidMerchantID"), "0001");
    EXPECT_EQ(Focused(), "btnProcess");

    form.SelectPage(4);
    // What already stands in the boxes is passed on as the search's presets. The cancelled search
    // then has to leave the empty amount empty.
    form.Control<QLineEdit>("txtForceAuth")->setText("AP");
    form.Control<QLineEdit>("txtForceCC")->setText("4111");
    picker->picks = false;
    form.btnForceSearchClick();
    EXPECT_EQ(picker->kind, "F");
    EXPECT_EQ(picker->presets.approvalCode, "AP");
    EXPECT_EQ(picker->presets.cardNumber, "4111");
    EXPECT_EQ(Text(form, "txtForceAmt"), "");
    picker->picks = true;
    form.btnForceSearchClick();
    EXPECT_EQ(Text(form, "txtForceAmt"), "25.00");
    EXPECT_EQ(Text(form, "txtForceAuth"), "AP1234");
    EXPECT_EQ(Text(form, "txtForceExp"), "1229");
    // The completion carries the pre-authorisation's receipt number.
    EXPECT_EQ(Text(form, "txtForceRcpt"), "1001");
    EXPECT_EQ(Focused(), "txtForceAmt");
    EXPECT_EQ(Text(form, "txtForcePickedRow"), "");
    // A row without one leaves the receipt the clerk typed.
    form.Control<QLineEdit>("txtForceRcpt")->setText("2002");
    // An empty receipt in the pick means "none given" and must not wipe out what the clerk typed,
    // unlike the picked row's name, which an empty pick does clear below.
    picker->receipt.clear();
    form.btnForceSearchClick();
    EXPECT_EQ(Text(form, "txtForceRcpt"), "2002");

    // A call of unknown outcome: its name stays with the page, unseen, until
    // the next pick or the page is cleared.
    picker->pickedRow = "06/15/26 09:00:00";
    form.btnForceSearchClick();
    EXPECT_EQ(Text(form, "txtForcePickedRow"), "06/15/26 09:00:00");
    EXPECT_FALSE(form.Control("txtForcePickedRow")->isVisible());
    form.mnuClearClick();
    EXPECT_EQ(Text(form, "txtForcePickedRow"), "");
    form.SelectPage(7);
    form.btnItemBrowseClick();
    EXPECT_EQ(Text(form, "txtVoidPickedRow"), "06/15/26 09:00:00");
    picker->pickedRow.clear();
    form.btnItemBrowseClick();
    EXPECT_EQ(Text(form, "txtVoidPickedRow"), "");
  }
  SetTerminalEntryPoints(previous);
}

// A card number a picked row puts into the Force page is never shown whole:
// the box shows it masked, the completion's request takes the whole number.
// What comes into the box afterwards, typed, cleared or another pick, is what
// the request takes; the kept number is gone with it.
TEST_F(TerminalPagesTest, APickedCardIsShownMaskedAndOnlyTheRequestTakesItWhole) {
  auto picker = std::make_shared<TFakePicker>();
  const auto previous = SetTerminalEntryPoints(picker);
  struct Case {
    const char* name;
    std::function<void(TfrmTerminal&)> after;  // what happens to the page after the pick
    const char* shown;                         // the box's text then
    const char* taken;                         // the request's card then
  };
  const Case cases[] = {
      {"picked", [](TfrmTerminal&) {}, "411111XXXXXX1111", "4111111111111111"},
      {"typed over",
       [](TfrmTerminal& form) {
         auto* box = form.Control<QLineEdit>("txtForceCC");
         box->setFocus();
         box->selectAll();
         QTest::keyClicks(box, "5454545454545454");
       },
       "5454545454545454", "5454545454545454"},
      {"one digit typed away",
       [](TfrmTerminal& form) {
         // Even a small edit of the mask drops the kept number. The request then takes the visible
         // "411111XXXXXX111", not the full number minus a digit.
         auto* box = form.Control<QLineEdit>("txtForceCC");
         box->setFocus();
         box->end(false);
         QTest::keyClick(box, Qt::Key_Backspace);
       },
       "411111XXXXXX111", "411111XXXXXX111"},
      {"cleared, then the mask put back",
       [](TfrmTerminal& form) {
         // Puts back the very same mask after clearing. The whole number must not return, so it
         // may not be found again by comparing the box's text with the mask.
         form.mnuClearClick();
         form.Control<QLineEdit>("txtForceCC")->setText("411111XXXXXX1111");
       },
       "411111XXXXXX1111", "411111XXXXXX1111"},
      {"another row picked",
       [&](TfrmTerminal& form) {
         picker->cardNumber = "5454545454545454";
         form.btnForceSearchClick();
       },
       "545454XXXXXX5454", "5454545454545454"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case changes the picker's card, which the cases share, so each one starts again
    // from the same number.
    picker->cardNumber = "4111111111111111";
    TfrmTerminal form;
    Show(form);
    form.SelectPage(4);
    form.btnForceSearchClick();
    c.after(form);
    EXPECT_EQ(Text(form, "txtForceCC"), c.shown);
    EXPECT_EQ(TWindowPage(form).Text("txtForceCC"), c.taken);
    // No box of the window shows a whole number it was not typed.
    if (std::string(c.taken) != c.shown) {
      for (const QLineEdit* box : form.findChildren<QLineEdit*>()) {
        EXPECT_NE(box->text().toStdString(), c.taken) << box->objectName().toStdString();
      }
    }
    // A search asks the picker with the card the request would take.
    form.btnForceSearchClick();
    EXPECT_EQ(picker->presets.cardNumber, c.taken);
  }
  SetTerminalEntryPoints(previous);
}

TEST_F(TerminalPagesTest, ABoxKeepsTheWholeTextTheProgramPutsInAndLimitsOnlyWhatIsTyped) {
  auto picker = std::make_shared<TFakePicker>();
  picker->merchantId = "000000000001";
  const auto previous = SetTerminalEntryPoints(picker);
  {
    TfrmTerminal form;
    Show(form);
    form.SelectPage(7);
    form.btnItemBrowseClick();
    EXPECT_EQ(Text(form, "txtVoidMerchantID"), "000000000001");

    // A receipt of 25 characters and one longer, as the command line or a
    // stored row may give it: whole. Typing stops at the box's 25.
    form.SelectPage(0);
    auto* receipt = form.Control<QLineEdit>("txtPurchRcpt");
    // 28 characters, three over the limit for typing. Backspace leaves 27, which is still too
    // long, so the X is refused, but the surplus is not cut off either. After clearing, 30 typed
    // letters stop at 25 and come out in capitals.
    const std::string longest = "R234567890123456789012345678";
    receipt->setText(QString::fromStdString(longest));
    EXPECT_EQ(Text(form, "txtPurchRcpt"), longest);
    receipt->setFocus();
    receipt->end(false);
    QTest::keyClick(receipt, Qt::Key_Backspace);
    EXPECT_EQ(Text(form, "txtPurchRcpt"), longest.substr(0, longest.size() - 1));
    QTest::keyClicks(receipt, "X");
    EXPECT_EQ(Text(form, "txtPurchRcpt"), longest.substr(0, longest.size() - 1));
    receipt->clear();
    QTest::keyClicks(receipt, QString::fromStdString(std::string(30, 'a')));
    EXPECT_EQ(Text(form, "txtPurchRcpt"), std::string(25, 'A'));
  }
  SetTerminalEntryPoints(previous);
}

// ProgramPath finds the programs beside the running one: a copy of this test
// program beside a stub server runs the server item (the child test below).
constexpr const char* kServerItemChild = "QUORLEN_SERVER_ITEM_RECORD";

TEST_F(TerminalPagesTest, ServerItemChild) {
  // In a normal run the variable is not set and the test is skipped. Its own process, started by
  // the next test, is the only place where a stub server lies beside the program.
  if (std::getenv(kServerItemChild) == nullptr) GTEST_SKIP() << "run by TheServerItemStartsTheServerProgramWithS";
  TfrmTerminal form;
  form.ConfigurePages();
  ASSERT_TRUE(form.Item("mnuQuorlenServer")->isVisible());
  form.Item("mnuQuorlenServer")->trigger();
  // Waits for the record instead of ending right after the click, so a server that never starts
  // fails in the child itself.
  ASSERT_TRUE(WaitFor([] { return std::filesystem::exists(std::getenv(kServerItemChild)); }));
}

TEST_F(TerminalPagesTest, TheServerItemStartsTheServerProgramWithS) {
  // Keeps the child from copying and starting itself again should it ever run without the filter.
  if (std::getenv(kServerItemChild) != nullptr) GTEST_SKIP();
  const std::string folder = root_.File("bin");
  ASSERT_TRUE(ForceDirectories(folder));
  const std::string copy = folder + "/terminal_pages_test";
  // /proc/self/exe is a link to the running program; copy_file follows it and makes a real file,
  // so the copy's own folder is the one searched for the server.
  std::filesystem::copy_file("/proc/self/exe", copy);
  const std::string record = root_.File("server-started.txt");
  // The stub writes its path and each argument on a line of its own. It fills a .tmp file and then
  // renames it, so the child, which only waits for the record to exist, cannot find it half
  // written.
  root_.Write("bin/QorlnSrv", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record + ".tmp' && mv '" + record +
                                  ".tmp' '" + record + "'\n");
  // The shell script has to be executable before the server item can start it as a program.
  ASSERT_EQ(::chmod((folder + "/QorlnSrv").c_str(), 0755), 0);
  ::setenv(kServerItemChild, record.c_str(), 1);
  const TCapturedRun run = RunCaptured({copy, "--gtest_filter=TerminalPagesTest.ServerItemChild"}, "",
                                       std::chrono::seconds(60), false);
  ::unsetenv(kServerItemChild);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // An exact comparison: the program is started by its full path, with /S as its only argument.
  EXPECT_EQ(root_.Read("server-started.txt"), folder + "/QorlnSrv\n/S\n");
}

}  // namespace
}  // namespace quorlen
