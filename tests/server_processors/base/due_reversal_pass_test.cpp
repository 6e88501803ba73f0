// A pass over the reversals due: a reversal the host never answers waits its
// own growing pause and holds the others one pause of the link at most; a
// host that answers none gets one try a pause; a try that reaches no host
// ends the pass, and the link's next pass takes every row due whatever its
// pause; the runner is told when a row left waiting may go; a link that
// cannot reverse reads nothing; rows whose reversal the host declined take no
// room in a pass, which goes in the order of the next tries; a request for
// the link in hand goes before every try, another processor's does not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/store/due_reversal_rows.h"
#include "common/store/reversal_notes.h"
#include "server/processors/base/due_reversals.h"
#include "platform/local_server/server_connection.h"
#include "server/processors/base/requests_first.h"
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

  // The same link, `atFirst` run while the pass's first try is at the host.
  TDueReversalLink LinkHeldAtItsFirstTry(std::function<void()> atFirst) {
    TDueReversalLink link = Link({}, kReversed);
    link.Send = [this, send = link.Send, atFirst = std::move(atFirst)](TDueReversal& due) {
      const TReversalTry answer = send(due);
      if (sent_.size() == 1) atFirst();
      return answer;
    };
    return link;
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

// A pass that does not reach a link this time (its store gone, its link not
// up for reversals) leaves no moment of the last pass behind: a moment
// already past would call the runner back every second.
TEST_F(DueReversalPassTest, APassThatReachesNoLinkLeavesNoMomentOfTheLast) {
  StoreFive();
  EXPECT_TRUE(ReverseDueCalls(Link({{1001, kUnanswered}}, kReversed)));
  ASSERT_TRUE(NextDueReversalTry().has_value());
  PassTime(ReversalPause(1) + seconds(1));
  StartDueReversalPass();
  EXPECT_FALSE(NextDueReversalTry().has_value());
}

// The one the host never answers waits its own pause, and holds the others
// for one pause of the link only: the first answer ends the link's pause.
TEST_F(DueReversalPassTest, OneTheHostNeverAnswersHoldsNoneOfTheOthers) {
  StoreFive();
  const TDueReversalLink link = Link({{1001, kUnanswered}}, kReversed);
  const seconds before = Now();
  EXPECT_TRUE(ReverseDueCalls(link));
  const seconds after = Now();
  EXPECT_EQ(sent_, std::vector<int>{1001});
  EXPECT_EQ(Note(1001).State, TReversalState::Due);
  EXPECT_EQ(Note(1001).Tries, 1);
  const std::optional<seconds> next = ReadReversalNextTry(ReversalNo(1001));
  ASSERT_TRUE(next.has_value()) << ReversalNo(1001);
  EXPECT_GE(*next, before + ReversalPause(1));
  EXPECT_LE(*next, after + ReversalPause(1));
  // The runner is told when the link's pause ends, a request or not.
  EXPECT_EQ(NextDueReversalTry(), PauseClock() + ReversalPause(1));

  PassTime(ReversalPause(1));
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(link));
  EXPECT_EQ(sent_, (std::vector<int>{1002, 1003, 1004, 1005}));
  for (int cents = 1002; cents <= 1005; ++cents) EXPECT_EQ(Note(cents).State, TReversalState::Reversed) << cents;
  // Its own next try has not come: the runner is told when it does.
  const std::optional<std::chrono::steady_clock::time_point> comes = NextDueReversalTry();
  ASSERT_TRUE(comes.has_value());
  EXPECT_LE(*comes, PauseClock() + ReversalPause(1));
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

// A host that takes reversals and answers none: one try a pause of the link,
// the pause growing with its tries as a row's does; nothing is read while it
// lasts, and the first answer ends it.
TEST_F(DueReversalPassTest, AHostThatAnswersNoneGetsOneTryAPauseOfTheLink) {
  StoreFive();
  const TDueReversalLink silent = Link({}, kUnanswered);
  EXPECT_TRUE(ReverseDueCalls(silent));
  EXPECT_EQ(sent_, std::vector<int>{1001});
  EXPECT_EQ(Note(1002).Tries, 0);
  EXPECT_EQ(ReversalNo(1002), "");
  for (int misses = 1; misses <= 3; ++misses) {
    SCOPED_TRACE(misses);
    sent_.clear();
    PassTime(ReversalPause(misses) - seconds(1));
    EXPECT_TRUE(ReverseDueCalls(silent));
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(NextDueReversalTry(), PauseClock() + seconds(1));
    PassTime(seconds(1));
    EXPECT_TRUE(ReverseDueCalls(silent));
    EXPECT_EQ(sent_.size(), 1u);
  }
  EXPECT_EQ(Note(1004).Tries, 1);
  EXPECT_EQ(Note(1005).Tries, 0);
  // The host answers again once the pause is over: the rest go in one pass.
  PassTime(ReversalPause(4));
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_EQ(sent_, std::vector<int>{1005});
  EXPECT_EQ(Note(1005).State, TReversalState::Reversed);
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

  // The link is up: a row whose pause is not over waits it again, and the
  // runner is told when it ends.
  rows_[1006] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1", 1),
                      ReversalNextTry(Now() + seconds(60)), "1006");
  sent_.clear();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_TRUE(sent_.empty());
  const std::optional<std::chrono::steady_clock::time_point> comes = NextDueReversalTry();
  ASSERT_TRUE(comes.has_value());
  EXPECT_GE(*comes, PauseClock() + seconds(58));
  EXPECT_LE(*comes, PauseClock() + seconds(60));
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

// A store's history only grows: the rows whose reversal the host declined
// (as noted now, and as an earlier version noted a refusal) stay out of the
// pass, so one due row behind hundreds of them goes in the first pass.
TEST_F(DueReversalPassTest, DeclinedRowsTakeNoRoomInAPass) {
  const char* const finalNotes[] = {"reversal declined (051)", "reversal declined ()", "reversal not approved (05)"};
  for (int i = 0; i < 300; ++i) {
    Store("1", kOutcomeUnknownCode, kNoUsableAnswer, finalNotes[i % 3], {}, "2000");
  }
  rows_[1001] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), {}, "1001");
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_EQ(sent_, std::vector<int>{1001});
  EXPECT_EQ(Note(1001).State, TReversalState::Reversed);
  EXPECT_FALSE(AnyReversalDue(1));
}

