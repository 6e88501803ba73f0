// The log-in dialog, headless, over six users of the merchant settings: who
// gets in, the growing pause after wrong attempts (which never stops the
// event loop), the audit entries, and the temporary user behind its switch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/forms/Fsecurity.h"
#include "common/settings/monitor_setup.h"
#include "common/system/sys_event_log.h"
#include "common/users/temporary_login.h"
#include "common/users/user_login.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"
#include "tests/support/user_records.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Records each box with how often the "request loop" timer had fired by then.
class CountingPrompt : public TPrompt {
 public:
  // Holds the counter by reference, so that each box records its value at that moment. The counter
  // must outlive the prompt.
  explicit CountingPrompt(const int& ticks) : ticks_(ticks) {}
  TPromptAnswer Ask(const TPromptRequest& request) override {
    // Answers at once without a loop of its own, so ticks counted between two boxes come from the
    // pause and not from a box standing open.
    shown.push_back(request);
    ticksAtBox.push_back(ticks_);
    return TPromptAnswer::Ok;
  }
  std::vector<TPromptRequest> shown;
  std::vector<int> ticksAtBox;

 private:
  const int& ticks_;
};

// Gives each test three users, a recording prompt, a shortened pause and a timer that shows
// whether the event loop is turning. The clock, prompt, event log and pause timer are shared by
// the whole program, so TearDown has to put each of them back.
class LogInDialogTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    testing::FixClock(2026, 12, 14);
    prompt_ = std::make_shared<CountingPrompt>(ticks_);
    previousPrompt_ = SetCurrentPrompt(prompt_);
    eventLog_ = std::make_unique<TSysEventLog>("Quorlen Client");
    SetSysEventLog(eventLog_.get());
    // The pause is waited out on the event loop: its length is recorded and
    // it ends after a few turns of the loop instead of seconds.
    SetLogInPauseTimer([this](std::chrono::milliseconds pause, std::function<void()> done) {
      pauses_.push_back(pause);
      QTimer::singleShot(30, std::move(done));
    });
    // Fires about every millisecond, but only while events are being processed, so a pause that
    // blocked the thread would leave ticks_ unchanged. It has no parent and is deleted in
    // TearDown.
    loopTimer_ = new QTimer();
    QObject::connect(loopTimer_, &QTimer::timeout, [this] { ++ticks_; });
    loopTimer_->start(1);

    manager_ = testing::NamedUser("BOSS", "Boss Pw");
    clerk_ = testing::NamedUser("ANN", "secret");
    disabled_ = testing::NamedUser("OLD", "gone");
    // The password of this user is right, so a refusal can only come from this flag.
    disabled_.EnableUser = false;
    testing::WriteUsers(root_, {&manager_, &clerk_, &disabled_});
  }
  void TearDown() override {
    // The timer's lambda writes to ticks_ and the pause timer's lambda to pauses_, so both go
    // before the fixture does. The event log is likewise taken out of use before it is destroyed.
    delete loopTimer_;
    SetLogInPauseTimer({});
    SetSysEventLog(nullptr);
    eventLog_.reset();
    SetCurrentPrompt(previousPrompt_);
    ResetClockForTesting();
    TempRootTest::TearDown();
  }

  // One attempt at the open form; true when the form accepted it. Waits out
  // a refusal's pause.
  bool Attempt(TfrmSecurity& form, const char* name, const char* password) {
    form.findChild<QLineEdit*>("txtUserID")->setText(name);
    form.findChild<QLineEdit*>("txtPassword")->setText(password);
    form.findChild<QPushButton*>("btnOK")->click();
    // The click returns while the pause is still running, and qWait turns the event loop so that
    // its end can arrive. The limit of 500 rounds of 5 ms, about 2.5 seconds, keeps a pause that
    // never ends from hanging the test.
    for (int i = 0; i < 500 && form.Pausing(); ++i) QTest::qWait(5);
    return form.result() == QDialog::Accepted;
  }

  // Picks the log-in entries by their event id, so that anything else audited along the way does
  // not upset the counts.
  std::vector<TEventLogEntry> LogIns() const {
    std::vector<TEventLogEntry> entries;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      if (entry.eventId == 1) entries.push_back(entry);
    }
    return entries;
  }

  testing::AuditCapture audit_;
  // Declared before prompt_, which keeps a reference to it, and so destroyed after it.
  int ticks_ = 0;
  QTimer* loopTimer_ = nullptr;
  std::shared_ptr<CountingPrompt> prompt_;
  std::shared_ptr<TPrompt> previousPrompt_;
  std::unique_ptr<TSysEventLog> eventLog_;
  std::vector<std::chrono::milliseconds> pauses_;
  TSecurity manager_;
  TSecurity clerk_;
  TSecurity disabled_;
};

