// A run of the tool over a temporary database with a stand-in for the Force:
// the log line and the forced mark after each outcome of the system's table
// and each end of a wait, a row left to be checked, a row another run holds,
// a mark that cannot be written, and the log lines.
#include "tools/maintenance/not_captured/not_captured_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>

#include "common/base/qv_exception.h"
#include "common/com/outcome_words.h"
#include "common/submission/answer_wait.h"
#include "platform/ascii_text.h"
#include "platform/logged_text.h"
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

// A Force's answer of each outcome of the system's table, as the server's
// comma line gives its message: a link's code and text with the outcome's
// notes. The test reads it back through the same routine the tool uses.
std::string MessageOf(const TOutcomeWords& words) {
  switch (words.outcome) {
    case TOutcome::Approved: return "APPROVED 123456";
    case TOutcome::Declined: return "CALL CENTER";
    default: break;
  }
  std::string message = std::string("H32 Connection Timed out - ") + words.note;
  if (*words.reversalNote != '\0') message += std::string("; ") + words.reversalNote;
  return message;
}

// Whether a Force of this outcome may stand at the host: its row is never
// forced again by the tool and is left for the owner to check.
bool MayStand(TOutcome outcome) {
  return outcome != TOutcome::Approved && outcome != TOutcome::Declined && outcome != TOutcome::NotSent;
}

// Forces one fresh "0NC" row with the outcome given; the log of that run.
class NotCapturedOutcomeTest : public NotCapturedRunTest {
 protected:
  void ForceOnce(const TForceOutcome& outcome) {
    TQVDatabase().Exec("delete from qvtransaction");
    Store(NotCaptured("09:00:00", "101", "1234"));
    log_.clear();
    forces_.clear();
    outcomes_ = {outcome};
    ASSERT_EQ(Run(), TNotCapturedRunEnd::Complete);
    ASSERT_EQ(forces_.size(), 1u);
  }
  // The log's text after the Forcing line, without the time stamps.
  std::vector<std::string> AfterForcing() const {
    std::vector<std::string> texts;
    for (std::size_t i = 4; i < log_.size(); ++i) texts.push_back(log_[i].substr(19));
    return texts;
  }
};

TEST_F(NotCapturedOutcomeTest, EveryOutcomeOfTheTableIsLoggedInItsWordsAndMarkedByIt) {
  for (const TOutcomeWords& words : OutcomeWordsTable()) {
    SCOPED_TRACE(words.name);
    ASSERT_NE(ForceOutcomeRuleOf(words.outcome), nullptr) << "an outcome the tool has no rule for";
    const std::string message = MessageOf(words);
    const bool approved = words.outcome == TOutcome::Approved;
    ASSERT_EQ(OutcomeOf(approved, "", message), words.outcome) << message;
    TForceOutcome answered;
    answered.found = true;
    answered.approved = approved;
    answered.message = message;
    ForceOnce(answered);

    const std::vector<std::string> lines = AfterForcing();
    ASSERT_FALSE(lines.empty());
    const std::string word = approved ? "   Approved" : words.outcome == TOutcome::Declined ? " ! DECLINED"
                                                   : words.outcome == TOutcome::NotSent ? " ! NOT SENT"
                                                                                        : " ? " + UpperCase(words.name);
    EXPECT_EQ(lines[0], word + " - " + message);
    // Only the host's decline is logged as one (a declined reversal is told
    // in the words of an outcome unknown).
    EXPECT_EQ(lines[0].starts_with(" ! DECLINED"), words.outcome == TOutcome::Declined) << lines[0];
    const bool mayStand = MayStand(words.outcome);
    const std::vector<std::string> expected =
        mayStand ? std::vector<std::string>{lines[0], kLeftToCheck} : std::vector<std::string>{lines[0]};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Mark("101"), approved ? "2" : mayStand ? "1" : "");
    // The next run forces the row again only when nothing of it may stand.
    const std::vector<TNotCapturedRow> rows = Rows();
    EXPECT_EQ(CountToForce(rows), !approved && !mayStand ? 1 : 0);
    EXPECT_EQ(AwaitsCheck(rows, 0), mayStand);
  }
}

