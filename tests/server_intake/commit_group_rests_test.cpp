// What the steps of one round give to be synced before the rest of their
// work (an answer's line in the record of the answers placed, before the
// answer takes its name): synced together after every step of the round,
// a file given by several once, then the rests in the order of their steps,
// each told whether its own file was synced. Two answers finishing near
// each other, in both orders and with either held at each instant: a rest
// never runs before a sync that began after its step gave its file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/intake/commit_group.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using CommitGroupRestsTest = testing::IntakeTest;

// A descriptor of the group's own for the file of `fd`, which stays the caller's.
TSharedFd Kept(int fd) { return ShareDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// The events of the steps and their rests, in the order they came, from any thread.
class TEvents {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
};

// Waits (bounded) until `done`.
void Await(const std::function<bool()>& done) {
  for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !done() && std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class CommitGroupRestsFiles : public CommitGroupRestsTest {
 protected:
  void SetUp() override {
    CommitGroupRestsTest::SetUp();
    file_ = ::open(root_.File("record").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file_, 0);
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);  // a pipe cannot be synced
  }
  void TearDown() override {
    ::close(file_);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  // A step that gives `fd` (-1: nothing) and a rest that tells its outcome.
  std::function<void()> Step(const std::string& name, int fd) {
    return [this, name, fd] {
      events_.Add(name);
      TCommitGroup::SyncThen(fd < 0 ? nullptr : Kept(fd), name, "Step",
                             [this, name](bool synced) { events_.Add(name + (synced ? " rest" : " rest unsynced")); });
    };
  }

  int file_ = -1;
  int pipe_[2] = {-1, -1};
  TEvents events_;
};

TEST_F(CommitGroupRestsFiles, WithoutARoundTheSyncAndTheRestRunAtOnce) {
  Step("a", file_)();
  Step("b", pipe_[1])();
  Step("c", -1)();
  EXPECT_EQ(events_.Taken(), (std::vector<std::string>{"a", "a rest", "b", "b rest unsynced", "c", "c rest"}));
}

// Committed behind the loop or at the group's Commit on the loop's thread:
// every step of the round first, then the rests in their order, the record
// given twice synced for both, the pipe's failure told to its own rest only.
TEST_F(CommitGroupRestsFiles, ARoundSyncsWhatItsStepsGaveTogetherThenRunsTheirRestsInOrder) {
  for (const bool behind : {true, false}) {
    SCOPED_TRACE(behind ? "committed behind" : "at Commit");
    {
      TCommitGroup group;
      TCommitGroup::After(Step("a", file_));
      TCommitGroup::After(Step("b", file_));
      TCommitGroup::After(Step("c", pipe_[1]));
      TCommitGroup::After(Step("d", -1));
      if (behind) group.CommitBehind(TCommitGroup::SourceOf("folder"));
      group.Commit();
    }
    EXPECT_EQ(events_.Taken(), (std::vector<std::string>{"a", "b", "c", "d", "a rest", "b rest", "c rest unsynced",
                                                         "d rest"}));
  }
}

// Two answers of one folder, the second handed while the first is held at
// each instant of its round: after its step gave its file (not synced yet),
// and in its rest (synced, not in place yet). The second is never in the
// first's round: its step runs after, its file synced in a round of its own,
// its outcome its own. Both orders: the answer that fails its sync first or second.
TEST_F(CommitGroupRestsFiles, AnAnswerHandedWhileAnotherIsHeldInItsRoundWaitsForASyncOfItsOwn) {
  for (const bool heldInRest : {false, true}) {
    for (const bool firstFails : {false, true}) {
      SCOPED_TRACE(std::string(heldInRest ? "held in its rest" : "held after giving its file") +
                   (firstFails ? ", the first fails its sync" : ", the second fails its sync"));
      const int firstFd = firstFails ? pipe_[1] : file_;
      const int secondFd = firstFails ? file_ : pipe_[1];
      std::atomic<bool> held{false};
      std::atomic<bool> release{false};
      const auto hold = [&] {
        held = true;
        Await([&] { return release.load(); });
      };
      const TCommitGroup::TSource source = TCommitGroup::SourceOf("folder");
      {
        TCommitGroup group;
        TCommitGroup::After([&, firstFd] {
          events_.Add("first");
          TCommitGroup::SyncThen(firstFd < 0 ? nullptr : Kept(firstFd), "first", "Step", [&](bool synced) {
            events_.Add(synced ? "first rest" : "first rest unsynced");
            if (heldInRest) hold();
          });
          if (!heldInRest) hold();
        });
        group.CommitBehind(source);
        Await([&] { return held.load(); });
        ASSERT_TRUE(held);
        TCommitGroup::After(Step("second", secondFd));
        group.CommitBehind(source);
        release = true;
        group.Commit();
      }
      EXPECT_EQ(events_.Taken(),
                (std::vector<std::string>{"first", firstFails ? "first rest unsynced" : "first rest", "second",
                                          firstFails ? "second rest" : "second rest unsynced"}));
    }
  }
}

// Catching up with a folder's steps counts a step with a rest as run only
// once its rest has: the loop runs no further ahead of answers in place.
TEST_F(CommitGroupRestsFiles, CatchingUpWaitsForTheRestsOfTheStepsRun) {
  std::atomic<bool> release{false};
  std::atomic<bool> restRan{false};
  const TCommitGroup::TSource source = TCommitGroup::SourceOf("folder");
  TCommitGroup group;
  TCommitGroup::After([&] {
    TCommitGroup::SyncThen(Kept(file_), "record", "Step", [&](bool) {
      Await([&] { return release.load(); });
      restRan = true;
    });
  });
  group.CommitBehind(source);
  group.CatchUpTo(0, source, [&] { release = true; });
  EXPECT_TRUE(restRan);
  group.Commit();
}

}  // namespace
}  // namespace quorlen