TEST_F(LogInDialogTest, WithSecurityOffNoDialogShowsAndTheTextsStay) {
  // Turning the flag off in the manager's record is enough to switch security off for everyone;
  // the clerk's record stays as it was.
  manager_.EnableAllUserSecurity = false;
  testing::WriteUsers(root_, {&manager_, &clerk_});
  EXPECT_FALSE(IsUserSecurityEnabled());
  std::string name = "kept";
  std::string password = "kept too";
  EXPECT_TRUE(ShowLogInDialog(name, password));
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(password, "kept too");
  EXPECT_TRUE(LogIns().empty());
}

TEST_F(LogInDialogTest, TheDialogShowsItsTextsAndGivesWhatWasTyped) {
  ASSERT_TRUE(IsUserSecurityEnabled());
  std::string name;
  std::string password;
  // Queued before the dialog opens, as ShowLogInDialog returns only once it is closed; the lambda
  // then runs inside the modal loop.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TfrmSecurity*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Quorlen - Security");
    EXPECT_EQ(form->findChild<QLabel*>("lblHeader")->text(), "Quorlen Security");
    EXPECT_EQ(form->findChild<QLabel*>("lblPrompt")->text(), "Please enter your Quorlen User Name and Password.");
    EXPECT_EQ(form->findChild<QLineEdit*>("txtPassword")->echoMode(), QLineEdit::Password);
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
      EXPECT_TRUE(form->grab().save(QString(folder) + "/log_in.png"));
    }
    // Enter moves from the name to the password; Enter there runs OK.
    QTest::keyClicks(form->findChild<QLineEdit*>("txtUserID"), "ann");
    QTest::keyClick(form->findChild<QLineEdit*>("txtUserID"), Qt::Key_Return);
    QLineEdit* password = form->findChild<QLineEdit*>("txtPassword");
    EXPECT_EQ(form->focusWidget(), password);
    // The stored password is in lower case, so this log-in also shows that passwords match without
    // case.
    QTest::keyClicks(password, "SECRET");
    QTest::keyClick(password, Qt::Key_Return);
  });
  EXPECT_TRUE(ShowLogInDialog(name, password));
  EXPECT_EQ(name, "ann");  // a lower-case name matches; the text is given as typed
  EXPECT_EQ(password, "SECRET");
  const std::vector<TEventLogEntry> entries = LogIns();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].strings.front(), "ann");
  EXPECT_EQ(entries[0].strings.back(), "Success");
  EXPECT_EQ(eventLog_->DefaultUser(), "ann");
}

TEST_F(LogInDialogTest, CancelAndEscGiveTwentyZerosAndNoEntry) {
  for (const bool esc : {false, true}) {
    // Both texts start out filled, so the zeros below must have been written by the cancel.
    std::string name = "x";
    std::string password = "y";
    QTimer::singleShot(0, [esc] {
      QWidget* form = QApplication::activeModalWidget();
      ASSERT_NE(form, nullptr);
      if (esc) {
        QTest::keyClick(form, Qt::Key_Escape);
      } else {
        form->findChild<QPushButton*>("btnCancel")->click();
      }
    });
    EXPECT_FALSE(ShowLogInDialog(name, password));
    EXPECT_EQ(name, CancelledLogInText);
    EXPECT_EQ(password, CancelledLogInText);
  }
  EXPECT_TRUE(LogIns().empty());
}

TEST_F(LogInDialogTest, ValidUsersAreEnabledAndMatchWithoutCase) {
  EXPECT_TRUE(IsValidUser("boss", "BOSS PW"));
  EXPECT_TRUE(TfrmSecurity::IsValidUser("Ann", "Secret"));
  // Case is ignored, but a trailing blank is not.
  EXPECT_FALSE(IsValidUser("ANN", "secret "));
  EXPECT_FALSE(IsValidUser("OLD", "gone"));  // disabled
  EXPECT_FALSE(IsValidUser("", ""));
}