// The waits that end without an answer: withdrawn before the server took the
// request, it was not sent; taken and never answered, or answered in a way
// that cannot be read, its outcome is unknown.
TEST_F(NotCapturedOutcomeTest, AWaitWithoutAnAnswerIsNotSentOnlyWhenTheRequestWasWithdrawn) {
  struct Case {
    const char* name;
    TForceOutcome outcome;
    const char* line;
    const char* mark;
  };
  const Case cases[] = {
      {"cancelled before the take", NoAnswer(true, kTransactionCanceled), " ! NOT SENT - Transaction canceled", ""},
      {"timed out, request deleted unread", NoAnswer(true, kTransactionTimeOut), " ! NOT SENT - Transaction time-out",
       ""},
      {"timed out as the server took it", NoAnswer(false, kTransactionTimeOut),
       " ? OUTCOME UNKNOWN - Transaction time-out", "1"},
      {"taken and never answered", NoAnswer(false, kTransactionStillHeld),
       " ? OUTCOME UNKNOWN - Transaction time-out - the server still holds the request", "1"},
      {"answered from its row after a restart",
       Answered(false, "UNK OUTCOME UNKNOWN - the server stopped during the call"),
       " ? OUTCOME UNKNOWN - UNK OUTCOME UNKNOWN - the server stopped during the call", "1"},
      {"the comma line's reversal due",
       Answered(false, "H32 Connection Timed out - sent; outcome unknown; reversal due; retried until answered"),
       " ? OUTCOME UNKNOWN, REVERSAL DUE - H32 Connection Timed out - sent; outcome unknown; reversal due; retried "
       "until answered",
       "1"},
      {"a link that reached no host", Answered(false, "H08 Unable to open the line"),
       " ! NOT SENT - H08 Unable to open the line", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceOnce(c.outcome);
    const std::vector<std::string> lines = AfterForcing();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(Mark("101"), c.mark);
    EXPECT_EQ(lines.size(), std::string(c.mark).empty() ? 1u : 2u);
  }
}

// Answers of any shape, as the server's answer file may bring them: the
// outcome is told by the system's one routine and the mark follows it; a
// message that says nothing is a decline, one that names a sent request as
// unknown keeps the mark whatever else it says, and nothing of it can clear
// the mark of a Force that may stand.
TEST_F(NotCapturedOutcomeTest, AnAnswersMessageOfAnyShapeIsReadByTheOneRoutine) {
  struct Case {
    const char* name;
    std::string message;
    const char* mark;
  };
  const std::string huge(100000, 'A');
  const Case cases[] = {
      {"empty", "", ""},
      {"a NUL in the text", std::string("H32 Connection") + '\0' + "Timed out - sent, outcome unknown", "1"},
      {"a NUL before the note", std::string("CALL") + '\0' + " CENTER", ""},
      {"oversize", huge, ""},
      {"oversize, unknown at its end", huge + " - sent, outcome unknown", "1"},
      {"the note in another case", "h32 connection timed out - SENT, OUTCOME UNKNOWN", "1"},
      {"both notes", "H32 Connection Timed out - not sent - sent, outcome unknown", "1"},
      {"the head of a row", "OUTCOME UNKNOWN", "1"},
      {"a decline that quotes nothing", "N", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForceOutcome answered;
    answered.found = true;
    answered.message = c.message;
    ForceOnce(answered);
    EXPECT_EQ(Mark("101"), c.mark);
    ASSERT_FALSE(log_.empty());
    EXPECT_LE(log_[4].size(), kLoggedTextLimit + 64);  // the log's line bound holds
  }
}

// A row an earlier Force left to be checked is named at every later run, with
// or without rows to force, and is not forced.
TEST_F(NotCapturedRunTest, ARowLeftToCheckIsNamedByEveryLaterRunAndNotForced) {
  Store(NotCaptured("09:00:00", "1", "1234"));
  outcomes_ = {Answered(false, "H32 Connection Timed out - sent; outcome unknown")};
  ASSERT_EQ(Run(), TNotCapturedRunEnd::Complete);
  ASSERT_EQ(Mark("1"), "1");
  const std::string at = "03-02-26 10:05:07  ";
  const std::string leftLine = at + "XXXXXXXXXXXX1111 for $12.34 (Receipt R1)" + kAwaitsCheck;

  log_.clear();
  prompt_->ClearShown();
  EXPECT_EQ(Run(), TNotCapturedRunEnd::NothingFound);
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text,
            std::string(kNothingFound) +
                "\n\n1 \"AP NOT CAPTURED\" transactions were not forced again: an earlier Force of each has an "
                "unknown outcome.  Check them with the processor; the log lists them.");
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[3], leftLine);

  Store(NotCaptured("09:01:00", "2", "500"));
  log_.clear();
  outcomes_ = {Answered(true, "APPROVED 654321")};
  EXPECT_EQ(Run(), TNotCapturedRunEnd::Complete);
  ASSERT_EQ(forces_.size(), 2u);
  EXPECT_EQ(forces_.back().receipt, "R2");
  ASSERT_EQ(log_.size(), 6u);
  EXPECT_EQ(log_[3], leftLine);
  EXPECT_EQ(log_[4], at + "Forcing XXXXXXXXXXXX1111 for $5.00 (Receipt R2)");
  EXPECT_EQ(Mark("1") + Mark("2"), "12");
}

// The owner forced such a row at the terminal and the host answered that
// Force with an approval code of its own: the next run names the row no more
// and marks it as an approved Force does, without forcing anything.
TEST_F(NotCapturedRunTest, ARowLeftToCheckIsNamedNoMoreOnceAForceOfItIsApprovedSince) {
  Store(NotCaptured("09:00:00", "1", "1234"));
  outcomes_ = {Answered(false, "H32 Connection Timed out - sent; outcome unknown")};
  ASSERT_EQ(Run(), TNotCapturedRunEnd::Complete);
  ASSERT_EQ(Mark("1"), "1");
  TQVTransactionValues force = Row("09:30:00", "3", "2", "1234");
  force.APPROVALCODE = "100006";
  Store(force);

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    log_.clear();
    prompt_->ClearShown();
    EXPECT_EQ(Run(), TNotCapturedRunEnd::NothingFound);
    ASSERT_EQ(prompt_->Shown().size(), 1u);
    EXPECT_EQ(prompt_->Shown()[0].text, kNothingFound);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(Mark("1"), "2");
  }
  EXPECT_EQ(forces_.size(), 1u);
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
  ASSERT_GE(log_.size(), 2u);
  EXPECT_TRUE(log_[log_.size() - 2].ends_with(std::string(" ? OUTCOME UNKNOWN - ") + kAnswerUnreadable));
  EXPECT_TRUE(log_.back().ends_with(kLeftToCheck));
}

}  // namespace
}  // namespace quorlen::testing
