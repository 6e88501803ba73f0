// The purge dialog, headless, over a database seeded through the one insert of
// the system under a key held by the real key service: its opening, the
// phrase and age checks, the question, and what a purge that succeeds or fails
// shows and writes to the audit log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/store/qv_database.h"
#include "common/system/sys_event_log.h"
#include "platform/system_root.h"
#include "server/shell/forms/Fpurgeccnumbers.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/purge_rows.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::PromptScript;
using testing::PurgeRow;

// Runs the purge dialog against real rows, with the clock fixed at 13 December 2026 so that the
// cut-off is 14 October. Each test types the phrase, queues an answer if the question is to get a
// Yes, and calls StartPurge; it then compares the prompts shown, the account numbers stored and
// the audit entries written. The fixture keeps the seeded rows, so a refused or failed purge can
// be checked as having changed nothing. AuditMoment puts a FIFO in place of the audit file to
// catch the state of the database when the entry is written.
constexpr const char* kQuestion = "Purge all credit card numbers on transactions 60 days old or older?";
constexpr const char* kTooRecent = "A minimum of 60 days history must be retained";
// The whole audit text for the seeded rows: the cut-off as month-day-year, then the number of rows
// the purge changed.
constexpr const char* kPurgedEntry =
    "Credit card numbers purged.  Purge of account numbers recorded prior to 10-14-2026.  Rows changed: 5";

// The plain accounts as stored now.
std::vector<std::string> PlainAccounts() {
  std::vector<std::string> accounts;
  for (const PurgeRow& row : testing::ReadRows()) accounts.push_back(row.Account);
  return accounts;
}

class PurgeDialogTest : public testing::SettingsTest {
 protected:
  // The order matters: the clock is fixed before the form is made, because the form takes its
  // opening date from today, and the key service runs before the rows are stored, because their
  // numbers are encrypted under its key.
  void SetUp() override {
    SettingsTest::SetUp();
    testing::QtTestApp();
    BeTheServer();
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    // 60 days before 13 December is 14 October.
    testing::FixClock(2026, 12, 13, 15, 30);
    keyService_ = std::make_unique<testing::RunningKeyService>();
    seeded_ = testing::RowsAroundCutOff("2026-10-13", "2026-10-14");
    testing::StoreRows(seeded_);
    SetSysEventLog(&log_);
    form_ = std::make_unique<TfrmPurgeCCNumbers>();
  }
  // Takes things down in reverse. The log pointer is cleared because log_ dies with the fixture,
  // and the default retry policy is put back because one test shortens it for every database
  // opened later.
  void TearDown() override {
    form_.reset();
    SetSysEventLog(nullptr);
    TQVDatabase::SetDefaultRetryPolicy({});
    keyService_.reset();
    SettingsTest::TearDown();
  }

  template <class W = QWidget>
  W* Get(const char* name) {
    W* control = form_->findChild<W*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QDate Date() { return Get<QDateEdit>("dtPurgeDate")->date(); }
  int Days() { return Get<QSpinBox>("spinDays")->value(); }
  void Type(const char* phrase) { Get<QLineEdit>("txtCoverButt")->setText(phrase); }
  void StartPurge() { Get<QPushButton>("btnOK")->click(); }
  // Returns the last string of each entry written by the server, and on the way checks that the
  // entry has event id 8 and names no user.
  std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      // The key service started by the test writes its own entries beside ours.
      if (entry.source != "Quorlen Server") continue;
      EXPECT_EQ(entry.eventId, 8u);
      EXPECT_EQ(entry.strings.front(), "N/A");  // no program user
      texts.push_back(entry.strings.back());
    }
    return texts;
  }
  static std::vector<std::string> Accounts() { return PlainAccounts(); }
  // The seeded accounts in the order they were stored, to be compared as a whole with Accounts().
  std::vector<std::string> Seeded() const {
    std::vector<std::string> accounts;
    for (const PurgeRow& row : seeded_) accounts.push_back(row.Account);
    return accounts;
  }

  testing::AuditCapture audit_;
  // Entries() filters on this source name, so the two have to match.
  TSysEventLog log_{"Quorlen Server"};
  // A Yes has to be queued before StartPurge; the tests that queue nothing get No to the question.
  PromptScript prompt_;
  std::unique_ptr<testing::RunningKeyService> keyService_;
  std::vector<PurgeRow> seeded_;
  std::unique_ptr<TfrmPurgeCCNumbers> form_;
};

