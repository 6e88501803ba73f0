#include "server/intake/commit_group.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/system/transact_log.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

thread_local TCommitGroup* current = nullptr;
// Set on the committing thread: its syncs have threads of their own.
thread_local bool committing = false;

// Enough threads that the disk sees the syncs together; more only wait.
constexpr std::size_t kSyncThreads = 8;
// A sync that ends within this had nothing to wait for: no disk's latency in it.
constexpr std::chrono::microseconds kQuickSync{20};
// About what waking the sync threads for a round costs the caller and them.
constexpr std::chrono::microseconds kInlineBudget{150};

void TraceSyncFailure(const char* step, const std::string& path, int error) {
  TransactLog(true, 0, std::string("ERROR: ") + step + "- Cannot sync " + path + ": " + std::strerror(error));
}

}  // namespace

TCommitGroup::TCommitGroup() : previous_(current) { current = this; }

TCommitGroup::~TCommitGroup() {
  try {
    Commit();
  } catch (...) {
  }
  current = previous_;
}

TCommitGroup* TCommitGroup::Current() { return current; }

namespace {

TCommitGroup::TSynced SyncAtOnce(int fd, const std::string& path, const char* step) {
  const bool synced = ::fsync(fd) == 0;
  if (!synced) TraceSyncFailure(step, path, errno);
  return std::make_shared<const bool>(synced);
}

}  // namespace

TCommitGroup::TSynced TCommitGroup::Sync(TSharedFd fd, const std::string& path, const char* step) {
  if (current == nullptr) return SyncAtOnce(fd->Fd(), path, step);
  auto synced = std::make_shared<bool>(false);
  current->pending_.push_back({std::move(fd), path, step, synced});
  return synced;
}

void TCommitGroup::After(std::function<void()> step) {
  if (current == nullptr) {
    step();
    return;
  }
  current->steps_.push_back(std::move(step));
}

namespace {

// Threads that sync files for the groups, made once and kept: making threads
// for every batch would cost more than the syncs they share.
class TSyncThreads {
 public:
  // The committing thread's answers and the loop's next holds are synced
  // at the same time, each on threads of its own: the disk takes both
  // together instead of one after the other.
  static TSyncThreads& ForThisThread() {
    // Never destroyed: their threads wait for work until the process ends.
    static TSyncThreads* const loop = new TSyncThreads;
    static TSyncThreads* const committer = new TSyncThreads;
    return committing ? *committer : *loop;
  }

  // Syncs every descriptor (errors into `errors`); `whileWaiting` runs on the
  // calling thread, again and again, until all are done.
  void SyncAll(const std::vector<int>& fds, std::vector<int>& errors, const std::function<void()>& whileWaiting) {
    // One caller at a time.
    std::lock_guard<std::mutex> user(user_);
    const std::size_t first = quick_ ? SyncWhileQuick(fds, errors) : 0;
    if (first == fds.size()) {
      quick_ = !slow_;  // the last one done here may have been slow
      if (whileWaiting) whileWaiting();
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (threads_.size() < kSyncThreads) threads_.emplace_back([this] { Run(); });
    fds_ = &fds;
    errors_ = &errors;
    next_ = first;
    left_ = fds.size() - first;
    slow_ = false;
    // One thread per descriptor: waking them all for a batch of one only
    // makes them fight over the lock.
    for (std::size_t i = 0; i < std::min(left_, threads_.size()); ++i) work_.notify_one();
    while (left_ > 0) {
      if (whileWaiting) {
        lock.unlock();
        whileWaiting();
        lock.lock();
        done_.wait_for(lock, std::chrono::milliseconds(1), [&] { return left_ == 0; });
      } else {
        done_.wait(lock, [&] { return left_ == 0; });
      }
    }
    fds_ = nullptr;
    errors_ = nullptr;
    quick_ = !slow_;
  }

 private:
  // Where a sync costs next to nothing (files in memory, a disk with nothing
  // left to write), waking the threads costs far more than the syncs they
  // share: while syncs are quick they are done here, one after another, but
  // only for as long as waking the threads would have cost; from the first
  // slow one on, or once that time is spent, the rest go to the threads.
  // Returns how many were done here.
  std::size_t SyncWhileQuick(const std::vector<int>& fds, std::vector<int>& errors) {
    slow_ = false;
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < fds.size(); ++i) {
      errors[i] = SyncOne(fds[i]);
      if (slow_ || std::chrono::steady_clock::now() - begin > kInlineBudget) return i + 1;
    }
    return fds.size();
  }

