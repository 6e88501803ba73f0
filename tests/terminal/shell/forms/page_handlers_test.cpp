// The handlers of single pages of the main window, offscreen: the account
// list of the gift multiple issue, the "Search..." buttons of the gift Void
// and Adjustment pages with fake pickers, the gift adjustment's signed
// amount, the electronic-check page's boxes and scan at the simulated check
// imager, and "Check for update..." starting a stub update checker.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/base/qv_constants.h"
#include "common/system/system_helpers.h"
#include "common/users/security.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "terminal/devices/forms/FMICRScan.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/gift_multi_list.h"
#include "terminal/shell/page_handler_rules.h"
#include "terminal/shell/terminal_entry_points.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/terminal/shell/forms/terminal_window_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

// Drives the terminal window offscreen by clicks, key presses and direct handler calls, then reads
// back the boxes, the focus and the messages. PageHandlersTest prepares settings, a simulated pad
// and a check imager; Open then builds the window on one page, and prompt_ answers and records the
// message boxes. Answers have to be queued before the press that asks the question, because the
// box is answered while the handler runs. The recorded boxes add up until they are cleared, so
// helpers that count them clear them afterwards. The update test runs a copy of this program as a
// child process.
constexpr int kGiftAdjustmentPage = 13;
constexpr int kGiftVoidPage = 14;
constexpr int kAdjustmentPage = 6;
constexpr int kForcePage = 4;
constexpr int kVoidPage = 7;
constexpr int kCheckPage = 8;
constexpr int kMultipleIssuePage = 18;

// Goes by the focus of the whole application, so the result is empty while no widget has it.
// Checks made just after a dialog use WindowFocus instead.
std::string Focused() {
  return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
}

// Polls for up to 6000 rounds of 10 ms, about a minute, and qWait keeps Qt's events running
// meanwhile. The condition is asked once more at the end, so it must bear being called again after
// it has come true.
template <class Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 6000 && !done(); ++i) QTest::qWait(10);
  return done();
}

// Does nothing unless QUORLEN_SCREENSHOTS names a folder. The result of the save is ignored, so a
// picture that could not be written does not fail a test.
void Screenshot(QWidget& window, const char* name) {
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) window.grab().save(QString("%1/%2.png").arg(folder, name));
}

class PageHandlersTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    // The application object comes first, since Qt allows no widget without one.
    testing::QtTestApp();
    SettingsTest::SetUp();
    // A server "runs", so no test starts one.
    ASSERT_TRUE(serverLock_.Acquire());
    WriteInstalled("Quorlen.ini",
                   "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n[GENERAL]\r\nUSECHECKVERIFICATION=1\r\nCHECKVERIFICATIONTYPE=10\r\n");
    // User security off: no log-in box, every right.
    TSecurity manager;
    // The switch is set before SecurityString is called, as that string is what the settings file
    // carries to the window.
    manager.EnableAllUserSecurity = false;
    root_.Write("TWL/DezOri.INI", "[SECURITY]\r\nUSER1=" + manager.SecurityString() + "\r\n");
    pad_ = std::make_unique<testing::SimulatedPad>(root_, "flags=6 7\n");
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File("imager.script").c_str(), 1);
    ::setenv("QUORLEN_CHECK_IMAGER_LOG", root_.File("imager.log").c_str(), 1);
    // CheckImagerOpened hands out a flag that outlives the window, so it is put back here;
    // otherwise a scan in one test would change the start of the next.
    CheckImagerOpened() = false;
  }
  void TearDown() override {
    // The window goes first, while the pad, the imager's variables and the settings it was opened
    // with still exist.
    form_.reset();
    pad_.reset();
    ::unsetenv("QUORLEN_CHECK_IMAGER_SCRIPT");
    ::unsetenv("QUORLEN_CHECK_IMAGER_LOG");
    SettingsTest::TearDown();
  }

  // The page is selected again after ConfigurePages, so a test starts on it whatever the
  // configuring left in front. Boxes shown while opening are dropped, so that later counts cover
  // the test's own actions.
  void Open(int page) {
    form_ = testing::OpenTerminal(page);
    form_->ConfigurePages();
    form_->SelectPage(page);
    prompt_->ClearShown();
  }
  QLineEdit* Edit(const char* name) const { return form_->Control<QLineEdit>(name); }
  // The box that has the window's focus, also while the window waits to be
  // active again after a dialog.
  std::string WindowFocus() const {
    return form_->focusWidget() ? form_->focusWidget()->objectName().toStdString() : "";
  }
  // Tries the name as a line edit first and then as a combo box, so it must belong to one of the
  // two.
  std::string Text(const char* name) const {
    if (auto* edit = Edit(name)) return edit->text().toStdString();
    return form_->Control<QComboBox>(name)->currentText().toStdString();
  }
  void Set(const std::vector<std::pair<std::string, std::string>>& texts) { testing::SetBoxes(*form_, texts); }
  // The check imager's script: a new file each time, as the simulated imager
  // reads each script once.
  void Imager(const std::string& script) {
    // The counter makes the names differ within a test: the first call writes imager1.script, the
    // second imager2.script. The variable is then pointed at the new file, which must happen
    // before the scan starts.
    const std::string name = "imager" + std::to_string(++scripts_) + ".script";
    root_.Write(name, script);
    ::setenv("QUORLEN_CHECK_IMAGER_SCRIPT", root_.File(name).c_str(), 1);
  }
  // The validation messages shown since the last call.
  std::vector<std::string> Messages() {
    // Besides collecting the texts, this checks that every box recorded so far is a validation
    // warning. A question left over from an earlier step would fail here, so it must be cleared
    // before the call.
    std::vector<std::string> texts;
    for (const TPromptRequest& box : prompt_->Shown()) {
      EXPECT_EQ(box.caption, "Validation Error");
      EXPECT_EQ(box.icon, TPromptIcon::Warning);
      texts.push_back(box.text);
    }
    prompt_->ClearShown();
    return texts;
  }

  int scripts_ = 0;
  testing::PromptScript prompt_;
  // Held as long as the fixture object lives. GoogleTest makes a new fixture for each test, so the
  // lock is released and taken again between tests.
  TNamedLock serverLock_{kServerLockName};
  std::unique_ptr<testing::SimulatedPad> pad_;
  std::unique_ptr<TfrmTerminal> form_;
};