// A row the owner settled with the void or force made for it is not
// reversed, whether it was settled before the pass or while the pass was at
// the host with another row; settled rows whose reason speaks of a reversal
// take no room in a pass either. A host's text that reads like the settling
// note settles nothing.
TEST_F(DueReversalPassTest, ARowTheOwnerSettledIsNotReversed) {
  const std::string settled = UnknownOutcomeRow({}, kNoUsableAnswer, SettledNote("a void, item 50")).DESCRIPTION;
  for (int i = 0; i < 300; ++i) {
    Store("1", kOutcomeUnknownCode, "cut before its reversal", SettledNote("a void, item 9"), kSettledReversalNo,
          "2000");
  }
  StoreFive();
  rows_[1006] = Store("1", kOutcomeUnknownCode, std::string(kNoUsableAnswer) + " (E1; settled by a void, item 1)",
                      ReversalDueNote("1"), {}, "1006");
  const auto settle = [&](int cents) {
    TQVDatabase().Exec("update QVTRANSACTION set DESCRIPTION = ?, REVERSALNO = ? where QVID = ?",
                       {settled, kSettledReversalNo, rows_.at(cents)});
  };
  settle(1002);
  TDueReversalLink link = Link({}, kReversed);
  link.Send = [&, send = link.Send](TDueReversal& due) {
    if (due.Cents == "1001") settle(1003);
    return send(due);
  };
  EXPECT_TRUE(ReverseDueCalls(link));
  EXPECT_EQ(sent_, (std::vector<int>{1001, 1004, 1005, 1006}));
  for (const int cents : {1002, 1003}) {
    EXPECT_EQ(Description(rows_.at(cents)), settled + "|" + kSettledReversalNo) << cents;
  }
  EXPECT_FALSE(AnyReversalDue(1));
}

// The rows whose try has come go by their next try, those never tried first:
// the one waiting longest is not held behind an older row.
TEST_F(DueReversalPassTest, RowsGoInTheOrderOfTheirNextTry) {
  rows_[1001] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1", 1),
                      ReversalNextTry(Now() - seconds(5)), "1001");
  rows_[1002] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1", 2),
                      ReversalNextTry(Now() - seconds(50)), "1002");
  rows_[1003] = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), {}, "1003");
  EXPECT_TRUE(AnyReversalDue(1));
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_EQ(sent_, (std::vector<int>{1003, 1002, 1001}));
}

// A database of an earlier version had an index that held the declined rows:
// it gives way to the one that does not.
TEST_F(DueReversalPassTest, TheIndexOfAnEarlierVersionIsReplaced) {
  TQVDatabase().Exec(
      "create index QVTRANSACTION_REVERSALS_DUE on QVTRANSACTION (QVPROCESSOR, REVERSALNO) where "
      "DESCRIPTION like '%reversal%'");
  StoreFive();
  EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed)));
  EXPECT_EQ(sent_.size(), 5u);
  TQVDatabase database;
  database.Exec("select group_concat(name) from sqlite_master where type = 'index' and name like '%REVERSALS%'");
  ASSERT_TRUE(database.Next());
  EXPECT_EQ(database.Column(1).AsString(), "QVTRANSACTION_REVERSALS_OWED");
}

