// The tool's main window offscreen, over a temporary database, with scripted
// prompts and a stand-in for the Force.
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"

#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "common/base/qv_exception.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/fixed_pitch_check.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/tools/maintenance/not_captured/not_captured_fixture.h"

namespace quorlen::testing {
namespace {

// Sets only the two Force hooks, so no request leaves the test; the log, the count and the bar are
// read back from the window's own widgets.
class NotCapturedWindowTest : public NotCapturedTest {
 protected:
  // Qt allows no widget before its application object exists, so QtTestApp comes first. The time
  // set here is the 23:59:30 in every expected log line.
  void SetUp() override {
    QtTestApp();
    NotCapturedTest::SetUp();
    RunAt(23, 59, 30);
  }

  TNotCapturedRunHooks Hooks() {
    TNotCapturedRunHooks hooks;
    // Hooks() runs before the window exists, so the lambda looks up form_ only when a Force is
    // written. Tests must therefore keep their window in form_. The label is read at that moment
    // to catch the count belonging to this row.
    hooks.writeForce = [this](const TForceValues& values) {
      counts_.push_back(form_->findChild<QLabel*>("lbCount")->text().toStdString());
      forces_.push_back(values);
      return std::string("answer");
    };
    hooks.waitForce = [this](const std::string&) {
      TForceOutcome outcome;
      // With no outcome queued the Force counts as approved, so a test queues outcomes only when
      // they matter to it.
      if (!outcomes_.empty()) {
        outcome = outcomes_.front();
        outcomes_.pop_front();
      } else {
        outcome.found = true;
        outcome.approved = true;
        outcome.message = "APPROVED";
      }
      return outcome;
    };
    return hooks;
  }

  // Replaces the window of an earlier call, so a reference returned before is no longer valid.
  TForm1& Form() {
    form_ = std::make_unique<TForm1>(Hooks());
    return *form_;
  }
  QPushButton* Button(const char* name) { return form_->findChild<QPushButton*>(name); }
  std::vector<std::string> Log() const { return form_->LogLines(); }

