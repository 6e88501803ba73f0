// The clerk's log-in at the main window, the dialog answered through its
// widgets: which pages, navigation entries, buttons and menu items each user
// gets, the temporary one-day user, a cancelled log-in and "Log Off", and the
// command line of point-of-sale software applied after every log-in.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <set>

#include "common/forms/Fsecurity.h"
#include "common/settings/monitor_setup.h"
#include "common/system/card_data_switches.h"
#include "common/system/system_helpers.h"
#include "common/users/temporary_login.h"
#include "platform/ascii_text.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "terminal/shell/command_line.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/transaction_pages.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/terminal/shell/forms/terminal_window_fixture.h"

namespace quorlen {
namespace {

using Names = std::vector<std::string>;

// Captions in the order of the bar's rows. Observe's lists are compared with these as vectors, so
// a changed order fails as surely as a missing entry.
const Names kAllCredit = {"[F2] Purchase",          "[F3] Return",      "[F4] Debit Purchase",
                          "[F5] Debit Return",      "[F6] Force",       "[F7] Pre-Authorization",
                          "[F8] Adjustment",        "[F9] Void",        "[F10] Check"};
const Names kAllGift = {"Issue", "Redeem", "Return", "Adjustment", "Void", "Balance Inquiry", "Replace Account",
                        "Combine Accounts", "Multiple Issue"};
// Buttons and menu items mixed, under the same object names that Observe inserts. As a set it does
// not depend on the order of those insertions.
const std::set<std::string> kAllAdministration = {"btnReports", "btnSettle", "btnTransLookup", "mnuSetup",
                                                  "mnuCheckforupdate"};

// Works on its own copy and keeps the order of what is left, as the comparison with the bar needs.
// A caption in `gone` that matches nothing is ignored, so a misspelled one leaves the full list.
Names Without(Names names, const std::set<std::string>& gone) {
  names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return gone.count(n) > 0; }),
              names.end());
  return names;
}

// A user of the given name and password with every right the terminal tests.
TSecurity FullUser(const std::string& name, const std::string& password) {
  TSecurity user = testing::NamedUser(name, password);
  // Pointers to members let one loop switch on the whole list. A right that is not listed keeps
  // whatever NamedUser gave it, so a new page's right has to be added here.
  for (bool TSecurity::*right :
       {&TSecurity::Reports, &TSecurity::Settlement, &TSecurity::TransactionLookup, &TSecurity::Setup,
        &TSecurity::CheckForUpdates, &TSecurity::TransPurchase, &TSecurity::TransReturn,
        &TSecurity::TransDebitPurchase, &TSecurity::TransDebitReturn, &TSecurity::TransForce,
        &TSecurity::TransPreAuth, &TSecurity::TransAdjustment, &TSecurity::TransVoid, &TSecurity::TransCheck,
        &TSecurity::TransGiftIssue, &TSecurity::TransGiftPurchase, &TSecurity::TransGiftReturn,
        &TSecurity::TransGiftAdjustment, &TSecurity::TransGiftVoid, &TSecurity::TransGiftBalance,
        &TSecurity::TransGiftReplaceAccount, &TSecurity::TransGiftCombineAccounts,
        &TSecurity::TransGiftMultiIssueValue}) {
    user.*right = true;
  }
  return user;
}

// Tries the box as a line edit first and falls back to a combo box, so a test table can name
// either kind. A name that is neither would end in a null pointer.
std::string BoxText(const TfrmTerminal& form, const char* box) {
  if (auto* edit = form.Control<QLineEdit>(box)) return edit->text().toStdString();
  return form.Control<QComboBox>(box)->currentText().toStdString();
}

// The main window, counting its log-ins.
class Terminal : public TfrmTerminal {
 public:
  // Counts after the base call has returned, so a test that waits for the number sees the finished
  // state of that log-in, not one with the dialog still up.
  void UserLogIn() override {
    TfrmTerminal::UserLogIn();
    ++logIns;
  }
  int logIns = 0;
};

// What the window offers after a log-in.
struct Offered {
  // The case table fills this struct by position: credit, gift, administration, process, logOff,
  // userLine. Reordering the fields would silently change what the cases mean where types agree.
  Names credit;
  Names gift;
  std::set<std::string> administration;
  bool process = false;
  bool logOff = false;
  std::string userLine;
};