// ---- Multiple Issue ------------------------------------------------------------------

class MultipleIssueListTest : public PageHandlersTest {
 protected:
  void SetUp() override {
    PageHandlersTest::SetUp();
    Open(kMultipleIssuePage);
    form_->Control<QComboBox>("cmbGFMultiType")->setCurrentText("List");
  }
  QTableWidget* Grid() const { return form_->Control<QTableWidget>("gridGFMultiList"); }
  // Fills both boxes and presses the real button, so the page's own checks decide. A refused
  // account adds no row, and the caller finds the reason through Messages.
  void Add(const std::string& account, const std::string& amount = "25.00") {
    Set({{"txtGFMultiAddAccount", account}, {"txtGFMultiAddAmount", amount}});
    QTest::mouseClick(form_->Control<QPushButton>("btnGFMultiListAdd"), Qt::LeftButton);
  }
  // Rows count from 0. No other box may be waiting in the record, as exactly one is expected here.
  // The question is cleared at the end because Messages would take it for a wrong validation box.
  void Delete(int row) {
    Grid()->selectRow(row);
    prompt_->QueueAnswer(TPromptAnswer::Yes);
    QTest::mouseClick(form_->Control<QPushButton>("btnGFMultiListDelete"), Qt::LeftButton);
    const auto shown = prompt_->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kGiftListDeleteQuestion);
    EXPECT_EQ(shown[0].caption, "Quorlen");
    EXPECT_EQ(shown[0].icon, TPromptIcon::Question);
    EXPECT_EQ(shown[0].buttons, TPromptButtons::YesNo);
    prompt_->ClearShown();
  }
  // Each row as "account|amount".
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < Grid()->rowCount(); ++row) {
      const auto cell = [&](int column) {
        // A cell without an item reads as empty text, so a blank row gives "|" whether its cells
        // are missing or just empty.
        const QTableWidgetItem* item = Grid()->item(row, column);
        return item ? item->text().toStdString() : std::string();
      };
      rows.push_back(cell(0) + "|" + cell(1));
    }
    return rows;
  }
};

