// A pass over the reversals due: a reversal the host never answers waits its
// own growing pause and holds none of the others; a try that reaches no host
// ends the pass, and the link's next pass takes every row due whatever its
// pause; a link that cannot reverse reads nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/store/due_reversal_rows.h"
#include "common/store/reversal_notes.h"
#include "server/processors/base/due_reversals.h"
#include "tests/server_processors/base/due_rows_fixture.h"

namespace quorlen {
namespace {

using std::chrono::seconds;

seconds Now() {
  return std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch());
}

const TReversalTry kReversed{true, true, "00", true};
const TReversalTry kUnanswered{false, false, "H09", true};
const TReversalTry kNotReached{false, false, "H1032", false};

class DueReversalPassTest : public testing::TDueRowsTest {
 protected:
  // Five sales of the first processor due their reversal, 10.01 the oldest.
  void StoreFive() {
    for (int cents = 1001; cents <= 1005; ++cents) {
      rows_[cents] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), {}, std::to_string(cents));
    }
  }

  // The link whose host gives each amount its answer (`others` to the rest);
  // the amounts sent, in order.
  TDueReversalLink Link(std::map<int, TReversalTry> answers, TReversalTry others, bool canReverse = true) {
    return {.Operation = "ReverseDueCalls",
            .Kind = "sale",
            .Processor = 1,
            .Merchant = {},
            .DefaultType = "1",
            .CanReverse = canReverse,
            .Send = [this, answers, others](TDueReversal& due) {
              const int cents = std::stoi(due.Cents);
              sent_.push_back(cents);
              const auto found = answers.find(cents);
              return found == answers.end() ? others : found->second;
            }};
  }

  TReversalNote Note(int cents) const {
    const std::string text = Description(rows_.at(cents));
    return ReadReversalNote(text.substr(0, text.rfind('|')));
  }
  std::string ReversalNo(int cents) const {
    const std::string text = Description(rows_.at(cents));
    return text.substr(text.rfind('|') + 1);
  }
  static void SetReversalNo(const std::string& qvid, const std::string& value) {
    TQVDatabase().Exec("update QVTRANSACTION set REVERSALNO = ? where QVID = ?", {value, qvid});
  }

  std::map<int, std::string> rows_;
  std::vector<int> sent_;
};

TEST_F(DueReversalPassTest, OneTheHostNeverAnswersHoldsNoneOfTheOthers) {
  StoreFive();
  const TDueReversalLink link = Link({{1001, kUnanswered}}, kReversed);
  const seconds before = Now();
  EXPECT_TRUE(ReverseDueCalls(link));
  const seconds after = Now();
  EXPECT_EQ(sent_, (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
  for (int cents = 1002; cents <= 1005; ++cents) EXPECT_EQ(Note(cents).State, TReversalState::Reversed) << cents;
  EXPECT_EQ(Note(1001).State, TReversalState::Due);
  EXPECT_EQ(Note(1001).Tries, 1);
  const std::optional<seconds> next = ReadReversalNextTry(ReversalNo(1001));
  ASSERT_TRUE(next.has_value()) << ReversalNo(1001);
  EXPECT_GE(*next, before + ReversalPause(1));
  EXPECT_LE(*next, after + ReversalPause(1));

  // Its next try has not come: a pass now sends nothing.
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(link));
  EXPECT_TRUE(sent_.empty());

  // Once it has, it goes again, and waits longer after a second miss.
  SetReversalNo(rows_[1001], ReversalNextTry(Now() - seconds(1)));
  const seconds again = Now();
  EXPECT_TRUE(ReverseDueCalls(link));
  EXPECT_EQ(sent_, std::vector<int>{1001});
  EXPECT_EQ(Note(1001).Tries, 2);
  const std::optional<seconds> later = ReadReversalNextTry(ReversalNo(1001));
  ASSERT_TRUE(later.has_value());
  EXPECT_GE(*later, again + ReversalPause(2));
}

TEST_F(DueReversalPassTest, AHostThatAnswersNoneEndsThePassAfterAFewTries) {
  StoreFive();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kUnanswered)));
  EXPECT_EQ(sent_, (std::vector<int>{1001, 1002, 1003}));
  EXPECT_EQ(Note(1004).Tries, 0);
  EXPECT_EQ(ReversalNo(1004), "");
  // The next pass goes on with the rows not tried yet.
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_EQ(sent_, (std::vector<int>{1004, 1005}));
}

TEST_F(DueReversalPassTest, ALinkDownEndsThePassAndItsNextPassTakesEveryRowDue) {
  StoreFive();
  EXPECT_FALSE(ReverseDueCalls(Link({}, kNotReached)));
  EXPECT_EQ(sent_, std::vector<int>{1001});
  EXPECT_EQ(Note(1001).Tries, 1);
  EXPECT_TRUE(ReadReversalNextTry(ReversalNo(1001)).has_value());
  // Still down: the probe is a row not tried yet, and the pass ends at it.
  sent_.clear();
  EXPECT_FALSE(ReverseDueCalls(Link({}, kNotReached)));
  EXPECT_EQ(sent_, std::vector<int>{1002});

  // The host is back: every row goes in this pass, those never tried first,
  // then by their next try, whatever pause the outage left them.
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_EQ(sent_, (std::vector<int>{1003, 1004, 1005, 1001, 1002}));
  for (int cents = 1001; cents <= 1005; ++cents) EXPECT_EQ(Note(cents).State, TReversalState::Reversed) << cents;

  // The link is up: a row whose pause is not over waits it again.
  rows_[1006] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1", 1),
                      ReversalNextTry(Now() + seconds(60)), "1006");
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_TRUE(sent_.empty());
}

// Over a connection that has no reversal the pass reads nothing: not even
// the index of the rows due is looked for.
TEST_F(DueReversalPassTest, ALinkThatCannotReverseReadsNothing) {
  StoreFive();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed, false)));
  EXPECT_TRUE(sent_.empty());
  TQVDatabase database;
  database.Exec("select count(*) from sqlite_master where type = 'index' and sql like '%REVERSALNO%'");
  ASSERT_TRUE(database.Next());
  EXPECT_EQ(database.Column(1).AsString(), "0");
  EXPECT_EQ(Note(1001).Tries, 0);
}

TEST(ReversalPause, GrowsWithTheTriesUpToTenMinutes) {
  const struct {
    int tries;
    seconds pause;
  } cases[] = {{0, seconds(10)}, {1, seconds(10)}, {2, seconds(20)}, {3, seconds(40)}, {6, seconds(320)},
               {7, seconds(600)}, {50, seconds(600)}, {999999, seconds(600)}};
  for (const auto& c : cases) EXPECT_EQ(ReversalPause(c.tries), c.pause) << c.tries;
}

}  // namespace
}  // namespace quorlen