// Drives log-ins from a timer, because the dialog is answered while the window's own log-in code
// is still running. A test writes the settings with Install, queues its answers with Answer, and
// then calls Open or triggers "Log Off" and waits for the count. AnswerDialog runs on the timer's
// ticks and types the queued attempts into whichever log-in dialog is active. Observe then reads
// the window into an Offered for comparison.
class TerminalLogInTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SettingsTest::SetUp();
    testing::FixClock(2026, 12, 14);
    // A server "runs", so no test starts one.
    ASSERT_TRUE(serverLock_.Acquire());
    ASSERT_TRUE(ForceDirectories(root_.File("tran")));
    // Drops the length of the pause but still finishes it through the event loop, so the dialog
    // does pass through its pausing state and AnswerDialog has to respect it.
    SetLogInPauseTimer([](std::chrono::milliseconds, std::function<void()> done) {
      QTimer::singleShot(0, std::move(done));
    });
    manager_ = FullUser("BOSS", "Boss Pw");
    QObject::connect(&answerer_, &QTimer::timeout, [this] { AnswerDialog(); });
    answerer_.start(10);
  }
  // The timer stops first, so no tick can look at a window that is being destroyed. The pause
  // timer and the current user are program-wide and would otherwise carry over into the next test.
  void TearDown() override {
    answerer_.stop();
    form_.reset();
    SetLogInPauseTimer({});
    ResetCurrentUser();
    SettingsTest::TearDown();
  }

  // The terminal's settings: its own file, and the users and processors where
  // it reads them (the server's folder on a client workstation).
  void Install(bool local, const std::string& general, const std::vector<TSecurity*>& users,
               const std::string& processors = "") {
    // `general` ends the file so that its lines fall under [GENERAL]. It must consist of whole
    // lines ending in CRLF, such as "USEDEBIT=1\r\n", or be empty.
    WriteInstalled("Quorlen.ini", std::string("[MULTIUSER]\r\nUSELOCALMODEM=") + (local ? "1" : "0") +
                                      "\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=\"" + root_.File("tran") +
                                      "\"\r\n[GENERAL]\r\n" + general);
    // Both folders get this same text, so local and client cases differ in USELOCALMODEM and not
    // in their users or processors.
    const std::string text = testing::UsersText(users) + "[PROCESSOR]\r\n" + processors;
    root_.Write("TWL/DezOri.INI", text);
    root_.Write("tran/DezOri.INI", text);
  }

  // Replaces the whole monitor file and leaves what Install wrote alone, so a test can flip the
  // switch between two log-ins of the same open window.
  void AllowTemporaryUser(bool on) {
    ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(),
                                std::string("[SECURITY]\r\nENABLETEMPORARYLOGIN=") + (on ? "1" : "0") + "\r\n"));
  }

  // The next log-in dialog gets these attempts in turn, then Cancel when
  // `cancel` (a refused last attempt would leave it open otherwise).
  void Answer(std::vector<std::pair<std::string, std::string>> attempts, bool cancel = false) {
    // Must run before the log-in starts. Resetting step_ lets a second call in one test begin with
    // its own first attempt.
    attempts_ = std::move(attempts);
    cancel_ = cancel;
    step_ = 0;
  }

  void AnswerDialog() {
    auto* dialog = qobject_cast<TfrmSecurity*>(QApplication::activeModalWidget());
    // The timer also ticks when no dialog is up or when it is pausing after a refusal. Such a tick
    // uses up no attempt; the next one tries again.
    if (dialog == nullptr || dialog->Pausing()) return;
    ++dialogsSeen_;
    // Looked at before the dialog is answered, while the window must still hide its pages. Once
    // set the flag stays set, so one bad moment in any log-in is enough. form_ is null until the
    // window's constructor has returned.
    if (form_ && form_->centralWidget()->isVisible()) pagesBehindLogIn_ = true;
    if (step_ < attempts_.size()) {
      // step_ moves on before the click below. The click may open a message or otherwise run
      // events, and a tick arriving then must not type the same attempt again.
      const auto& [name, password] = attempts_[step_++];
      dialog->findChild<QLineEdit*>("txtUserID")->setText(QString::fromStdString(name));
      dialog->findChild<QLineEdit*>("txtPassword")->setText(QString::fromStdString(password));
      if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
        dialog->grab().save(QString("%1/terminal-log-in.png").arg(folder));
      }
      dialog->findChild<QPushButton*>("btnOK")->click();
    } else if (cancel_) {
      dialog->findChild<QPushButton*>("btnCancel")->click();
    }
  }

  // Makes the window and waits for its log-in.
  Terminal& Open() {
    // The window is stored in form_ before it is shown, so AnswerDialog can check its pages during
    // the first log-in. The returned reference is good until form_ is reset.
    form_ = std::make_unique<Terminal>();
    form_->show();
    form_->activateWindow();
    WaitForLogIns(1);
    return *form_;
  }

  void WaitForLogIns(int count) {
    // Gives up after 1000 waits of 10 ms, about ten seconds. `count` is the total since the window
    // was made, so the first "Log Off" waits for 2, and one log-in too many fails as well.
    for (int i = 0; i < 1000 && form_->logIns < count; ++i) QTest::qWait(10);
    ASSERT_EQ(form_->logIns, count);
  }

  static Names BarCaptions(const TfrmTerminal& form, const char* list) {
    Names captions;
    auto* bar = form.Control<QListWidget>(list);
    for (int row = 0; row < bar->count(); ++row) captions.push_back(bar->item(row)->text().toStdString());
    return captions;
  }

  // What the window offers; every control that follows another is checked
  // against it on the way.
  static Offered Observe(const TfrmTerminal& form) {
    // The two bars are read first and serve as the reference: a page counts as offered when its
    // caption is in the bar, and its menu item and tab sheet must agree.
    Offered offered;
    offered.credit = BarCaptions(form, "DCOBVertListViewCredit");
    offered.gift = BarCaptions(form, "DCOBVertListViewGift");
    for (const TTransactionPage& page : TransactionPages()) {
      if (page.index == 9) continue;
      const QAction* item = form.Item(page.menuItem.c_str());
      // Both ends of the range must come from the same list, hence the same test of the group
      // twice. A caption that appears twice counts as not offered, so a duplicate entry for an
      // enabled page fails below.
      const bool offeredInBar =
          std::count(page.group == 0 ? offered.credit.begin() : offered.gift.begin(),
                     page.group == 0 ? offered.credit.end() : offered.gift.end(), page.barCaption) == 1;
      EXPECT_EQ(item->isEnabled(), offeredInBar) << page.menuItem;
      EXPECT_EQ(item->isVisible(), offeredInBar) << page.menuItem;
      EXPECT_EQ(form.TabSheet(page.index)->isEnabled(), offeredInBar) << page.tabSheet;
    }
    EXPECT_FALSE(form.Item("mnuGiftActivate")->isEnabled());
    EXPECT_FALSE(form.Item("mnuGiftActivate")->isVisible());
    // The headings and the gift group stay in place whatever the rights are, even when both bars
    // are empty after a cancelled log-in.
    for (const char* heading : {"CreditCardTransactions1", "mnuGiftCardTransactions", "mnuTranDivider"}) {
      EXPECT_TRUE(form.Item(heading)->isVisible()) << heading;
    }
    EXPECT_TRUE(form.Control("DCOBarGroupGift")->isEnabled());
    // These three exist as a button and as a menu item, which must agree; the button's name stands
    // for the pair in the result. The two items after them are recorded under their menu names.
    for (const auto& [button, item] : {std::pair{"btnReports", "mnuReports"}, std::pair{"btnSettle", "mnuSettle"},
                                       std::pair{"btnTransLookup", "mnuTransLookup"}}) {
      EXPECT_EQ(form.Control(button)->isEnabled(), form.Item(item)->isEnabled()) << item;
      if (form.Control(button)->isEnabled()) offered.administration.insert(button);
    }
    for (const char* item : {"mnuSetup", "mnuCheckforupdate"}) {
      if (form.Item(item)->isEnabled()) offered.administration.insert(item);
    }
    // The process button is the reference for the clear button and for the visible menu items
    // checked next. With nobody logged in they must be off together.
    offered.process = form.ProcessButton()->isEnabled();
    for (const char* item : {"mnuProcess", "mnuClear", "mnuQuorlenServer"}) {
      // A hidden item (the server's, on a client) is disabled by being hidden.
      if (form.Item(item)->isVisible()) {
        EXPECT_EQ(form.Item(item)->isEnabled(), offered.process) << item;
      }
    }
    EXPECT_EQ(form.Control("btnClear")->isEnabled(), offered.process);
    offered.logOff = form.Item("mnuSecurity")->isEnabled();
    offered.userLine = form.Control<QLabel>("StatusUser")->text().toStdString();
    return offered;
  }

  static void Screenshot(QWidget& form, const char* name) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      // Lets pending layout and painting run before the picture is taken.
      QTest::qWait(50);
      form.grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  // Heads the user list in each test, as record 1. Its EnableAllUserSecurity switches the log-in
  // on or off for everyone in the table test.
  TSecurity manager_;
  testing::PromptScript prompt_;
  testing::AuditCapture audit_;
  QTimer answerer_;
  bool pagesBehindLogIn_ = false;  // a page showed while the log-in box was up
  std::vector<std::pair<std::string, std::string>> attempts_;
  bool cancel_ = false;
  std::size_t step_ = 0;
  // Counts ticks that found a dialog ready, not dialogs: one that stays open is counted again.
  // Just zero or more than zero means anything.
  int dialogsSeen_ = 0;
  std::unique_ptr<Terminal> form_;
  TNamedLock serverLock_{kServerLockName};
};

