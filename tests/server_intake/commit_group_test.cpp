// The syncs of a batch done together: without a group every sync and step
// runs at once; within one they wait for the group, the steps in their order,
// and a sync that fails is told to the step that depends on it.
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

using CommitGroupTest = testing::IntakeTest;

// A descriptor of the group's own for the file of `fd`, which stays the caller's.
TSharedFd Kept(int fd) { return ShareDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

TEST_F(CommitGroupTest, WithoutAGroupEverySyncAndStepRunsAtOnce) {
  const int fd = ::open(root_.File("a").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(TCommitGroup::Current(), nullptr);
  const TCommitGroup::TSynced synced = TCommitGroup::Sync(Kept(fd), "a", "Step");
  EXPECT_TRUE(*synced);
  bool ran = false;
  TCommitGroup::After([&] { ran = true; });
  EXPECT_TRUE(ran);
  ::close(fd);
}

TEST_F(CommitGroupTest, InAGroupStepsWaitForTheSyncsAndRunInTheirOrder) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);  // a pipe cannot be synced
  std::vector<std::string> order;
  TCommitGroup::TSynced good;
  TCommitGroup::TSynced bad;
  {
    TCommitGroup group;
    EXPECT_EQ(TCommitGroup::Current(), &group);
    std::vector<int> files;
    for (int i = 0; i < 12; ++i) {
      files.push_back(::open(root_.File("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      ASSERT_GE(files.back(), 0);
      good = TCommitGroup::Sync(Kept(files.back()), "f", "Step");
      ::close(files.back());  // the group keeps its own descriptor
    }
    bad = TCommitGroup::Sync(Kept(pipe[1]), "the pipe", "CreateTempAnsFile");
    EXPECT_FALSE(*good);
    TCommitGroup::After([&] { order.push_back(*good ? "first" : "first unsynced"); });
    TCommitGroup::After([&] { order.push_back(*bad ? "second" : "second unsynced"); });
    EXPECT_TRUE(order.empty());
    group.SyncNow();
    EXPECT_TRUE(*good);
    EXPECT_TRUE(order.empty());
  }
  EXPECT_EQ(TCommitGroup::Current(), nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second unsynced"}));
  EXPECT_TRUE(Traced("E ERROR: CreateTempAnsFile- Cannot sync the pipe: "));
  ::close(pipe[0]);
  ::close(pipe[1]);
}

// Round after round (the later ones, where syncs are quick, done on the
// caller's thread rather than handed to the sync threads), each sync is told
// its own outcome, wherever in the round the one that fails stands.
TEST_F(CommitGroupTest, RoundAfterRoundEachSyncIsToldItsOwnOutcome) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);  // a pipe cannot be synced
  TCommitGroup group;
  for (const int failing : {-1, 0, 5, 9, -1, 3}) {
    SCOPED_TRACE(failing);
    std::vector<TCommitGroup::TSynced> synced;
    for (int i = 0; i < 10; ++i) {
      if (i == failing) {
        synced.push_back(TCommitGroup::Sync(Kept(pipe[1]), "the pipe", "Step"));
        continue;
      }
      const int fd = ::open(root_.File("r" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      synced.push_back(TCommitGroup::Sync(Kept(fd), "r", "Step"));
      ::close(fd);
    }
    group.SyncNow([] {});
    for (int i = 0; i < 10; ++i) EXPECT_EQ(*synced[static_cast<std::size_t>(i)], i != failing) << i;
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

// Committed behind the loop: each step runs after its syncs, on the group's
// thread, in the order given across several hand-overs; Commit returns only
// once every one ran, and the steps given after the last hand-over too.
TEST_F(CommitGroupTest, StepsCommittedBehindRunAfterTheirSyncsInOrderBeforeCommitReturns) {
  std::mutex lock;
  std::vector<std::string> order;
  std::vector<TCommitGroup::TSynced> synced;
  {
    TCommitGroup group;
    for (int i = 0; i < 6; ++i) {
      const int fd = ::open(root_.File("b" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      const TCommitGroup::TSynced one = TCommitGroup::Sync(Kept(fd), "b", "Step");
      ::close(fd);
      synced.push_back(one);
      TCommitGroup::After([&, one, i] {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(std::to_string(i) + (*one ? "" : " unsynced"));
      });
      if (i % 2 == 0) group.CommitBehind();
    }
    group.Commit();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  }
  for (const auto& one : synced) EXPECT_TRUE(*one);
}

// The next batch's holds are synced while the last batch's answers are
// still being committed behind: SyncNow does not wait for a step handed over
// (here one that cannot end until the holds are synced), Commit does.
TEST_F(CommitGroupTest, TheNextSyncGoesBesideWhatIsCommittedBehindAndCommitWaitsForIt) {
  std::atomic<bool> holdsSynced{false};
  std::atomic<bool> stepEnded{false};
  {
    TCommitGroup group;
    const int answer = ::open(root_.File("answer").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(answer, 0);
    (void)TCommitGroup::Sync(Kept(answer), "answer", "Step");
    ::close(answer);
    TCommitGroup::After([&] {
      for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           !holdsSynced && std::chrono::steady_clock::now() < limit;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      stepEnded = true;
    });
    group.CommitBehind();
    const int hold = ::open(root_.File("hold").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(hold, 0);
    const TCommitGroup::TSynced synced = TCommitGroup::Sync(Kept(hold), "hold", "Step");
    ::close(hold);
    group.SyncNow();
    EXPECT_TRUE(*synced);
    EXPECT_FALSE(stepEnded);
    holdsSynced = true;
    group.Commit();
    EXPECT_TRUE(stepEnded);
  }
}

// What a step committed behind holds is let go of by the thread that gave
// it (the loop's heap takes its memory back without a lock shared with the
// committing thread), and before Commit returns.
TEST_F(CommitGroupTest, WhatAStepHoldsIsLetGoOfByTheThreadThatGaveItBeforeCommitReturns) {
  struct TWitness {
    explicit TWitness(std::thread::id* by) : letGoBy(by) {}
    TWitness(const TWitness&) = delete;
    TWitness& operator=(const TWitness&) = delete;
    ~TWitness() { *letGoBy = std::this_thread::get_id(); }
    std::thread::id* letGoBy;
  };
  std::vector<std::thread::id> letGoBy(3);
  std::vector<std::thread::id> ranOn(3);
  {
    TCommitGroup group;
    for (std::size_t i = 0; i < letGoBy.size(); ++i) {
      auto witness = std::make_shared<TWitness>(&letGoBy[i]);
      TCommitGroup::After([witness, &ranOn, i] { ranOn[i] = std::this_thread::get_id(); });
      witness.reset();
      group.CommitBehind();
    }
    group.Commit();
    for (std::size_t i = 0; i < letGoBy.size(); ++i) {
      EXPECT_NE(ranOn[i], std::this_thread::get_id()) << i;  // committed behind
      EXPECT_EQ(letGoBy[i], std::this_thread::get_id()) << i;
    }
  }
}

// Catching up to a number of steps returns once no more than that many are
// left to run, not before and without waiting for the rest; with nothing
// committed behind it returns at once.
TEST_F(CommitGroupTest, CatchingUpToSomeStepsWaitsForTheOthersOnly) {
  constexpr int kSteps = 6;
  constexpr int kLeft = 2;
  std::atomic<int> allowed{0};
  std::atomic<int> ran{0};
  std::atomic<bool> caughtUp{false};
  TCommitGroup group;
  group.CatchUpTo(0);
  for (int i = 0; i < kSteps; ++i) {
    TCommitGroup::After([&, i] {
      for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           allowed.load() <= i && !caughtUp && std::chrono::steady_clock::now() < limit;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ++ran;
    });
    group.CommitBehind();
  }
  int waits = 0;
  // One more step may run each time the wait finds the last one run.
  group.CatchUpTo(kLeft, [&] {
    ++waits;
    if (allowed.load() == ran.load() && allowed.load() < kSteps - kLeft) ++allowed;
  });
  const int ranWhenCaughtUp = ran;
  caughtUp = true;
  EXPECT_GE(ranWhenCaughtUp, kSteps - kLeft);
  EXPECT_LT(ranWhenCaughtUp, kSteps);
  EXPECT_GT(waits, 0);
  group.Commit();
  EXPECT_EQ(ran, kSteps);
}

// A descriptor handed over shared is kept by the group itself, with no
// duplicate, until it is synced; it is closed by whichever holder lets go
// last: the group when its file's request is done, else the request.
TEST_F(CommitGroupTest, ASharedDescriptorStaysOpenUntilItsLastHolderLetsGo) {
  const auto open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
  for (const bool requestKeepsIt : {false, true}) {
    SCOPED_TRACE(requestKeepsIt ? "the request keeps it" : "handed over");
    TSharedFd file = ShareDescriptor(::open(root_.File("s").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    const int fd = file->Fd();
    TCommitGroup::TSynced synced;
    {
      TCommitGroup group;
      TSharedFd handed = file;
      if (!requestKeepsIt) file.reset();
      synced = TCommitGroup::Sync(std::move(handed), "s", "Step");
      EXPECT_TRUE(open(fd));
      EXPECT_FALSE(*synced);
      group.SyncNow();
      EXPECT_TRUE(*synced);
      EXPECT_EQ(open(fd), requestKeepsIt);
    }
    file.reset();
    EXPECT_FALSE(open(fd));
  }
  // Without a group it is synced at once and stays the caller's.
  TSharedFd file = ShareDescriptor(::open(root_.File("t").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  EXPECT_TRUE(*TCommitGroup::Sync(file, "t", "Step"));
  EXPECT_TRUE(open(file->Fd()));
}

}  // namespace
}  // namespace quorlen