TEST_F(MultipleIssueListTest, FourAccountsFitAFifthIsRefusedAndADeletedOneMakesRoom) {
  for (const char* account : {"6035710001", "6035710002", "6035710003", "6035710004"}) {
    Add(account);
    // Emptied and focused, the box shows its swipe prompt.
    EXPECT_EQ(Text("txtGFMultiAddAccount"), PromptSwipeGift);
    EXPECT_EQ(Focused(), "txtGFMultiAddAccount");
    // The row just added becomes the current one, for instance row 2 after the third account.
    EXPECT_EQ(Grid()->currentRow(), Grid()->rowCount() - 1);
  }
  EXPECT_TRUE(Messages().empty());
  Screenshot(*form_, "h5-multi-issue-list");
  // The list holds four, so this one is refused: the focus goes to the amount box and the row
  // count stays at 4.
  Add("6035710005");
  EXPECT_EQ(Messages(), std::vector<std::string>{kGiftListFull});
  EXPECT_EQ(Focused(), "txtGFMultiAddAmount");
  EXPECT_EQ(Rows().size(), 4u);

  // Row 1 is the second account, 6035710002; the rows below it move up and keep their order.
  Delete(1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"6035710001|25.00", "6035710003|25.00", "6035710004|25.00"}));
  // There is room again, so the account refused before now fits. Its amount stands in the row as
  // typed, "7" and not "7.00".
  Add("6035710005", "7");
  EXPECT_EQ(Rows().back(), "6035710005|7");
  EXPECT_TRUE(Messages().empty());
  // Each column is as wide as its widest cell at least.
  const QFontMetrics metrics(Grid()->font());
  EXPECT_GE(Grid()->columnWidth(0), metrics.horizontalAdvance("6035710005"));
}

TEST_F(MultipleIssueListTest, DuplicatesAreComparedExactlyAndRefusalsChangeNothing) {
  Add("6035710001");
  Add("6035710001");
  EXPECT_EQ(Messages(), std::vector<std::string>{kGiftListDuplicate});
  EXPECT_EQ(Focused(), "txtGFMultiAddAccount");
  // The leading space makes this a different text from the first row's account, so it is accepted
  // and kept with its space.
  Add(" 6035710001");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"6035710001|25.00", " 6035710001|25.00"}));

  // The account is valid and new, so the refusal can come from the negative amount alone. The
  // account stays in its box, and the focus goes to the amount to be corrected.
  Add("6035710002", "-3.00");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Amount"});
  EXPECT_EQ(Focused(), "txtGFMultiAddAmount");
  EXPECT_EQ(Text("txtGFMultiAddAccount"), "6035710002");
  // An empty box: the pad cannot read cards, so it stays empty.
  Add("", "5.00");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Gift Card Account"});
  EXPECT_EQ(Focused(), "txtGFMultiAddAccount");
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(MultipleIssueListTest, DeletingTheOnlyAccountLeavesOneEmptyRowAndNoKeepsIt) {
  Add("6035710001");
  Grid()->selectRow(0);
  prompt_->QueueAnswer(TPromptAnswer::No);
  QTest::mouseClick(form_->Control<QPushButton>("btnGFMultiListDelete"), Qt::LeftButton);
  EXPECT_EQ(Rows(), std::vector<std::string>{"6035710001|25.00"});
  // The question answered with No is still recorded; without this, Delete would count two boxes
  // and fail.
  prompt_->ClearShown();
  Delete(0);
  // The grid keeps one row with blank cells instead of dropping to no rows.
  EXPECT_EQ(Rows(), std::vector<std::string>{"|"});
  // The empty row takes the next account.
  Add("6035710009");
  // The account replaces the blank row; had it been added below, the result would be "|" followed
  // by the account.
  EXPECT_EQ(Rows(), std::vector<std::string>{"6035710009|25.00"});
}

TEST_F(MultipleIssueListTest, TheChosenKindShowsItsBoxAtItsPlaceAndFocusesItsFirstField) {
  // The set-up has already chosen List, so starting with Count and ending with List makes each
  // step a real change of the combo box.
  const std::tuple<const char*, const char*, const char*> kinds[] = {
      {"Count", "pnlGFMultiCount", "txtGFMultiCountAmount"},
      {"Range", "pnlGFMultiRange", "txtGFMultiRangeAmount"},
      {"List", "pnlGFMultiList", "txtGFMultiAddAccount"}};
  for (const auto& [kind, panel, first] : kinds) {
    SCOPED_TRACE(kind);
    form_->Control<QComboBox>("cmbGFMultiType")->setCurrentText(kind);
    for (const char* box : {"pnlGFMultiCount", "pnlGFMultiRange", "pnlGFMultiList"}) {
      // All three panels are checked for every kind, so a panel left open from the step before is
      // found. The comparison is made on strings because comparing two char pointers would compare
      // addresses.
      EXPECT_EQ(form_->Control(box)->isVisible(), std::string(box) == panel) << box;
    }
    // The three panels share one place on the page, whatever their position in the form's design.
    EXPECT_EQ(form_->Control(panel)->pos(), QPoint(kGiftMultiPanelLeft, kGiftMultiPanelTop));
    EXPECT_EQ(Focused(), first);
  }
}