// While a request for the link (or one whose link is not known yet) is in
// hand no try starts; one that comes while a try is at the host goes before
// the next try, and the pass goes on once it is done.
TEST_F(DueReversalPassTest, ARequestInHandGoesBeforeTheNextTry) {
  StoreFive();
  std::mutex mutex;
  std::condition_variable changed;
  bool requestCame = false;
  bool requestDone = false;
  std::optional<TRequestInHand> inHand;
  // The first try is at the host when a sale comes.
  const TDueReversalLink link = LinkHeldAtItsFirstTry([&] {
    std::lock_guard lock(mutex);
    inHand.emplace();
    requestCame = true;
    changed.notify_all();
  });
  std::thread pass([&] { EXPECT_TRUE(ReverseDueCalls(link)); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return requestCame; }));
  }
  // The sale's own call takes its time; no try goes meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(sent_.size(), 1u);
    requestDone = true;
    inHand.reset();
  }
  pass.join();
  EXPECT_TRUE(requestDone);
  EXPECT_EQ(sent_, (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
}

// The link program gives a handed request line to whichever call reaches it
// next. A request taken while a try of the pass is at the host hands its
// line only once that try is over, and no try begins while it is in hand:
// the try's call never carries the request's line in either order.
TEST_F(DueReversalPassTest, ARequestTakenDuringATryHandsItsLineOnlyOnceTheTryIsOver) {
  StoreFive();
  std::mutex mutex;
  std::condition_variable changed;
  bool atHost = false;
  bool tryOver = false;
  bool handed = false;
  bool tryOverWhenHanded = false;
  std::optional<TRequestInHand> inHand;
  std::optional<std::thread> hand;
  const TDueReversalLink link = LinkHeldAtItsFirstTry([&] {
    {
      std::lock_guard lock(mutex);
      atHost = true;
    }
    changed.notify_all();
    // The request's hand waits meanwhile, however long the host takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(handed);
    tryOver = true;
  });
  std::thread pass([&] { EXPECT_TRUE(ReverseDueCalls(link)); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return atHost; }));
    inHand.emplace(kFirstProcessorLink);
  }
  // The request loop's thread serves its window while it waits.
  std::atomic<bool> windowServed{false};
  hand.emplace([&] {
    SetCallWait([&] { windowServed = true; });
    AwaitPassTry(kFirstProcessorLink);
    SetCallWait({});
    std::lock_guard lock(mutex);
    handed = true;
    tryOverWhenHanded = tryOver;
  });
  hand->join();
  EXPECT_TRUE(tryOverWhenHanded);
  EXPECT_TRUE(windowServed);
  {
    // The request's own call: no try of the pass beside it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(sent_.size(), 1u);
    inHand.reset();
  }
  pass.join();
  EXPECT_EQ(sent_, (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
}

// Only a request for the link, or one whose link is not known yet, holds a
// try back: not one for another processor, nor one that calls no host.
TEST_F(DueReversalPassTest, OnlyARequestForTheLinkHoldsItsTriesBack) {
  const struct {
    const char* name;
    int link;
    bool holds;
  } cases[] = {{"not known yet", kLinkNotKnownYet, true}, {"the first processor", kFirstProcessorLink, true},
               {"EFSNet", kEFSNetLink, false},           {"the gift-card processor", kGiftCardLink, false},
               {"no host", kNoLink, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    const std::string qvid =
        Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), {}, std::to_string(2000 + c.link));
    const TRequestInHand inHand(c.link);
    EXPECT_EQ(AnyRequestInHand(kFirstProcessorLink), c.holds);
    std::atomic<bool> stopping{false};
    std::thread pass([&] { EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed), &stopping)); });
    // A pass held back is ended; one not held back has sent the row.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.holds ? 100 : 0));
    stopping = c.holds;
    pass.join();
    EXPECT_EQ(sent_.size(), c.holds ? 0u : 1u);
    if (c.holds) TQVDatabase().Exec("delete from QVTRANSACTION where QVID = ?", {qvid});
  }
}

// A pass asked to end while it gives way ends there; what is left stays due.
TEST_F(DueReversalPassTest, AnEndWhileARequestIsInHandEndsThePass) {
  StoreFive();
  const TRequestInHand inHand;
  std::atomic<bool> stopping{false};
  std::thread pass([&] { EXPECT_TRUE(ReverseDueCalls(Link({}, kReversed), &stopping)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stopping = true;
  pass.join();
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(Note(1001).State, TReversalState::Due);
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