  // Does nothing unless QUORLEN_SCREENSHOTS names a folder. The events are processed first so that
  // the window is laid out before it is grabbed.
  void Screenshot(const char* name) {
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
      form_->show();
      QApplication::processEvents();
      form_->grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  std::unique_ptr<TForm1> form_;
  std::vector<std::string> counts_;
  std::vector<TForceValues> forces_;
  std::deque<TForceOutcome> outcomes_;
};

TEST_F(NotCapturedWindowTest, ShowsItsControlsAsTheToolDoes) {
  TForm1& form = Form();
  EXPECT_FALSE(form.EndRequested());
  EXPECT_TRUE(prompt_->Shown().empty());
  EXPECT_EQ(form.windowTitle(), "Quorlen - \"AP NOT CAPTURED\" Utility  v1.3");
  EXPECT_EQ(form.size(), QSize(662, 499));
  EXPECT_EQ(form.minimumSize(), QSize(540, 499));
  EXPECT_EQ(Button("btnProcess")->text(), "&Process \"AP NOT CAPTURED\" Transactions");
  EXPECT_FALSE(Button("btnSaveLog")->isEnabled());
  EXPECT_EQ(Button("btnExit")->text(), "E&xit");
  auto* end = form.findChild<QDateEdit*>("dtEnd");
  // The end date starts disabled, with both dates on the day of the run.
  EXPECT_FALSE(end->isEnabled());
  EXPECT_EQ(end->date(), QDate(2026, 3, 2));
  EXPECT_EQ(form.findChild<QDateEdit*>("dtStart")->date(), QDate(2026, 3, 2));
  EXPECT_TRUE(testing::DrawsEveryLetterAtOneWidth(form.findChild<QListWidget*>("lbResults")->font()));
  EXPECT_EQ(testing::WindowsTextsOf(form), std::vector<std::string>{});
}

// Clicks twice in one window: first with only an ordinary row stored, then with a row to force and
// the question answered No. Neither run may write a log line, so there is nothing to save and the
// button stays disabled.
TEST_F(NotCapturedWindowTest, NothingFoundOrNoLogsNothing) {
  Store(Row("09:00:00", "1", "1", "100"));
  TForm1& form = Form();
  form.btnProcessClick();
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text, kNothingFound);
  EXPECT_EQ(prompt_->Shown()[0].caption, kNotCapturedCaption);
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(Button("btnSaveLog")->isEnabled());
  Store(NotCaptured("09:01:00", "2", "100"));
  prompt_->QueueAnswer(TPromptAnswer::No);
  form.btnProcessClick();
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(forces_.empty());
  EXPECT_FALSE(Button("btnSaveLog")->isEnabled());
}

TEST_F(NotCapturedWindowTest, ForcesThreeRowsWithCountLogAndBar) {
  Store(NotCaptured("09:00:00", "1", "1234"));
  Store(NotCaptured("09:01:00", "2", "500"));
  Store(NotCaptured("09:02:00", "3", "77"));
  // An answer that was found but not approved is logged as DECLINED. The next outcome has no
  // answer and a withdrawn request, which is logged as NOT SENT.
  TForceOutcome declined;
  declined.found = true;
  declined.message = "DECLINED";
  TForceOutcome timedOut;
  timedOut.requestWithdrawn = true;
  timedOut.message = "Transaction time-out";
  outcomes_ = {TForceOutcome{true, true, "AP 123456", "", "", {}, false}, declined, timedOut};
  TForm1& form = Form();
  auto* bar = form.findChild<QProgressBar*>("ProgressBar1");
  // Qt sends valueChanged only when the value really changes, so the list shows one step for each
  // row and the return to 0 at the end. The maximum stays at the three rows of the run.
  std::vector<int> barValues;
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { barValues.push_back(v); });
  form.btnProcessClick();
  EXPECT_EQ(counts_, (std::vector<std::string>{" 1 / 3", " 2 / 3", " 3 / 3"}));
  EXPECT_EQ(barValues, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(bar->maximum(), 3);
  const std::string at = "03-02-26 23:59:30  ";
  const std::string rule(73, '-');
  // Three heading lines, then two for each Force. None of these outcomes leaves a sale in doubt,
  // so no line about checking follows.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       at + rule,
                       at + "Processing \"AP NOT CAPTURED\" transactions for date range 03-02-26 to 03-02-26",
                       at + rule,
                       at + "Forcing XXXXXXXXXXXX1111 for $12.34 (Receipt R1)",
                       at + "   Approved - AP 123456",
                       at + "Forcing XXXXXXXXXXXX1111 for $5.00 (Receipt R2)",
                       at + " ! DECLINED - DECLINED",
                       at + "Forcing XXXXXXXXXXXX1111 for $0.77 (Receipt R3)",
                       at + " ! NOT SENT - Transaction time-out",
                   }));
  auto* list = form.findChild<QListWidget*>("lbResults");
  // The newest line is the current one, so the list follows the log as it grows.
  EXPECT_EQ(list->currentRow(), list->count() - 1);
  EXPECT_TRUE(Button("btnSaveLog")->isEnabled());
  EXPECT_EQ(prompt_->Shown().back().text, kProcessingComplete);
  Screenshot("not-captured");

  const std::string saved = root_.File("saved.txt");
  // The file exists beforehand, so the exact comparison below also shows that saving replaces the
  // old text instead of adding to it.
  root_.Write("saved.txt", "an older file that is longer than the log");
  form.SaveLogTo(saved);
  std::string expected;
  // Saved lines end in CR LF, the last one included.
  for (const auto& line : Log()) expected += line + "\r\n";
  EXPECT_EQ(root_.Read("saved.txt"), expected);
  // The log shows only the card's last four digits, and the full number must not reach the saved
  // file either.
  EXPECT_EQ(expected.find(kReportCard), std::string::npos);
}