TEST_F(PurgeDialogTest, OpensSixtyDaysBackWithItsTextsAndKeepsDateAndCountTogether) {
  EXPECT_EQ(form_->windowTitle(), "Purge Credit Card Numbers");
  EXPECT_EQ(form_->findChild<QGroupBox*>()->title(), "Purge Credit Card Numbers");
  EXPECT_EQ(Get<QLabel>("lblCoverButt")->text(), "\"Purge credit card numbers\"");
  EXPECT_EQ(Get<QPushButton>("btnOK")->text(), "Start Purge");
  EXPECT_EQ(Get<QPushButton>("btnCancel")->text(), "Cancel");
  const QStringList memo = Get<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
  ASSERT_EQ(memo.size(), 15);
  EXPECT_EQ(memo[0], "This option will purge encrypted credit card numbers from the history file to remove potential ");
  EXPECT_EQ(memo[2], "overwritten with a 'replacement' card number, such as 4000000000000000 or ");
  EXPECT_EQ(memo[5],
            "This change is permanent, so it is VERY important to ensure that this history is no longer needed.  ");
  EXPECT_EQ(memo[14], "and report the same totals after purging credit card number information.");
  for (int empty : {4, 9, 12}) EXPECT_TRUE(memo[empty].isEmpty()) << empty;

  EXPECT_EQ(Date(), QDate(2026, 10, 14));
  EXPECT_EQ(Days(), 60);
  // The link works both ways: 90 days before 13 December is 14 September, and a date set by hand
  // changes the count.
  Get<QSpinBox>("spinDays")->setValue(90);
  EXPECT_EQ(Date(), QDate(2026, 9, 14));
  Get<QDateEdit>("dtPurgeDate")->setDate(QDate(2026, 12, 20));
  // A future date gives a negative count, here 20 December against the 13th; it is refused only
  // when the purge is started.
  EXPECT_EQ(Days(), -7);

  // Esc closes it as Cancel does.
  form_->show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the form, so the test does not depend on which window has the keyboard focus.
  QApplication::sendEvent(form_.get(), &esc);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->result(), QDialog::Rejected);

  // With QUORLEN_SCREENSHOT_DIR set the dialog is saved as a picture to look at.
  if (const char* shots = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    form_ = std::make_unique<TfrmPurgeCCNumbers>();
    form_->show();
    QApplication::processEvents();
    form_->grab().save(QString(shots) + "/purge-dialog.png");
  }
}

TEST_F(PurgeDialogTest, ThePhraseMustBeExactWithOrWithoutItsQuotesAndNoChangesNothing) {
  // Both quotes or none are accepted. One quote, a trailing or doubled space, or another letter
  // case is not.
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {
      {"\"Purge credit card numbers\"", true},  {"Purge credit card numbers", true},
      {"Purge credit card numbers ", false},    {"purge credit card numbers", false},
      {"\"Purge credit card numbers", false},    {"", false},
      {"Purge  credit card numbers", false},
  };
  for (const auto& c : cases) {
    prompt_->ClearShown();
    Type(c.typed);
    StartPurge();
    const std::vector<TPromptRequest> shown = prompt_->Shown();
    ASSERT_EQ(shown.size(), 1u) << c.typed;
    EXPECT_EQ(shown[0].caption, "Quorlen");
    if (c.accepted) {
      EXPECT_EQ(shown[0].text, kQuestion) << c.typed;
      EXPECT_EQ(shown[0].buttons, TPromptButtons::YesNo);
    } else {
      EXPECT_EQ(shown[0].text, "Please type in the exact phrase - \"Purge credit card numbers\"") << c.typed;
      EXPECT_EQ(shown[0].icon, TPromptIcon::Warning);
    }
  }
  // Every question was answered No.
  EXPECT_EQ(Accounts(), Seeded());
  // A purge that was declined or never reached the question leaves no audit entry.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PurgeDialogTest, LessThanSixtyDaysOrAFutureDateIsRefusedAndSetBackToSixty) {
  Type("Purge credit card numbers");
  // Expects the refusal to be the only prompt, so the question was not asked, and the date and
  // count to be back at 60 days. Each case therefore starts from the same state.
  const auto refused = [&](const char* what) {
    prompt_->ClearShown();
    StartPurge();
    EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kTooRecent}) << what;
    EXPECT_EQ(Date(), QDate(2026, 10, 14)) << what;
    EXPECT_EQ(Days(), 60) << what;
  };
  Get<QSpinBox>("spinDays")->setValue(59);
  refused("59 days");
  Get<QDateEdit>("dtPurgeDate")->setDate(QDate(2026, 12, 14));
  refused("tomorrow");
  // 15 October is 59 days back, one day inside the history that must be kept.
  Get<QDateEdit>("dtPurgeDate")->setDate(QDate(2026, 10, 15));
  refused("a day short");

  prompt_->ClearShown();
  // Past the minimum the question appears and carries the count from the dialog, 61 here.
  Get<QSpinBox>("spinDays")->setValue(61);
  StartPurge();
  EXPECT_EQ(prompt_->Texts(),
            std::vector<std::string>{"Purge all credit card numbers on transactions 61 days old or older?"});
  EXPECT_EQ(Accounts(), Seeded());
  EXPECT_TRUE(Entries().empty());
}