// ---- Look-up buttons -------------------------------------------------------------------

class TFakePicker : public TTerminalEntryPoints {
 public:
  bool picks = true;
  std::string kind;
  TTransactionPick presets;
  TGiftTransactionPick giftPick;
  // The values go by position: item 0007, amount 25.00, merchant 0001, approval AP1234, expiry
  // 1229, then the card number. The seventh, empty here, ends up in txtVoidPickedRow on the void
  // page.
  TTransactionPick chosen{"0007", "25.00", "0001", "AP1234", "1229", "4111111111111111", "", ""};
  bool SelectTransactionItem(const std::string& k, TTransactionPick& pick) override {
    // The kind and the incoming pick are kept before the cancel is decided, so a test can read
    // what the page asked for in either case.
    kind = k;
    presets = pick;
    if (!picks) return false;
    pick = chosen;
    return true;
  }
  bool SelectGiftTransactionItem(TGiftTransactionPick& pick) override {
    if (!picks) return false;
    pick = giftPick;
    return true;
  }
};

TEST_F(PageHandlersTest, SearchButtonsFillThePagesFromThePickAndACancelChangesNothing) {
  auto picker = std::make_shared<TFakePicker>();
  // The entry points are shared by the whole program, so the earlier ones are kept and put back at
  // the end of the test.
  const auto previous = SetTerminalEntryPoints(picker);
  Open(kGiftVoidPage);
  // The last two values are the batch reference number and then the batch. Both are empty here,
  // which is what brings up the "N/A" texts below.
  picker->giftPick = {"0012", "15.00", "6035710001234", "", ""};
  QTest::mouseClick(form_->Control<QPushButton>("btnGFVoidSearch"), Qt::LeftButton);
  EXPECT_EQ(Text("txtGFVoidItemNo"), "0012");
  // "n/a", in the capitals of the page's boxes.
  EXPECT_EQ(Text("txtGFVoidBatch"), "N/A");
  EXPECT_EQ(Text("txtGFVoidBatchRefNo"), "N/A");
  EXPECT_EQ(Text("txtGFVoidAmount"), "15.00");
  EXPECT_EQ(Text("txtGFVoidAccount"), "6035710001234");
  picker->giftPick = {"0013", "16.00", "6035710001235", "778899", "0004"};
  // The click above has shown that the button is connected; from here the handler is called
  // directly.
  form_->btnGFVoidSearchClick();
  EXPECT_EQ(Text("txtGFVoidBatch"), "0004");
  EXPECT_EQ(Text("txtGFVoidBatchRefNo"), "778899");
  // A cancel must leave the second pick, item 0013, in the boxes, neither clearing them nor going
  // back to 0012.
  picker->picks = false;
  form_->btnGFVoidSearchClick();
  EXPECT_EQ(Text("txtGFVoidItemNo"), "0013");
  EXPECT_EQ(Text("txtGFVoidAccount"), "6035710001235");

  picker->picks = true;
  form_->SelectPage(kAdjustmentPage);
  Set({{"cmbAdjustClerk", "CLERK1"}});
  QTest::mouseClick(form_->Control<QPushButton>("btnAdjustmentSearch"), Qt::LeftButton);
  EXPECT_EQ(picker->kind, "A");
  EXPECT_EQ(picker->presets.cardNumber, "");
  EXPECT_EQ(picker->presets.approvalCode, "");
  EXPECT_EQ(Text("txtAdjustItemNo"), "0007");
  EXPECT_EQ(Text("txtAdjustAmt"), "25.00");
  EXPECT_EQ(Text("txtAdjustCC"), "4111111111111111");
  EXPECT_EQ(Text("txtAdjustExp"), "1229");
  EXPECT_EQ(Focused(), "txtAdjustAmt");
  picker->picks = false;
  // The focus is moved away first. It already stood on the amount box, so without this the last
  // check could not tell whether the cancelled search sets it.
  form_->Control("cmbAdjustClerk")->setFocus();
  form_->btnAdjustmentSearchClick();
  EXPECT_EQ(Text("txtAdjustItemNo"), "0007");
  EXPECT_EQ(Text("txtAdjustCC"), "4111111111111111");
  EXPECT_EQ(Focused(), "txtAdjustAmt");
  SetTerminalEntryPoints(previous);
}