  // Syncs `fd` and notes in `slow_` whether it took longer than a quick one.
  int SyncOne(int fd) {
    const auto begin = std::chrono::steady_clock::now();
    const int error = ::fsync(fd) == 0 ? 0 : (errno == 0 ? EIO : errno);
    if (std::chrono::steady_clock::now() - begin > kQuickSync) slow_ = true;
    return error;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return fds_ != nullptr && next_ < fds_->size(); });
      const std::size_t i = next_++;
      const int fd = (*fds_)[i];
      lock.unlock();
      const int error = SyncOne(fd);
      lock.lock();
      (*errors_)[i] = error;
      if (--left_ == 0) done_.notify_all();
    }
  }

  std::mutex user_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::vector<int>* fds_ = nullptr;
  std::vector<int>* errors_ = nullptr;
  std::size_t next_ = 0;
  std::size_t left_ = 0;
  // Whether the last round's syncs were all quick (then the next are done
  // by the caller).
  bool quick_ = false;
  // Set by the first slow sync of a round.
  std::atomic<bool> slow_{false};
};

// Runs a step given to a group; a failure is traced and the next runs.
void RunGroupStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ProcessRequests- ") + e.what());
  }
}

}  // namespace

// The thread that commits answers behind the request loop, made once and
// kept. It takes everything handed to it since it last looked, syncs the
// files together, then runs the steps in the order they were handed.
class TCommitGroup::TCommitter {
 public:
  static TCommitter& Instance() {
    // Never destroyed: its thread waits for work until the process ends.
    static TCommitter* committer = new TCommitter;
    return *committer;
  }

  void Hand(std::vector<TPending>& pending, std::vector<std::function<void()>>& steps) {
    TSpent spent;  // let go of here, after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    std::move(pending.begin(), pending.end(), std::back_inserter(pending_));
    std::move(steps.begin(), steps.end(), std::back_inserter(steps_));
    pending.clear();
    steps.clear();
    spent.swap(spent_);
    work_.notify_one();
  }

  // Until everything handed so far is done; `whileWaiting` runs meanwhile.
  void Wait(const std::function<void()>& whileWaiting) {
    TSpent spent;  // let go of here, after the lock
    std::unique_lock<std::mutex> lock(mutex_);
    WaitUntil(lock, [&] { return !busy_ && pending_.empty() && steps_.empty(); }, whileWaiting, false);
    spent.swap(spent_);
  }

  // Until no more than `most` of the steps handed so far are left to run.
  void WaitAtMost(std::size_t most, const std::function<void()>& whileWaiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Its steps are told one by one without a wake-up: looked at again soon.
    WaitUntil(lock, [&] { return steps_.size() + stepsLeft_.load() <= most; }, whileWaiting, true);
  }

