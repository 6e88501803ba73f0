// A run of the tool over a temporary database with a stand-in for the Force:
// the forced mark after each outcome, a row another run holds, a mark that
// cannot be written, and the log lines.
#include "tools/maintenance/not_captured/not_captured_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>

#include "common/base/qv_exception.h"
#include "tests/tools/maintenance/not_captured/not_captured_fixture.h"
#include "tools/maintenance/not_captured/forced_mark.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

class NotCapturedRunTest : public NotCapturedTest {
 protected:
  void SetUp() override {
    NotCapturedTest::SetUp();
    RunAt(10, 5, 7);
  }

  // Hooks that record the log and the Forces and answer from `outcomes`.
  TNotCapturedRunHooks Hooks() {
    TNotCapturedRunHooks hooks;
    hooks.log = [this](const std::string& text) { log_.push_back(NotCapturedLogLine(text)); };
    hooks.count = [this](const std::string& text) { counts_.push_back(text); };
    hooks.progress = [](int, int) {};
    hooks.pump = [] {};
    hooks.writeForce = [this](const TForceValues& values) {
      forces_.push_back(values);
      return std::string("answer");
    };
    hooks.waitForce = [this](const std::string&) {
      TForceOutcome outcome = outcomes_.front();
      outcomes_.pop_front();
      return outcome;
    };
    return hooks;
  }

  TNotCapturedRunEnd Run() { return RunNotCaptured(Day(2), Day(2), Hooks()); }

  static TForceOutcome Answered(bool approved, const char* message) {
    TForceOutcome o;
    o.found = true;
    o.approved = approved;
    o.message = message;
    return o;
  }
  static TForceOutcome NoAnswer(bool withdrawn, const char* message) {
    TForceOutcome o;
    o.requestWithdrawn = withdrawn;
    o.message = message;
    return o;
  }

  std::vector<std::string> log_;
  std::vector<std::string> counts_;
  std::vector<TForceValues> forces_;
  std::deque<TForceOutcome> outcomes_;
};

TEST_F(NotCapturedRunTest, TheMarkFollowsTheOutcome) {
  struct Case {
    const char* name;
    TForceOutcome outcome;
    const char* mark;
    bool unknownLine;
  };
  const Case cases[] = {
      {"approved", Answered(true, "APPROVED"), "2", false},
      {"declined", Answered(false, "DECLINED"), "", false},
      {"cancelled before the take", NoAnswer(true, "Transaction canceled"), "", false},
      {"timed out, request deleted unread", NoAnswer(true, "Transaction time-out"), "", false},
      {"taken and never answered", NoAnswer(false, "Transaction time-out"), "1", true},
  };
  int item = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase().Exec("delete from qvtransaction");
    const std::string it = std::to_string(++item);
    Store(NotCaptured("09:00:00", it, "1234"));
    log_.clear();
    forces_.clear();
    outcomes_ = {c.outcome};
    EXPECT_EQ(Run(), TNotCapturedRunEnd::Complete);
    ASSERT_EQ(forces_.size(), 1u);
    EXPECT_EQ(Mark(it), c.mark);
    const bool unknown = !log_.empty() && log_.back().ends_with(kOutcomeUnknown);
    EXPECT_EQ(unknown, c.unknownLine);
    // The next run forces the row again only when the mark went back.
    EXPECT_EQ(CountToForce(Rows()), std::string(c.mark).empty() ? 1 : 0);
  }
}

TEST_F(NotCapturedRunTest, LogsEachForceExactly) {
  Store(NotCaptured("09:00:00", "1", "1234"));
  Store(Row("09:01:00", "1", "2", "500"));
  Store(NotCaptured("09:02:00", "3", "-250"));
  outcomes_ = {Answered(true, "APPROVED 123456"), Answered(false, "CALL CENTER")};
  EXPECT_EQ(Run(), TNotCapturedRunEnd::Complete);
  const std::string at = "03-02-26 10:05:07  ";
  const std::string rule(73, '-');
  EXPECT_EQ(log_, (std::vector<std::string>{
                      at + rule,
                      at + "Processing \"AP NOT CAPTURED\" transactions for date range 03-02-26 to 03-02-26",
                      at + rule,
                      at + "Forcing XXXXXXXXXXXX1111 for $12.34 (Receipt R1)",
                      at + "   Approved - APPROVED 123456",
                      at + "Forcing XXXXXXXXXXXX1111 for ($2.50) (Receipt R3)",
                      at + " ! DECLINED - CALL CENTER",
                  }));
  EXPECT_EQ(counts_, (std::vector<std::string>{" 1 / 2", " 2 / 2"}));
  ASSERT_EQ(forces_.size(), 2u);
  EXPECT_EQ(forces_[0].account, kReportCard);
  EXPECT_EQ(forces_[0].expiry, "1226");
  EXPECT_EQ(forces_[0].amountCents, "1234");
  EXPECT_EQ(forces_[0].approvalCode, "A1");
  EXPECT_EQ(forces_[0].receipt, "R1");
  const auto shown = prompt_->Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            "2 \"AP NOT CAPTURED\" transactions were found. \n\nForce transactions into current batch now?");
  EXPECT_EQ(shown[0].caption, kNotCapturedCaption);
  EXPECT_EQ(shown[1].text, kProcessingComplete);
}