// A call of unknown outcome comes from the picker without an item or
// approval number: the void page opens its item box for the one the
// processor's statement gives, the force page goes to its approval box, and
// Clear closes the item box again.
TEST_F(PageHandlersTest, ACallOfUnknownOutcomeOpensTheBoxOfTheStatementsNumber) {
  auto picker = std::make_shared<TFakePicker>();
  const auto previous = SetTerminalEntryPoints(picker);
  Open(kVoidPage);
  auto* item = Edit("txtVoidItem");
  // The box must start closed, or finding it open further down would prove nothing.
  ASSERT_TRUE(item->isReadOnly());
  QTest::mouseClick(form_->Control<QPushButton>("btnItemBrowse"), Qt::LeftButton);
  EXPECT_EQ(picker->kind, "V");
  EXPECT_EQ(Text("txtVoidItem"), "0007");
  EXPECT_TRUE(item->isReadOnly());
  // With the item number known nothing is left to type, so the focus goes straight to the process
  // button.
  EXPECT_EQ(WindowFocus(), "btnProcess");

  // The item and the approval number are empty, while the seventh value names the picked row by
  // its date and time.
  picker->chosen = {"", "15.75", "0001", "", "1229", "4111111111111111", "06/15/26 09:00:00", ""};
  form_->btnItemBrowseClick();
  EXPECT_EQ(Text("txtVoidItem"), "");
  EXPECT_EQ(Text("txtVoidPickedRow"), "06/15/26 09:00:00");
  EXPECT_EQ(Text("txtVoidAmt"), "15.75");
  EXPECT_EQ(Text("txtVoidMerchantID"), "0001");
  EXPECT_FALSE(item->isReadOnly());
  EXPECT_EQ(WindowFocus(), "txtVoidItem");
  // Typed as key presses because a read-only line edit ignores those, whereas setText would fill
  // it even when closed.
  QTest::keyClicks(item, "0042");
  EXPECT_EQ(Text("txtVoidItem"), "0042");
  Screenshot(*form_, "void_page_unknown_outcome");

  form_->mnuClearClick();
  EXPECT_TRUE(item->isReadOnly());
  EXPECT_TRUE(Edit("txtVoidAmt")->isReadOnly());

  form_->SelectPage(kForcePage);
  // The picker still returns the call without an approval number, so the amount is filled and the
  // approval box is left empty with the focus.
  form_->btnForceSearchClick();
  EXPECT_EQ(picker->kind, "F");
  EXPECT_EQ(Text("txtForceAmt"), "15.75");
  EXPECT_EQ(Text("txtForceAuth"), "");
  EXPECT_EQ(WindowFocus(), "txtForceAuth");
  SetTerminalEntryPoints(previous);
}

// ---- The gift adjustment's amount ------------------------------------------------------

TEST_F(PageHandlersTest, TheSignedAmountKeepsItsSignWhenTheBoxIsLeft) {
  Open(kGiftAdjustmentPage);
  // Each case gives the typed text, the text after leaving the box and the messages. "-5.5" gains
  // its second decimal and keeps the sign; a lone "-" stays as typed and is refused; an empty box
  // passes without a message.
  const std::tuple<const char*, const char*, std::vector<std::string>> cases[] = {
      {"-5.5", "-5.50", {}}, {"5", "5.00", {}}, {"-", "-", {"Invalid Amount"}}, {"", "", {}}};
  for (const auto& [typed, shown, messages] : cases) {
    SCOPED_TRACE(typed);
    Edit("txtGFAdjAmount")->setFocus();
    Edit("txtGFAdjAmount")->setText(typed);
    // The hint gets a text so that finding it empty after the loop means something.
    form_->Control<QLabel>("StatusHint")->setText("hint");
    // Moving the focus to another box is what sets off the formatting; setText alone does not
    // leave the box.
    Edit("txtGFAdjAccount")->setFocus();
    EXPECT_EQ(Text("txtGFAdjAmount"), shown);
    EXPECT_EQ(Messages(), messages);
  }
  form_->FormatPosNegAmount(Edit("txtGFAdjAmount"));
  EXPECT_EQ(form_->Control<QLabel>("StatusHint")->text(), "");
}