 private:
  // Waits under `lock` until `done`; `whileWaiting`, when given, runs with
  // the lock let go, again and again. `polled`: looked at every millisecond
  // even without `whileWaiting`, as no wake-up tells of it.
  template <typename TDone>
  void WaitUntil(std::unique_lock<std::mutex>& lock, TDone done, const std::function<void()>& whileWaiting,
                 bool polled) {
    while (!done()) {
      if (whileWaiting) {
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
      if (whileWaiting || polled) {
        idle_.wait_for(lock, std::chrono::milliseconds(1), done);
      } else {
        idle_.wait(lock, done);
      }
    }
  }

  // What the syncs and steps that ran still hold once their descriptors are
  // closed: memory the thread that handed them over gave them, handed back
  // to be let go of there. Let go of on this thread, each block would go
  // back to the giver's heap under the lock the giver takes for each new
  // one: the two threads queued for it several times a request.
  struct TSpent {
    std::vector<TPending> pending;
    std::vector<std::function<void()>> steps;
    void swap(TSpent& other) noexcept {
      pending.swap(other.pending);
      steps.swap(other.steps);
    }
  };

  template <typename T>
  static void Keep(std::vector<T>& from, std::vector<T>& to) {
    if (to.empty()) {
      to.swap(from);
    } else {
      std::move(from.begin(), from.end(), std::back_inserter(to));
      from.clear();
    }
  }

  void Run() {
    committing = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !pending_.empty() || !steps_.empty(); });
      std::vector<TPending> pending;
      std::vector<std::function<void()>> steps;
      pending.swap(pending_);
      steps.swap(steps_);
      stepsLeft_ = steps.size();  // told before the steps leave the queue's count
      busy_ = true;
      lock.unlock();
      {
        // One look at the settings for what was handed together, as the
        // loop's pass that answered it takes them (each log line's level).
        const TSettingsPass pass;
        SyncTogether(pending, {});
        for (const auto& step : steps) {
          RunGroupStep(step);
          --stepsLeft_;
        }
      }
      lock.lock();
      // Each step closed what it kept open as it ended (the syncs closed
      // theirs); the rest goes back to the loop before it learns they ran.
      Keep(pending, spent_.pending);
      Keep(steps, spent_.steps);
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::thread thread_;
  std::vector<TPending> pending_;
  std::vector<std::function<void()>> steps_;
  TSpent spent_;
  // Of the round running, the steps not yet run.
  std::atomic<std::size_t> stepsLeft_{0};
  bool busy_ = false;
};

void TCommitGroup::SyncTogether(std::vector<TPending>& pending, const std::function<void()>& whileWaiting) {
  if (pending.empty()) return;
  std::vector<int> fds;
  for (const TPending& one : pending) fds.push_back(one.fd->Fd());
  std::vector<int> errors(fds.size(), 0);
  if (fds.size() == 1 && !whileWaiting) {
    if (::fsync(fds[0]) != 0) errors[0] = errno == 0 ? EIO : errno;
  } else {
    TSyncThreads::ForThisThread().SyncAll(fds, errors, whileWaiting);
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    pending[i].fd.reset();  // closed here unless its file's request still holds it
    *pending[i].synced = errors[i] == 0;
    if (errors[i] != 0) TraceSyncFailure(pending[i].step, pending[i].path, errors[i]);
  }
}

void TCommitGroup::CatchUp(const std::function<void()>& whileWaiting) {
  if (std::exchange(behind_, false)) TCommitter::Instance().Wait(whileWaiting);
}

void TCommitGroup::SyncNow(const std::function<void()>& whileWaiting) {
  // What was committed behind goes on meanwhile: a batch's holds are other
  // files than the answers of the batch before, and no step waits for them.
  // What `whileWaiting` may give meanwhile waits for the next sync.
  std::vector<TPending> pending;
  pending.swap(pending_);
  SyncTogether(pending, whileWaiting);
  pending.clear();
  if (pending_.empty()) pending_.swap(pending);  // its room serves the next batch
}

void TCommitGroup::Commit(const std::function<void()>& whileWaiting) {
  if (behind_) {
    // The rest joins what is being committed behind, in its order.
    CommitBehind();
    CatchUp(whileWaiting);
    return;
  }
  SyncNow(whileWaiting);
  std::vector<std::function<void()>> steps;
  steps.swap(steps_);
  for (const auto& step : steps) {
    step();
    if (whileWaiting) whileWaiting();
  }
}

void TCommitGroup::CatchUpTo(std::size_t steps, const std::function<void()>& whileWaiting) {
  if (behind_) TCommitter::Instance().WaitAtMost(steps, whileWaiting);
}

void TCommitGroup::CommitBehind() {
  if (pending_.empty() && steps_.empty()) return;
  TCommitter::Instance().Hand(pending_, steps_);
  behind_ = true;
}

}  // namespace quorlen