// A Force of unknown outcome, then a run that finds nothing else: the window
// of the second run names the sale left to be checked, and its lines can be
// saved.
TEST_F(NotCapturedWindowTest, AForceOfUnknownOutcomeIsNamedAndItsLinesCanBeSaved) {
  Store(NotCaptured("09:00:00", "1", "1250"));
  TForceOutcome unknown;
  unknown.found = true;
  unknown.message = "H32 Connection Timed out - sent; outcome unknown";
  outcomes_ = {unknown};
  {
    // The inner block ends this reference before the second Form() destroys the window it refers
    // to.
    TForm1& form = Form();
    form.btnProcessClick();
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4], "03-02-26 23:59:30   ? OUTCOME UNKNOWN - H32 Connection Timed out - sent; outcome unknown");
    EXPECT_EQ(log[5], std::string("03-02-26 23:59:30  ") + kLeftToCheck);
  }
  Store(Row("09:01:00", "1", "2", "100"));
  // Drops the first run's boxes, so that the single box counted below belongs to the second run.
  prompt_->ClearShown();
  TForm1& form = Form();
  form.btnProcessClick();
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  // rfind with position 0 tests the start of the text: the usual message, a blank line, then the
  // count of 1.
  EXPECT_EQ(prompt_->Shown()[0].text.rfind(std::string(kNothingFound) + "\n\n1 ", 0), 0u);
  // Three heading lines and the one naming the sale; a Forcing line would make five.
  ASSERT_EQ(Log().size(), 4u);
  EXPECT_EQ(Log()[3], std::string("03-02-26 23:59:30  XXXXXXXXXXXX1111 for $12.50 (Receipt R1)") + kAwaitsCheck);
  EXPECT_TRUE(Button("btnSaveLog")->isEnabled());
  // forces_ belongs to the fixture and covers both windows, so 1 means that the second run forced
  // nothing.
  EXPECT_EQ(forces_.size(), 1u);
  Screenshot("not-captured-left-to-check");
}

TEST_F(NotCapturedWindowTest, AStartAfterTheEndGivesNoRows) {
  Store(NotCaptured("09:00:00", "1", "1234"));
  TForm1& form = Form();
  // The start is now March 3 and the end still March 2. Such a range is simply empty: the stored
  // row is not found and no error is shown.
  form.findChild<QDateEdit*>("dtStart")->setDate(QDate(2026, 3, 3));
  form.btnProcessClick();
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text, kNothingFound);
  EXPECT_TRUE(forces_.empty());
}

TEST_F(NotCapturedWindowTest, AFailureEndsTheRunWithTheErrorAndKeepsTheLog) {
  Store(NotCaptured("09:00:00", "1", "1234"));
  Store(NotCaptured("09:01:00", "2", "500"));
  TNotCapturedRunHooks hooks = Hooks();
  int writes = 0;
  hooks.writeForce = [&](const TForceValues&) -> std::string {
    // The first Force goes through and is approved by default; the second fails while its request
    // is being written.
    if (++writes == 2) throw EQuorlenError("The request cannot be written");
    return "answer";
  };
  form_ = std::make_unique<TForm1>(hooks);
  form_->btnProcessClick();
  // Three heading lines, two for the first Force and the Forcing line of the second, which gets no
  // outcome line.
  EXPECT_EQ(Log().size(), 6u);
  // btnProcessClick catches the exception and shows its text in a box, under the title and not the
  // caption used for the tool's questions.
  EXPECT_EQ(prompt_->Shown().back().text, "The request cannot be written");
  EXPECT_EQ(prompt_->Shown().back().caption, kNotCapturedTitle);
  // Saving stays disabled after a failed run, even though the log holds lines.
  EXPECT_FALSE(Button("btnSaveLog")->isEnabled());
  // A wait cursor left behind by the failure would stay over the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(NotCapturedWindowTest, NotTheServersComputerEndsTheProgram) {
  TVSKKDRini settings;
  settings.Load();
  // This has to be saved before the window is made, because its constructor already checks the
  // setting and shows the box.
  settings.UseLocalModem = false;
  settings.Save();
  TForm1& form = Form();
  EXPECT_TRUE(form.EndRequested());
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text,
            "The \"AP NOT CAPTURED\" utility must be run on the same computer the Quorlen Server is running on.");
  EXPECT_EQ(prompt_->Shown()[0].caption, kNotCapturedCaption);
  EXPECT_EQ(prompt_->Shown()[0].buttons, TPromptButtons::YesNo);
  form.show();
  // The window closes by itself once shown, from the event loop, so the test lets events run for
  // up to about a second (100 waits of 10 ms) and stops as soon as it is gone.
  for (int i = 0; i < 100 && form.isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace quorlen::testing
