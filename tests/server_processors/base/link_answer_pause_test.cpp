// The pause of a link whose reversals the host leaves unanswered is cut to
// its first step at the host's answer to any request of that link: the pass
// sends 10 s after the last unanswered try (at once when that is over),
// every row due whatever its own next try, and the runner is told so.
// Another link's answer ends nothing; a try after the answer that meets none
// pauses the link again, longer, until the next answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/store/reversal_notes.h"
#include "server/processors/base/due_reversals.h"
#include "tests/server_processors/base/due_rows_fixture.h"

namespace quorlen {
namespace {

using std::chrono::seconds;

const TReversalTry kReversed{true, true, "00", true};
const TReversalTry kUnanswered{false, false, "H09", true};

class LinkAnswerPauseTest : public testing::TDueRowsTest {
 protected:
  void SetUp() override {
    TDueRowsTest::SetUp();
    SetLinkAnsweredListener([this] { ++told_; });
  }
  void TearDown() override {
    SetLinkAnsweredListener({});
    TDueRowsTest::TearDown();
  }

  // Three sales of the first processor due their reversal, 10.01 the oldest.
  void StoreThree() {
    for (int cents = 1001; cents <= 1003; ++cents) {
      rows_[cents] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), {}, std::to_string(cents));
    }
  }

  // The first processor's link whose host gives every reversal `answer`.
  TDueReversalLink Link(TReversalTry answer) {
    return FirstProcessorLink([this, answer](TDueReversal& due) {
      sent_.push_back(std::stoi(due.Cents));
      return answer;
    });
  }

  TReversalNote Note(int cents) const {
    const std::string text = Description(rows_.at(cents));
    return ReadReversalNote(text.substr(0, text.rfind('|')));
  }

  // Two tries that met no answer: the link pauses ReversalPause(2), and the
  // two rows tried wait their own pauses.
  void TwoUnansweredTries() {
    EXPECT_TRUE(ReverseDueCalls(Link(kUnanswered)));
    PassTime(ReversalPause(1));
    EXPECT_TRUE(ReverseDueCalls(Link(kUnanswered)));
    EXPECT_EQ(sent_, (std::vector<int>{1001, 1002}));
    sent_.clear();
  }

  std::map<int, std::string> rows_;
  std::vector<int> sent_;
  std::atomic<int> told_{0};
};

TEST_F(LinkAnswerPauseTest, AnAnswerToAnotherRequestCutsThePauseAndEveryRowDueGoes) {
  StoreThree();
  TwoUnansweredTries();
  // Paused: nothing goes.
  EXPECT_TRUE(ReverseDueCalls(Link(kReversed)));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(told_.load(), 0);

  // The host answers a sale: the runner is told, and the pause ends one
  // first pause after the last try, not two.
  LinkAnsweredRequest(1);
  EXPECT_EQ(told_.load(), 1);
  EXPECT_TRUE(ReverseDueCalls(Link(kReversed)));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(NextDueReversalTry(), PauseClock() + ReversalPause(1));
  // Then the row never tried goes first, then those waiting their own pauses.
  PassTime(ReversalPause(1));
  EXPECT_TRUE(ReverseDueCalls(Link(kReversed)));
  EXPECT_EQ(sent_, (std::vector<int>{1003, 1001, 1002}));
  for (int cents = 1001; cents <= 1003; ++cents) EXPECT_EQ(Note(cents).State, TReversalState::Reversed) << cents;
}

TEST_F(LinkAnswerPauseTest, AnotherLinksAnswerEndsNothing) {
  StoreThree();
  TwoUnansweredTries();
  // An EFSNet store's host, and the gift-card processor's.
  LinkAnsweredRequest(2, "STORE-0001");
  LinkAnsweredRequest(3);
  EXPECT_EQ(told_.load(), 0);
  EXPECT_TRUE(ReverseDueCalls(Link(kReversed)));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(NextDueReversalTry(), PauseClock() + ReversalPause(2));
}

TEST_F(LinkAnswerPauseTest, ATryAfterTheAnswerThatMeetsNoneAgainPausesTheLinkLonger) {
  StoreThree();
  TwoUnansweredTries();
  // Answered long after the last try: the next pass goes at once.
  PassTime(ReversalPause(1));
  LinkAnsweredRequest(1);
  EXPECT_EQ(told_.load(), 1);
  // One try goes, the host still leaves it unanswered: the rest wait again.
  EXPECT_TRUE(ReverseDueCalls(Link(kUnanswered)));
  EXPECT_EQ(sent_, std::vector<int>{1003});
  EXPECT_EQ(NextDueReversalTry(), PauseClock() + ReversalPause(3));
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(Link(kUnanswered)));
  EXPECT_TRUE(sent_.empty());
  // Until the host answers another request.
  LinkAnsweredRequest(1);
  EXPECT_EQ(told_.load(), 2);
  EXPECT_TRUE(ReverseDueCalls(Link(kUnanswered)));
  EXPECT_EQ(NextDueReversalTry(), PauseClock() + ReversalPause(1));
}

TEST_F(LinkAnswerPauseTest, AnAnswerWithoutAPauseTellsNoOne) {
  StoreThree();
  // Nothing tried yet, and then all answered: no pause to end.
  LinkAnsweredRequest(1);
  EXPECT_TRUE(ReverseDueCalls(Link(kReversed)));
  EXPECT_EQ(sent_.size(), 3u);
  LinkAnsweredRequest(1);
  EXPECT_EQ(told_.load(), 0);
}

}  // namespace
}  // namespace quorlen