// ---- The electronic-check page ---------------------------------------------------------

TEST_F(PageHandlersTest, TheIDTypeOpensItsBoxesAndTheCheckTypeTheScan) {
  Open(kCheckPage);
  // An open box has the palette's Base colour and a closed one its Button colour, so the colour is
  // checked along with the enabled state.
  const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
  const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
  // The two flags say whether the ID box and the state box are open. A driver's license needs
  // both, a social security number just the ID, and "<None>" neither.
  const std::tuple<const char*, bool, bool> table[] = {{"Drivers License #", true, true},
                                                       {"Social Security Number", true, false},
                                                       {"<None>", false, false}};
  for (const auto& [type, id, state] : table) {
    SCOPED_TRACE(type);
    form_->Control<QComboBox>("cmbECheckIDType")->setCurrentText(type);
    EXPECT_EQ(form_->Control("txtECheckID")->isEnabled(), id);
    EXPECT_EQ(form_->Control("cmbECheckState")->isEnabled(), state);
    EXPECT_EQ(form_->Control("txtECheckID")->palette().color(QPalette::Base), id ? window : face);
    EXPECT_EQ(form_->Control("cmbECheckState")->palette().color(QPalette::Base), state ? window : face);
  }
  Screenshot(*form_, "h5-echeck-page-no-id");
  auto* scan = form_->Control<QPushButton>("btnECheckMICRScan");
  // The kind that closes the scan comes first, so the next one has to open it again. The last text
  // ends in a space, which is part of what the combo box is asked to match.
  for (const auto& [type, enabled] : {std::pair{"ID-Based Verification", false}, std::pair{"Payroll Check", true},
                                      std::pair{"Personal Check ", true}}) {
    form_->Control<QComboBox>("cmbECheckCheckType")->setCurrentText(type);
    EXPECT_EQ(scan->isEnabled(), enabled) << type;
  }
  form_->Control<QComboBox>("cmbECheckIDType")->setCurrentText("Drivers License #");
  Screenshot(*form_, "h5-echeck-page");
}

TEST_F(PageHandlersTest, TheScanFillsTheMicrBoxEvenWithNothingAndACancelFocusesIt) {
  Open(kCheckPage);
  // The amount is set before the scan because it is handed to the imager, whose log must then hold
  // it as 12.50.
  Set({{"txtECheckAmount", "12.50"}});
  Imager("polls=1\nmicr=T123456780T 0012345678O 1001\n");
  QTest::mouseClick(form_->Control<QPushButton>("btnECheckMICRScan"), Qt::LeftButton);
  EXPECT_EQ(Text("txtECheckMICR"), "T123456780T 0012345678O 1001");
  EXPECT_EQ(WindowFocus(), "cmbECheckIDType");
  EXPECT_NE(root_.Read("imager.log").find("amount=\"12.50\""), std::string::npos);

  // A scan error: the scanner's text, then an empty MICR box.
  Imager("polls=1\ncheck_read=0\nmessage=No document\n");
  form_->btnECheckMICRScanClick();
  // The failed read overwrites the line from the first scan, so no MICR text of an earlier check
  // stays on the page.
  EXPECT_EQ(Text("txtECheckMICR"), "");
  EXPECT_EQ(WindowFocus(), "cmbECheckIDType");
  // One text in all: the successful scan before this one showed no box.
  ASSERT_EQ(prompt_->Texts(), std::vector<std::string>{"Scan Error:  No document"});

  // Cancelled while waiting: the box keeps its text and takes the focus.
  Set({{"txtECheckMICR", "0012345678"}});
  // This scan does not end by itself, so the cancel below is what closes the window.
  Imager("polls=never\n");
  QTimer clerk;
  clerk.setInterval(20);
  // The handler called below returns only after the scan window is closed, so the clerk's click
  // has to come from a timer running inside it. Ticks before the window is up find no TfrmMICRScan
  // and do nothing. The timer stops before the click, so the button is pressed once.
  QObject::connect(&clerk, &QTimer::timeout, [&] {
    if (auto* window = qobject_cast<TfrmMICRScan*>(QApplication::activeModalWidget())) {
      clerk.stop();
      QTest::mouseClick(window->findChild<QPushButton*>("Button3"), Qt::LeftButton);
    }
  });
  clerk.start();
  form_->btnECheckMICRScanClick();
  EXPECT_EQ(Text("txtECheckMICR"), "0012345678");
  EXPECT_EQ(WindowFocus(), "txtECheckMICR");
}