TEST_F(LogInDialogTest, WrongAttemptsPauseLongerEachTimeWhileTheEventLoopGoesOn) {
  TfrmSecurity form;
  form.show();
  EXPECT_FALSE(Attempt(form, "ANN", "wrong"));
  // The refused password is gone from its box; the name stays to be corrected.
  EXPECT_TRUE(form.findChild<QLineEdit*>("txtPassword")->text().isEmpty());
  EXPECT_EQ(form.findChild<QLineEdit*>("txtUserID")->text(), "ANN");
  // This attempt, like the next one with nothing typed, counts as a failure just as a wrong
  // password does, so the pause keeps growing across different names.
  EXPECT_FALSE(Attempt(form, "OLD", "gone"));  // a disabled user is refused alike
  EXPECT_FALSE(Attempt(form, "", ""));
  EXPECT_EQ(form.FailedAttempts(), 3);
  // The first refusal does not wait; the later ones wait 2 s and 4 s.
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{2000ms, 4000ms}));
  ASSERT_EQ(prompt_->shown.size(), 3u);
  for (const TPromptRequest& box : prompt_->shown) {
    // The text is the same for a wrong password, a disabled user and an empty name, so the box
    // does not tell which it was.
    EXPECT_EQ(box.text, TfrmSecurity::kRefusedText);
    EXPECT_EQ(box.caption, "Quorlen");
    EXPECT_EQ(box.icon, TPromptIcon::Warning);
  }
  // The request loop's timer fired during each pause.
  EXPECT_GT(prompt_->ticksAtBox[1], prompt_->ticksAtBox[0]);
  EXPECT_GT(prompt_->ticksAtBox[2], prompt_->ticksAtBox[1]);
  EXPECT_EQ(form.focusWidget(), form.findChild<QLineEdit*>("txtUserID"));

  const std::vector<TEventLogEntry> entries = LogIns();
  ASSERT_EQ(entries.size(), 3u);
  for (const TEventLogEntry& entry : entries) {
    EXPECT_EQ(entry.strings.back(), "Login failed");
    EXPECT_EQ(entry.type, TEventType::Warning);
  }
  EXPECT_EQ(entries[2].strings.front(), "N/A");  // nothing typed: the default user text
  // Failed attempts leave the event log's default user alone; only an accepted log-in sets it.
  EXPECT_EQ(eventLog_->DefaultUser(), "N/A");

  // The fourth attempt succeeds; the count stays.
  EXPECT_TRUE(Attempt(form, "boss", "boss pw"));
  EXPECT_EQ(LogIns().back().strings.back(), "Success");
}

TEST_F(LogInDialogTest, TheDialogCannotBeLeftDuringAPause) {
  // A longer pause than the one from SetUp, so that the form can be examined before it ends.
  SetLogInPauseTimer([this](std::chrono::milliseconds pause, std::function<void()> done) {
    pauses_.push_back(pause);
    QTimer::singleShot(200, std::move(done));
  });
  TfrmSecurity form;
  form.show();
  // The first refusal has no pause, so it is used up here to make the second one wait.
  EXPECT_FALSE(Attempt(form, "ANN", "wrong"));
  form.findChild<QLineEdit*>("txtUserID")->setText("ANN");
  // Clicked directly, because Attempt would wait until the pause is over.
  form.findChild<QPushButton*>("btnOK")->click();
  ASSERT_TRUE(form.Pausing());
  EXPECT_FALSE(form.findChild<QPushButton*>("btnCancel")->isEnabled());
  // Esc and closing the window both reach a QDialog through reject, so this covers those ways out
  // as well.
  form.reject();
  EXPECT_TRUE(form.isVisible());
  for (int i = 0; i < 500 && form.Pausing(); ++i) QTest::qWait(5);
  EXPECT_TRUE(form.findChild<QPushButton*>("btnCancel")->isEnabled());
  EXPECT_EQ(prompt_->shown.size(), 2u);
}

TEST_F(LogInDialogTest, TheTemporaryUserGetsInOnlyWhileItsSwitchIsOn) {
  std::string name;
  std::string password;
  ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(), "[SECURITY]\r\nENABLETEMPORARYLOGIN=1\r\n"));
  // Taken while the switch is on; the same pair is then tried with the switch off and on again, so
  // only the setting differs between the two attempts.
  GetTemporaryUserLogIn(testing::kUsersMerchantId, name, password);
  ASSERT_EQ(name.size(), 12u);

  ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(), "[SECURITY]\r\nENABLETEMPORARYLOGIN=0\r\n"));
  TfrmSecurity off;
  off.show();
  EXPECT_FALSE(Attempt(off, name.c_str(), password.c_str()));

  // Marks where the accepted attempt begins, so that the search below leaves out the entries of
  // the refused one.
  const std::size_t before = audit_.Entries().size();
  ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(), "[SECURITY]\r\nENABLETEMPORARYLOGIN=1\r\n"));
  TfrmSecurity on;
  on.show();
  EXPECT_TRUE(Attempt(on, name.c_str(), password.c_str()));

  const std::vector<TEventLogEntry> entries = LogIns();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.back().strings.front(), TemporaryUserAuditName);
  EXPECT_EQ(entries.back().strings.back(), "Success");
  // The accepted use is audited, under the kind of user only.
  const std::vector<TEventLogEntry> all = audit_.Entries();
  ASSERT_GT(all.size(), before);
  for (std::size_t i = before; i < all.size(); ++i) {
    // Looks through all strings of each new entry, so neither the name nor the password may turn
    // up in the user field or in the text.
    for (const std::string& text : all[i].strings) {
      EXPECT_EQ(text.find(name), std::string::npos) << text;
      EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
  }
  EXPECT_EQ(eventLog_->DefaultUser(), TemporaryUserAuditName);
}

}  // namespace
}  // namespace quorlen
