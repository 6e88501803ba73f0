// What is committed behind is handed by sources: one source's steps keep
// their order, another source's answer does not queue behind them. Each test
// holds the committing thread in a step of its own until the hand-overs it
// looks at are made, so the order it reads does not depend on how fast
// either thread runs.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/intake/commit_group.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using CommitGroupFairnessTest = testing::IntakeTest;
using TSource = TCommitGroup::TSource;

constexpr auto kWaitLimit = std::chrono::seconds(30);

// Waits (within a generous limit) until `done`.
template <typename TDone>
bool WaitFor(TDone done) {
  for (const auto limit = std::chrono::steady_clock::now() + kWaitLimit; !done();) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The steps' names in the order they ran, and a step that holds the
// committing thread until it is let go.
class TOrder {
 public:
  // Gives a step named `name` with a file of its own to sync first; it notes
  // whether that file was synced before it ran.
  void Give(const std::string& folder, const std::string& name) {
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const TCommitGroup::TSynced synced =
        TCommitGroup::Sync(ShareDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), name, "Step");
    ::close(fd);
    TCommitGroup::After([this, name, synced] { Note(*synced ? name : name + " unsynced"); });
  }
  // Gives a step that holds the committing thread until Release.
  void GiveHolding(const std::string& name) {
    TCommitGroup::After([this, name] {
      held_ = true;
      (void)WaitFor([this] { return released_.load(); });
      Note(name);
    });
  }
  bool WaitHeld() {
    return WaitFor([this] { return held_.load(); });
  }
  void Release() { released_ = true; }
  std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> guard(lock_);
    return ran_;
  }

 private:
  void Note(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    ran_.push_back(name);
  }

  std::mutex lock_;
  std::vector<std::string> ran_;
  std::atomic<bool> held_{false};
  std::atomic<bool> released_{false};
};

// A till's answer handed while a drop's batch is being committed runs after
// the drop's step running then, before the rest of the drop's; each
// source's steps in their order, each after its own sync.
TEST_F(CommitGroupFairnessTest, AnotherSourcesAnswerGoesBeforeTheRestOfTheRoundRunning) {
  const TSource drop = TCommitGroup::SourceOf(root_.File("drop"));
  const TSource till = TCommitGroup::SourceOf(root_.File("till"));
  ASSERT_NE(drop, till);
  TOrder order;
  {
    TCommitGroup group;
    order.GiveHolding("drop 1");
    order.Give(root_.Path(), "drop 2");
    order.Give(root_.Path(), "drop 3");
    group.CommitBehind(drop);
    ASSERT_TRUE(order.WaitHeld());
    order.Give(root_.Path(), "drop 4");
    group.CommitBehind(drop);
    order.Give(root_.Path(), "till 1");
    group.CommitBehind(till);
    order.Release();
    group.Commit();
  }
  EXPECT_EQ(order.Ran(), (std::vector<std::string>{"drop 1", "till 1", "drop 2", "drop 3", "drop 4"}));
}

// Sources that hand their steps together take turns: the first step of
// each, then the second of each, each source's in its order.
TEST_F(CommitGroupFairnessTest, SourcesHandedTogetherTakeTurnsEachInItsOrder) {
  const TSource first = TCommitGroup::SourceOf(root_.File("first"));
  const TSource second = TCommitGroup::SourceOf(root_.File("second"));
  const TSource third = TCommitGroup::SourceOf(root_.File("third"));
  TOrder order;
  {
    TCommitGroup group;
    order.GiveHolding("held");
    group.CommitBehind(TCommitGroup::SourceOf(root_.File("holding")));
    ASSERT_TRUE(order.WaitHeld());
    for (const char* name : {"a1", "a2", "a3"}) order.Give(root_.Path(), name);
    group.CommitBehind(first);
    order.Give(root_.Path(), "b1");
    group.CommitBehind(second);
    order.Give(root_.Path(), "a4");
    group.CommitBehind(first);
    order.Give(root_.Path(), "c1");
    order.Give(root_.Path(), "c2");
    group.CommitBehind(third);
    order.Release();
    group.Commit();
  }
  EXPECT_EQ(order.Ran(), (std::vector<std::string>{"held", "a1", "b1", "c1", "a2", "c2", "a3", "a4"}));
}

// What is handed in order with everything keeps its place: nothing handed
// after it goes ahead of it, nor of what it follows.
TEST_F(CommitGroupFairnessTest, WhatIsHandedInOrderIsNeverOvertaken) {
  const TSource drop = TCommitGroup::SourceOf(root_.File("drop"));
  const TSource till = TCommitGroup::SourceOf(root_.File("till"));
  for (const bool inRound : {false, true}) {
    SCOPED_TRACE(inRound ? "in the round running" : "waiting behind it");
    TOrder order;
    {
      TCommitGroup group;
      order.GiveHolding("held");
      if (inRound) order.Give(root_.Path(), "in order");
      group.CommitBehind(inRound ? TCommitGroup::kInOrder : drop);
      ASSERT_TRUE(order.WaitHeld());
      if (!inRound) {
        order.Give(root_.Path(), "in order");
        group.CommitBehind();
      }
      order.Give(root_.Path(), "till");
      group.CommitBehind(till);
      order.Release();
      group.Commit();
    }
    EXPECT_EQ(order.Ran(), (std::vector<std::string>{"held", "in order", "till"}));
  }
}

// The loop waits for one source's steps only: catching up with the till's
// returns at once while a drop's step is held, however many of the drop's
// are left, and once the till's own have run.
TEST_F(CommitGroupFairnessTest, CatchingUpWithOneSourceDoesNotWaitForAnother) {
  const TSource drop = TCommitGroup::SourceOf(root_.File("drop"));
  const TSource till = TCommitGroup::SourceOf(root_.File("till"));
  TOrder order;
  TCommitGroup group;
  order.GiveHolding("drop 1");
  order.Give(root_.Path(), "drop 2");
  group.CommitBehind(drop);
  ASSERT_TRUE(order.WaitHeld());
  group.CatchUpTo(0, till);
  order.Give(root_.Path(), "till 1");
  group.CommitBehind(till);
  group.CatchUpTo(1, till);
  EXPECT_TRUE(order.Ran().empty());
  int waits = 0;
  group.CatchUpTo(0, till, [&] {
    if (++waits == 1) order.Release();
  });
  const std::vector<std::string> ran = order.Ran();
  ASSERT_GE(ran.size(), 2U);
  EXPECT_EQ(ran[1], "till 1");
  group.Commit();
  EXPECT_EQ(order.Ran(), (std::vector<std::string>{"drop 1", "till 1", "drop 2"}));
}

}  // namespace
}  // namespace quorlen