TEST_F(NotCapturedRunTest, NothingFoundOrNotConfirmedLogsNothing) {
  Store(Row("09:00:00", "1", "1", "100"));
  EXPECT_EQ(Run(), TNotCapturedRunEnd::NothingFound);
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text, kNothingFound);
  Store(NotCaptured("09:01:00", "2", "100"));
  prompt_->QueueAnswer(TPromptAnswer::No);
  EXPECT_EQ(Run(), TNotCapturedRunEnd::NotConfirmed);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(forces_.empty());
  EXPECT_EQ(Mark("2"), "");
}

TEST_F(NotCapturedRunTest, ARowAnotherRunTookIsSkipped) {
  Store(NotCaptured("09:00:00", "1", "100"));
  Store(NotCaptured("09:01:00", "2", "200"));
  const auto loaded = Rows();
  // The other run takes row 1 after this run loaded the list.
  ASSERT_TRUE(TakeForForce(loaded[0].qvid));
  EXPECT_FALSE(TakeForForce(loaded[0].qvid));
  TNotCapturedRunHooks hooks = Hooks();
  hooks.load = [&](const LocalDateTime&, const LocalDateTime&) { return loaded; };
  outcomes_ = {Answered(true, "APPROVED")};
  EXPECT_EQ(RunNotCaptured(Day(2), Day(2), hooks), TNotCapturedRunEnd::Complete);
  ASSERT_EQ(forces_.size(), 1u);
  EXPECT_EQ(forces_[0].receipt, "R2");
  EXPECT_TRUE(log_[4].ends_with(kTakenElsewhere));
  EXPECT_EQ(Mark("1"), "1");
  EXPECT_EQ(Mark("2"), "2");
}

TEST_F(NotCapturedRunTest, AMarkThatCannotBeWrittenEndsTheRunBeforeAnyForce) {
  Store(NotCaptured("09:00:00", "1", "100"));
  const TQVRetryPolicy previous = TQVDatabase::DefaultRetryPolicy();
  TQVDatabase::SetDefaultRetryPolicy({3, 2ms});
  {
    TQVDatabase holder;
    holder.Exec("begin immediate");
    EXPECT_THROW(Run(), std::exception);
    holder.Exec("rollback");
  }
  TQVDatabase::SetDefaultRetryPolicy(previous);
  EXPECT_TRUE(forces_.empty());
  EXPECT_EQ(Mark("1"), "");
}

TEST_F(NotCapturedRunTest, ARequestThatCannotBeWrittenEndsTheRunAndFreesTheRow) {
  Store(NotCaptured("09:00:00", "1", "100"));
  Store(NotCaptured("09:01:00", "2", "200"));
  TNotCapturedRunHooks hooks = Hooks();
  hooks.writeForce = [](const TForceValues&) -> std::string { throw EQuorlenError("disk full"); };
  EXPECT_THROW(RunNotCaptured(Day(2), Day(2), hooks), EQuorlenError);
  EXPECT_EQ(Mark("1"), "");
  EXPECT_EQ(Mark("2"), "");
  EXPECT_EQ(log_.size(), 4u);
}

TEST_F(NotCapturedRunTest, AnAnswerThatCannotBeReadEndsTheRunAndKeepsTheMark) {
  Store(NotCaptured("09:00:00", "1", "100"));
  Store(NotCaptured("09:01:00", "2", "200"));
  TNotCapturedRunHooks hooks = Hooks();
  hooks.waitForce = [](const std::string&) -> TForceOutcome { throw EQuorlenError("answer unreadable"); };
  EXPECT_THROW(RunNotCaptured(Day(2), Day(2), hooks), EQuorlenError);
  EXPECT_EQ(forces_.size(), 1u);
  EXPECT_EQ(Mark("1"), "1");
  EXPECT_EQ(Mark("2"), "");
  ASSERT_FALSE(log_.empty());
  EXPECT_TRUE(log_.back().ends_with(kOutcomeUnknown));
}

}  // namespace
}  // namespace quorlen::testing