// Reads the entries that go to a FIFO in place of the audit file, and looks at
// the database at the moment the writer opens it: what the audit entry is
// written after.
class AuditMoment {
 public:
  // Has to be built before the purge starts, because it points the audit variable at the FIFO. The
  // earlier value is copied, since setenv may invalidate the pointer getenv returned.
  explicit AuditMoment(const std::string& fifo) : fifo_(fifo) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (const char* previous = std::getenv(kEventLogFileVariable)) previous_ = previous;
    ::setenv(kEventLogFileVariable, fifo.c_str(), 1);
    // Opening a FIFO for reading blocks until a writer opens it, so this needs a thread of its
    // own.
    reader_ = std::thread([this] {
      const int fd = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      // The open has just returned, so the audit writer has arrived; the accounts are read before
      // any of its text.
      accountsWhenOpened_ = PlainAccounts();
      char buffer[4096];
      // read returns 0 once the writer has closed its end, which ends the loop.
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<size_t>(n));
      ::close(fd);
    });
  }
  // Lets the reader go when nothing was written, and waits for it.
  void Finish() {
    // If the reader is still waiting in its open, this one succeeds and releases it. If the reader
    // has gone, the non-blocking open fails at once instead of hanging.
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    // The reader fills the accounts and the text without a lock, so both may be read only after
    // this join.
    reader_.join();
    ::setenv(kEventLogFileVariable, previous_.c_str(), 1);
  }
  const std::vector<std::string>& AccountsWhenOpened() const { return accountsWhenOpened_; }
  const std::string& Text() const { return text_; }

 private:
  std::string fifo_;
  std::string previous_;
  std::thread reader_;
  std::vector<std::string> accountsWhenOpened_;
  std::string text_;
};

TEST_F(PurgeDialogTest, APurgeReplacesOldNumbersAndIsAuditedAfterItsCommitWithTheRowCount) {
  Type("\"Purge credit card numbers\"");
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  AuditMoment moment(root_.File("audit.fifo"));
  StartPurge();
  moment.Finish();
  EXPECT_EQ(prompt_->Texts(), (std::vector<std::string>{kQuestion, "Purge completed"}));
  EXPECT_EQ(prompt_->Shown()[1].icon, TPromptIcon::Information);
  // No override cursor is left on the application once the purge is over.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_NE(moment.Text().find(kPurgedEntry), std::string::npos) << moment.Text();
  const std::vector<std::string> purged = Accounts();
  // The accounts seen when the audit file was opened are already the final ones, so the entry
  // follows the commit.
  EXPECT_EQ(moment.AccountsWhenOpened(), purged);
  // Without this the comparison above would also hold for a purge that did nothing.
  EXPECT_NE(purged, Seeded());

  const std::vector<PurgeRow> rows = testing::ReadRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    // Year-month-day text sorts as dates do: a row of 2026-10-13 is old, one of 2026-10-14 is
    // kept.
    const bool old = rows[i].Stored < "2026-10-14";
    const std::string& type = rows[i].AccountType;
    if (old && type == "VIS") {
      EXPECT_EQ(rows[i].Account, "4000000000000000");
    } else if (old && type == "JCB") {
      EXPECT_EQ(rows[i].Account, "3528000000000000");
    } else if (!old || type == "DIS" || type == "DBT") {
      // Rows from the cut-off on keep their number, and so do old rows of type DIS or DBT.
      EXPECT_EQ(rows[i].Account, seeded_[i].Account) << type;
    }
    EXPECT_EQ(rows[i].CheckAccount, seeded_[i].CheckAccount);
  }

  // The same date again: the same plain numbers, the same count, a second entry.
  prompt_->ClearShown();
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  StartPurge();
  EXPECT_EQ(prompt_->Texts(), (std::vector<std::string>{kQuestion, "Purge completed"}));
  EXPECT_EQ(Accounts(), purged);
  // Only the second purge is here; the first entry went to the FIFO, and Finish has since put the
  // audit variable back.
  EXPECT_EQ(Entries(), std::vector<std::string>{kPurgedEntry});
  // The dialog stays open for another purge; Cancel closes it.
  Get<QPushButton>("btnCancel")->click();
  EXPECT_EQ(form_->result(), QDialog::Rejected);
}

TEST_F(PurgeDialogTest, APurgeThatMeetsALockHeldPastTheRetriesChangesNothingAndSaysItFailed) {
  // A short policy makes the purge give up within moments instead of waiting out the normal
  // retries.
  TQVDatabase::SetDefaultRetryPolicy({3, std::chrono::milliseconds(2)});
  TQVDatabase holder;
  // BEGIN IMMEDIATE takes the write lock at once, before any row is written, so the purge cannot
  // get it.
  holder.Exec("BEGIN IMMEDIATE");
  Type("Purge credit card numbers");
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  StartPurge();
  holder.Rollback();

  const std::vector<TPromptRequest> shown = prompt_->Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, kQuestion);
  EXPECT_EQ(shown[1].icon, TPromptIcon::Error);
  EXPECT_EQ(shown[1].caption, "Quorlen");
  EXPECT_NE(shown[1].text.find("locked"), std::string::npos) << shown[1].text;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Accounts(), Seeded());
  // A failed purge is audited too, and the entry ends with the same error text the user was shown.
  EXPECT_EQ(Entries(), std::vector<std::string>{
                           "Credit card number purge failed.  Purge of account numbers recorded prior to "
                           "10-14-2026 was not done: " + shown[1].text});
}

}  // namespace
}  // namespace quorlen