// ---- Check for update ------------------------------------------------------------------

// ProgramPath finds the programs beside the running one: a copy of this test
// program beside a stub update checker runs the menu item (the child below).
constexpr const char* kUpdateChild = "QUORLEN_UPDATE_ITEM_RECORD";

// Runs in the copied program, where the parent has set the variable to the path of the record. An
// ordinary run of the tests skips it.
TEST_F(PageHandlersTest, UpdateItemChild) {
  if (std::getenv(kUpdateChild) == nullptr) GTEST_SKIP() << "run by CheckForUpdateStartsTheCheckerOnlyOnYes";
  Open(0);
  // The parent compares the checker's working folder with this run's installation.
  ASSERT_TRUE(WriteFileAtomic(std::string(std::getenv(kUpdateChild)) + ".installdir", InstallDir()));
  // No is answered first: if it started the checker as well, the record would hold two lines and
  // the parent's comparison would fail.
  prompt_->QueueAnswer(TPromptAnswer::No);
  form_->Item("mnuCheckforupdate")->trigger();
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  form_->Item("mnuCheckforupdate")->trigger();
  const auto shown = prompt_->Shown();
  ASSERT_EQ(shown.size(), 2u);
  for (const TPromptRequest& box : shown) {
    EXPECT_EQ(box.text, "An Internet connection is required to check for updates.\n\nContinue?");
    EXPECT_EQ(box.caption, "Quorlen");
    EXPECT_EQ(box.icon, TPromptIcon::Question);
    EXPECT_EQ(box.buttons, TPromptButtons::YesNo);
  }
  // The checker runs as a process of its own, so the child waits for its record before tearing
  // down; the parent reads that file as soon as the child has ended.
  ASSERT_TRUE(WaitFor([] { return std::filesystem::exists(std::getenv(kUpdateChild)); }));
}

TEST_F(PageHandlersTest, CheckForUpdateStartsTheCheckerOnlyOnYes) {
  // The child inherits the variable, so this keeps it from starting a further copy of itself.
  if (std::getenv(kUpdateChild) != nullptr) GTEST_SKIP();
  const std::string folder = root_.File("bin");
  ASSERT_TRUE(ForceDirectories(folder));
  const std::string copy = folder + "/page_handlers_test";
  // On Linux this link leads to the running program, and copy_file follows it, so the copy is the
  // test program itself.
  std::filesystem::copy_file("/proc/self/exe", copy);
  const std::string record = root_.File("update-started.txt");
  // Each start appends its line, so a second start would show.
  root_.Write("bin/QVUpgrade", "#!/bin/sh\n{ printf '%s|%s|%s\\n' \"$0\" \"$#\" \"$(pwd)\"; } >> '" + record +
                                   ".tmp' && cp '" + record + ".tmp' '" + record + "'\n");
  // The stub is a shell script and needs the execute permission to be started as a program.
  ASSERT_EQ(::chmod((folder + "/QVUpgrade").c_str(), 0755), 0);
  ::setenv(kUpdateChild, record.c_str(), 1);
  // The filter limits the copy to the child test, and the run is given 60 seconds.
  const TCapturedRun run = RunCaptured({copy, "--gtest_filter=PageHandlersTest.UpdateItemChild"}, "",
                                       std::chrono::seconds(60), false);
  ::unsetenv(kUpdateChild);
  std::filesystem::remove(copy);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // The child's fixture has an installation of its own that the parent cannot work out, so its
  // path comes from the file the child wrote beside the record.
  const std::string installDir = root_.Read("update-started.txt.installdir");
  EXPECT_FALSE(installDir.empty());
  // Exactly one line is expected: the stub's full path, 0 arguments, and the child's installation
  // folder as the working folder.
  EXPECT_EQ(root_.Read("update-started.txt"), folder + "/QVUpgrade|0|" + installDir + "\n");
}

}  // namespace
}  // namespace quorlen