TEST_F(TerminalLogInTest, EachUserGetsWhatItsRightsAndTheSettingsAllow) {
  TSecurity ann = testing::NamedUser("ANN", "pw");
  ann.TransPurchase = ann.TransReturn = ann.TransGiftIssue = ann.Reports = ann.Setup = true;
  // The two BOB records share a password and differ in rights, so the pages tell which one was
  // taken: "[F9] Void" alone means the first, the full lists the second.
  TSecurity bobFirst = testing::NamedUser("BOB", "x");
  bobFirst.TransVoid = true;
  TSecurity bobSecond = FullUser("BOB", "x");
  TSecurity old = FullUser("OLD", "gone");
  old.EnableUser = false;
  TSecurity full = FullUser("EVE", "pw");
  // User numbers follow this order and start at 1: BOSS 1, ANN 2, the first BOB 3. The list holds
  // pointers, so a change to manager_ in the loop reaches the next Install.
  const std::vector<TSecurity*> users = {&manager_, &ann, &bobFirst, &bobSecond, &old, &full};
  constexpr const char* kBoth = "USEDEBIT=1\r\nUSECHECKVERIFICATION=1\r\n";

  struct Case {
    const char* name;
    bool securityOn;
    bool local;
    const char* general;
    const char* processors;
    std::vector<std::pair<std::string, std::string>> attempts;
    bool cancel;
    Offered expected;
  };
  // A page needs both the right and the setting: EVE has the rights to every page, yet loses
  // Adjustment or Multiple Issue to the processor. With security off, a client lacks reports,
  // settlement and look-up, while EVE has them on a client through her own rights.
  const Case cases[] = {
      {"security off on a client", false, false, kBoth, "", {}, false,
       {kAllCredit, kAllGift, {"mnuSetup", "mnuCheckforupdate"}, true, false, ""}},
      {"security off in local mode, no debit or check", false, true, "", "", {}, false,
       {Without(kAllCredit, {"[F4] Debit Purchase", "[F5] Debit Return", "[F10] Check"}), kAllGift,
        kAllAdministration, true, false, ""}},
      {"a lower-case name", true, true, kBoth, "", {{"ann", "PW"}}, false,
       {{"[F2] Purchase", "[F3] Return"}, {"Issue"}, {"btnReports", "mnuSetup"}, true, true, "User:  ANN"}},
      {"the first of two records", true, false, kBoth, "", {{"Bob", "X"}}, false,
       {{"[F9] Void"}, {}, {}, true, true, "User:  BOB"}},
      {"EFSNet as credit processor", true, true, kBoth, "CREDITCARD=CONCORD\r\n", {{"EVE", "pw"}}, false,
       {Without(kAllCredit, {"[F8] Adjustment"}), kAllGift, kAllAdministration, true, true, "User:  EVE"}},
      {"EFSNet as gift processor", true, false, kBoth, "GIFTCARD=CONCORD\r\n", {{"EVE", "pw"}}, false,
       {kAllCredit, Without(kAllGift, {"Multiple Issue"}), kAllAdministration, true, true, "User:  EVE"}},
      {"a disabled user", true, true, kBoth, "", {{"OLD", "gone"}}, true,
       {{}, {}, {}, false, true, "User:  (No user logged in)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before Install, which turns the records into the text of the settings files. Install and
    // Answer in turn come before Open, where the window starts up and the dialog appears.
    manager_.EnableAllUserSecurity = c.securityOn;
    Install(c.local, c.general, users, c.processors);
    Answer(c.attempts, c.cancel);
    dialogsSeen_ = 0;
    prompt_->ClearShown();
    Terminal& form = Open();
    const Offered offered = Observe(form);
    EXPECT_EQ(offered.credit, c.expected.credit);
    EXPECT_EQ(offered.gift, c.expected.gift);
    EXPECT_EQ(offered.administration, c.expected.administration);
    EXPECT_EQ(offered.process, c.expected.process);
    EXPECT_EQ(offered.logOff, c.expected.logOff);
    EXPECT_EQ(offered.userLine, c.expected.userLine);
    // With security off no dialog may appear at all; nothing would be queued to answer it.
    EXPECT_EQ(dialogsSeen_ > 0, c.securityOn);
    if (std::string(c.name) == "a lower-case name") {
      // The name joins the clerk list and every clerk box.
      EXPECT_NE(std::find(form.ClerkList.begin(), form.ClerkList.end(), "ANN"), form.ClerkList.end());
      EXPECT_NE(form.Control<QComboBox>("cmbRetClerk")->findText("ANN"), -1);
      EXPECT_EQ(CurrentUserKind(), TCurrentUserKind::Listed);
      EXPECT_EQ(CurrentUserNumber(), 2);
      Screenshot(form, "terminal-after-log-in");
    }
    if (std::string(c.name) == "the first of two records") {
      EXPECT_EQ(CurrentUserNumber(), 3);
    }
    // OLD types the right password, so the refusal comes from EnableUser being false. The queued
    // Cancel then closes the dialog that the refusal left open.
    if (std::string(c.name) == "a disabled user") {
      ASSERT_FALSE(prompt_->Shown().empty());
      EXPECT_EQ(prompt_->Shown().front().text, TfrmSecurity::kRefusedText);
      EXPECT_EQ(CurrentUserKind(), TCurrentUserKind::None);
    }
    if (!c.securityOn) {
      EXPECT_EQ(CurrentUserKind(), TCurrentUserKind::SecurityOff);
    }
    // Open builds the new window before it assigns form_, so without this reset the old window
    // would still exist while the next one starts.
    form_.reset();
  }
}

TEST_F(TerminalLogInTest, TheTemporaryUserOnlyWhileAllowedWithEveryPageButNoAdministrationOnAClient) {
  TSecurity ann = FullUser("ANN", "pw");
  Install(false, "USEDEBIT=1\r\nUSECHECKVERIFICATION=1\r\n", {&manager_, &ann});
  std::string name;
  std::string password;
  // The name and password are fetched while the switch is on and first tried after it is off. The
  // refusal therefore comes from the switch at the time of the log-in, not from wrong credentials.
  AllowTemporaryUser(true);
  GetTemporaryUserLogIn(testing::kUsersMerchantId, name, password);
  // More than a format check: an empty name would be found in any text and spoil the audit search
  // at the end.
  ASSERT_EQ(name.size(), 12u);
  AllowTemporaryUser(false);

  Answer({{"ANN", "pw"}});
  Terminal& form = Open();
  ASSERT_EQ(CurrentUserNumber(), 2);

  // Switched off: refused like a wrong password; cancelled then.
  Answer({{name, password}}, true);
  form.Item("mnuSecurity")->trigger();
  WaitForLogIns(2);
  EXPECT_EQ(Observe(form).userLine, "User:  (No user logged in)");
  EXPECT_FALSE(form.ProcessButton()->isEnabled());
  ASSERT_FALSE(prompt_->Shown().empty());
  EXPECT_EQ(prompt_->Shown().front().text, TfrmSecurity::kRefusedText);
  // Still ANN's number, although nobody is logged in. The number stays at the last listed user,
  // also for the temporary user below, so CurrentUserKind has to tell who is there.
  EXPECT_EQ(CurrentUserNumber(), 2);

  AllowTemporaryUser(true);
  // Marks where the audit log stands now, so the entries of ANN's log-in and of the refused
  // attempt are not searched.
  const std::size_t before = audit_.Entries().size();
  // Typed in lower case it is still the temporary user, and shows as such.
  std::string lowerName = name;
  std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
  Answer({{lowerName, password}});
  form.Item("mnuSecurity")->trigger();
  WaitForLogIns(3);
  const Offered offered = Observe(form);
  EXPECT_EQ(offered.credit, kAllCredit);
  EXPECT_EQ(offered.gift, kAllGift);
  EXPECT_EQ(offered.administration, (std::set<std::string>{"mnuSetup", "mnuCheckforupdate"}));
  EXPECT_TRUE(offered.process);
  EXPECT_EQ(offered.userLine, "User:  (Temporary 1-Day User)");
  // The clerk's name is raised to capitals and compared with `name` as it stands, so an entry in
  // the lower case that was typed would be caught too.
  EXPECT_TRUE(std::none_of(form.ClerkList.begin(), form.ClerkList.end(), [&](const std::string& clerk) {
    return UpperCase(clerk) == name;
  }));
  EXPECT_EQ(CurrentUserKind(), TCurrentUserKind::Temporary);
  EXPECT_EQ(CurrentUserNumber(), 2);
  const TSecurity rights = CurrentUserRights();
  EXPECT_TRUE(rights.AllMIDs);
  EXPECT_FALSE(rights.ShowFullCCNumbers);

  // Audited under the kind of user, never the derived name.
  const std::vector<TEventLogEntry> entries = audit_.Entries();
  ASSERT_GT(entries.size(), before);
  bool named = false;
  for (std::size_t i = before; i < entries.size(); ++i) {
    for (const std::string& text : entries[i].strings) {
      // At least one entry must carry the audit name. Without this the search for the name and
      // password would also pass on entries that have nothing to do with the log-in.
      named = named || text.find(TemporaryUserAuditName) != std::string::npos;
      EXPECT_EQ(UpperCase(text).find(name), std::string::npos) << text;
      EXPECT_EQ(UpperCase(text).find(password), std::string::npos) << text;
    }
  }
  EXPECT_TRUE(named);
}

TEST_F(TerminalLogInTest, CancelLeavesNoUserAndLogOffLogsInAgainAndAppliesTheCommandLine) {
  TSecurity ann = FullUser("ANN", "pw");
  Install(true, "", {&manager_, &ann});
  // Set before Open because each log-in applies the command line. The same arguments are used
  // twice here: refused while nobody is logged in, then filled in for ANN.
  SetProgramArguments({"/opt/quorlen/bin/Quorlen", "/TRANSACTIONTYPE:RETURN", "/AMOUNT:5.00"});
  Answer({}, true);
  Terminal& form = Open();
  Offered offered = Observe(form);
  EXPECT_EQ(offered.userLine, "User:  (No user logged in)");
  EXPECT_TRUE(offered.credit.empty());
  EXPECT_TRUE(offered.gift.empty());
  EXPECT_TRUE(offered.administration.empty());
  EXPECT_FALSE(offered.process);
  EXPECT_TRUE(offered.logOff);
  // Only the commands that are no transaction still work.
  for (const char* item : {"mnuExit", "mnuAbout", "QuorlenHelp1"}) {
    EXPECT_TRUE(form.Item(item)->isEnabled()) << item;
  }
  EXPECT_EQ(CurrentUserKind(), TCurrentUserKind::None);
  // 1 is the starting value here, not a sign that BOSS logged in; the kind above says None.
  EXPECT_EQ(CurrentUserNumber(), 1);
  // The command line was applied, and refused: no right to returns.
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown().front().text, "Insufficient rights for transaction type:  RETURN");
  EXPECT_EQ(form.Control<QLineEdit>("txtRetAmt")->text(), "");

  // Removes the refusal of the first log-in, so the empty list expected below speaks for the
  // second one alone.
  prompt_->ClearShown();
  Answer({{"ann", "pw"}});
  form.Item("mnuSecurity")->trigger();
  WaitForLogIns(2);
  offered = Observe(form);
  EXPECT_EQ(offered.userLine, "User:  ANN");
  EXPECT_TRUE(offered.process);
  EXPECT_TRUE(prompt_->Shown().empty());
  EXPECT_EQ(form.CurrentPage(), 1);
  EXPECT_EQ(form.Control<QLineEdit>("txtRetAmt")->text(), "5.00");
  // The command line gave an amount but no account, so the cursor waits in the card box.
  EXPECT_EQ(form.focusWidget(), form.Control("txtRetCC"));
  EXPECT_EQ(CurrentUserNumber(), 2);
  // No page showed behind either log-in box; they show once it is done.
  EXPECT_FALSE(pagesBehindLogIn_);
  EXPECT_TRUE(form.centralWidget()->isVisible());
}

TEST_F(TerminalLogInTest, TheCommandLineFillsAndOpensThePageOfItsType) {
  TSecurity ann = FullUser("ANN", "pw");
  Install(true, "", {&manager_, &ann});
  struct Case {
    Names arguments;
    int page;
    std::vector<std::pair<const char*, const char*>> boxes;
    const char* focus;  // null: not looked at
  };
  // Switch names and the type are accepted in either case. The swipe leaves the card box empty,
  // and focus goes there. An amount also reaches boxes on other pages: 3.00 for a gift redemption
  // shows in txtPurchAmt too. Without a type the purchase page, 0, opens.
  const Case cases[] = {
      {{"/TRANSACTIONTYPE:PREAUTH", "/amount:12.50", "/Zip:45402", "/ADDRESS:1 Elm St", "/RECEIPT:r7",
        "/CLERK:Ann", "/EXP:1230", "/SWIPE:%B4111111111111111^DOE/J^3012101?"},
       5,
       {{"txtPreAuthAmt", "12.50"},
        {"txtPreAuthCCNum", ""},
        {"txtPreAuthExpiration", "1230"},
        {"cmbPreAuthZip", "45402"},
        // These boxes take capitals whatever is put in them.
        {"txtPreAuthAddress", "1 ELM ST"},
        {"txtPreAuthRcpt", "R7"},
        {"cmbPreAuthClerk", "Ann"}},
       "txtPreAuthCCNum"},
      {{"/TRANSACTIONTYPE:giftredeem", "/AMOUNT:3.00", "/ACCOUNT:6006491234567890"},
       11,
       {{"txtGFPurchAmount", "3.00"}, {"txtGFPurchAccount", "6006491234567890"}, {"txtPurchAmt", "3.00"}},
       nullptr},
      {{"/AMOUNT:7.25", "/APPROVALCODE:AB12"},
       0,
       {{"txtPurchAmt", "7.25"}, {"txtForceAmt", "7.25"}, {"txtForceAuth", "AB12"}},
       "txtPurchCC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    Names arguments = {"/opt/quorlen/bin/Quorlen"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Taken as the program's main takes them: the card blanked on its
    // command line, the switches read from what was given.
    Names line = arguments;
    // argv points into the strings of `line`, as a real main's argv points at writable memory.
    // `line` must not be resized or reassigned while these pointers are in use.
    std::vector<char*> argv;
    for (std::string& argument : line) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The blanking works in place on the buffers behind argv, while the returned arguments keep
    // the values for the terminal. The loop below looks at the buffers, the box checks at the
    // values.
    SetProgramArguments(BlankCardDataSwitches("Quorlen", static_cast<int>(line.size()), argv.data(), SwitchValueAt));
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
      for (const char* card : {"1230", "6006491234567890", "%B4111"}) {
        // Reads the full original length instead of stopping at the first zero byte, so card
        // digits left behind a terminator would still be found.
        EXPECT_EQ(std::string(argv[i], line[i].size()).find(card), std::string::npos) << card;
      }
    }
    Answer({{"ANN", "pw"}});
    Terminal& form = Open();
    EXPECT_TRUE(prompt_->Shown().empty());
    EXPECT_EQ(form.CurrentPage(), c.page);
    for (const auto& [box, text] : c.boxes) EXPECT_EQ(BoxText(form, box), text) << box;
    // The gift case gives both amount and account and names no box for the focus, so it is skipped
    // here.
    if (c.focus) {
      EXPECT_EQ(form.focusWidget(), form.Control(c.focus));
    }
    if (c.page == 5) Screenshot(form, "terminal-command-line-preauth");
    form_.reset();
  }
}

}  // namespace
}  // namespace quorlen
