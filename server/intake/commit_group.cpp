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
#include <unordered_map>

#include "common/system/transact_log.h"
#include "platform/settings_pass.h"
#include "platform/test_stop_point.h"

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

// The steps of one round run on this thread, and what they gave to be synced
// before the rest of their work (SyncThen). Its end syncs that together and
// runs the rests, in the order of their steps.
class TCommitGroup::TRound {
 public:
  TRound() : previous_(current_) { current_ = this; }
  ~TRound() {
    try {
      Finish();
    } catch (...) {
    }
    current_ = previous_;
  }
  TRound(const TRound&) = delete;
  TRound& operator=(const TRound&) = delete;

  static TRound* Current() { return current_; }
  // How many rests were given so far.
  std::size_t Given() const { return rests_.size(); }
  void Give(TSharedFd fd, const std::string& path, const char* step, std::function<void(bool)> rest) {
    auto synced = std::make_shared<bool>(fd == nullptr);
    if (fd) pending_.push_back({std::move(fd), path, step, synced});
    rests_.push_back({std::move(rest), std::move(synced)});
  }
  void Finish() {
    // A rest that gives more is finished with the next sync.
    while (!rests_.empty()) {
      std::vector<TPending> pending;
      std::vector<TRest> rests;
      pending.swap(pending_);
      rests.swap(rests_);
      TestStopPoint("round-rests-due");
      SyncTogether(pending, {});
      for (TRest& rest : rests) RunGroupStep([&rest] { rest.run(*rest.synced); });
    }
  }

 private:
  struct TRest {
    std::function<void(bool)> run;
    std::shared_ptr<bool> synced;
  };
  static thread_local TRound* current_;
  TRound* previous_;
  std::vector<TPending> pending_;
  std::vector<TRest> rests_;
};

thread_local TCommitGroup::TRound* TCommitGroup::TRound::current_ = nullptr;

void TCommitGroup::SyncThen(TSharedFd fd, const std::string& path, const char* step,
                            std::function<void(bool)> rest) {
  if (TRound* const round = TRound::Current(); round != nullptr) {
    round->Give(std::move(fd), path, step, std::move(rest));
    return;
  }
  rest(fd == nullptr || *SyncAtOnce(fd->Fd(), path, step));
}

// The thread that commits answers behind the request loop, made once and
// kept. It takes everything handed to it since it last looked, syncs the
// files together, then runs the steps: each source's in the order they were
// handed, the first of every source before the second of any. Between two
// steps, what a source with nothing in the round handed meanwhile is synced
// and run first, so that it waits for one step of the round, not for all.
class TCommitGroup::TCommitter {
 public:
  static TCommitter& Instance() {
    // Never destroyed: its thread waits for work until the process ends.
    static TCommitter* committer = new TCommitter;
    return *committer;
  }

  void Hand(std::vector<TPending>& pending, std::vector<std::function<void()>>& steps, TSource source) {
    TSpent spent;  // let go of here, after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    for (TPending& one : pending) {
      one.source = source;
      pending_.push_back(std::move(one));
    }
    for (auto& step : steps) steps_.push_back({std::move(step), source});
    Handed(source, steps.size());
    pending.clear();
    steps.clear();
    if (busy_ && !roundInOrder_ && source != kInOrder && !InRound(source)) outsider_ = true;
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

  // Until no more than `most` of the steps handed so far (by `source`, or
  // by all when `all`) are left to run.
  void WaitAtMost(std::size_t most, bool all, TSource source, const std::function<void()>& whileWaiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Its steps are told one by one without a wake-up: looked at again soon.
    WaitUntil(lock, [&] { return (all ? left_ : LeftOf(source)) <= most; }, whileWaiting, true);
  }

 private:
  struct TStep {
    std::function<void()> run;
    TSource source = kInOrder;
  };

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
    std::vector<TStep> steps;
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

  // Under the lock: the steps of `source` handed and not yet run.
  std::size_t LeftOf(TSource source) const {
    const auto found = leftOf_.find(source);
    return found == leftOf_.end() ? 0 : found->second;
  }
  void Handed(TSource source, std::size_t steps) {
    if (steps == 0) return;
    left_ += steps;
    leftOf_[source] += steps;
  }
  void Ran(TSource source) {
    --left_;
    // Kept at none: the sources are the folders, and an entry made on the
    // loop's thread is not let go of on this one.
    --leftOf_[source];
  }
  bool InRound(TSource source) const {
    return std::find(round_.begin(), round_.end(), source) != round_.end();
  }

  // Moves out of `from` what `taken` picks, up to the first entry handed in
  // order with everything (nothing goes ahead of it); the rest keeps its order.
  template <typename T, typename TTaken>
  static void TakeOut(std::vector<T>& from, std::vector<T>& to, TTaken taken) {
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < from.size() && from[i].source != kInOrder; ++i) {
      if (taken(from[i].source)) {
        to.push_back(std::move(from[i]));
      } else if (kept++ != i) {
        from[kept - 1] = std::move(from[i]);
      }
    }
    for (; i < from.size(); ++i) {
      if (kept++ != i) from[kept - 1] = std::move(from[i]);
    }
    from.resize(kept);
  }

  // The round's steps, each source's in their order: the first of every
  // source, then the second of every one, and so on, up to the first step
  // handed in order with everything, which keeps its place and what follows.
  static void Interleave(std::vector<TStep>& steps) {
    std::size_t end = 0;
    while (end < steps.size() && steps[end].source != kInOrder) ++end;
    if (end < 2) return;
    std::vector<std::pair<std::size_t, std::size_t>> turns;  // (the source's how-many-th, where), in order
    std::vector<std::pair<TSource, std::size_t>> seen;
    turns.reserve(end);
    for (std::size_t i = 0; i < end; ++i) {
      auto found = std::find_if(seen.begin(), seen.end(), [&](const auto& one) { return one.first == steps[i].source; });
      if (found == seen.end()) found = seen.insert(seen.end(), {steps[i].source, 0});
      turns.emplace_back(found->second++, i);
    }
    if (seen.size() < 2) return;
    std::stable_sort(turns.begin(), turns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TStep> ordered;
    ordered.reserve(end);
    for (const auto& turn : turns) ordered.push_back(std::move(steps[turn.second]));
    // Back into the handed room, which goes back to the thread that made it.
    std::move(ordered.begin(), ordered.end(), steps.begin());
  }

  // Runs `steps` in their order, telling each one run; between two, what
  // an outsider handed meanwhile goes first (when `between`). A step that
  // gave a rest counts as run once its rest has.
  void RunSteps(std::vector<TStep>& steps, bool between) {
    TRound round;
    std::vector<TSource> withRests;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (between) CommitOutsiders();
      const std::size_t given = round.Given();
      RunGroupStep(steps[i].run);
      if (round.Given() != given) {
        withRests.push_back(steps[i].source);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      Ran(steps[i].source);
    }
    round.Finish();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TSource source : withRests) Ran(source);
  }

  // Syncs and runs what the sources with nothing in the round handed since
  // it began, with the lock let go.
  void CommitOutsiders() {
    if (!outsider_.load(std::memory_order_relaxed)) return;
    std::vector<TPending> pending;
    std::vector<TStep> steps;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outsider_ = false;
      const auto outside = [this](TSource source) { return !InRound(source); };
      TakeOut(pending_, pending, outside);
      TakeOut(steps_, steps, outside);
    }
    Interleave(steps);
    SyncTogether(pending, {});
    RunSteps(steps, false);
    std::lock_guard<std::mutex> lock(mutex_);
    Keep(pending, spent_.pending);
    Keep(steps, spent_.steps);
  }

  void Run() {
    committing = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !pending_.empty() || !steps_.empty(); });
      std::vector<TPending> pending;
      std::vector<TStep> steps;
      pending.swap(pending_);
      steps.swap(steps_);
      round_.clear();
      roundInOrder_ = false;
      const auto join = [this](TSource source) {
        if (source == kInOrder) roundInOrder_ = true;
        if (!InRound(source)) round_.push_back(source);
      };
      for (const TStep& step : steps) join(step.source);
      for (const TPending& one : pending) join(one.source);
      outsider_ = false;
      busy_ = true;
      lock.unlock();
      {
        // One look at the settings for what was handed together, as the
        // loop's pass that answered it takes them (each log line's level).
        const TSettingsPass pass;
        Interleave(steps);
        SyncTogether(pending, {});
        RunSteps(steps, true);
        CommitOutsiders();
      }
      lock.lock();
      // Each step closed what it kept open as it ended (the syncs closed
      // theirs); the rest goes back to the loop before it learns they ran.
      Keep(pending, spent_.pending);
      Keep(steps, spent_.steps);
      round_.clear();
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::thread thread_;
  std::vector<TPending> pending_;
  std::vector<TStep> steps_;
  TSpent spent_;
  // The steps handed and not yet run, in all and by source (one entry for
  // each source that ever handed a step).
  std::size_t left_ = 0;
  std::unordered_map<TSource, std::size_t> leftOf_;
  // The sources of the round running; whether one of its steps was handed
  // in order with everything (then nothing goes ahead of the round's rest).
  std::vector<TSource> round_;
  bool roundInOrder_ = false;
  // Set when a source with nothing in the round running hands something.
  std::atomic<bool> outsider_{false};
  bool busy_ = false;
};

void TCommitGroup::SyncTogether(std::vector<TPending>& pending, const std::function<void()>& whileWaiting) {
  if (pending.empty()) return;
  // A descriptor given by several (the record every answer of a round adds
  // its line to) is synced once: the open descriptors all differ.
  std::vector<int> fds;
  std::vector<std::size_t> slot(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const int fd = pending[i].fd->Fd();
    const auto found = std::find(fds.begin(), fds.end(), fd);
    slot[i] = static_cast<std::size_t>(found - fds.begin());
    if (found == fds.end()) fds.push_back(fd);
  }
  std::vector<int> errors(fds.size(), 0);
  if (fds.size() == 1 && !whileWaiting) {
    if (::fsync(fds[0]) != 0) errors[0] = errno == 0 ? EIO : errno;
  } else {
    TSyncThreads::ForThisThread().SyncAll(fds, errors, whileWaiting);
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    pending[i].fd.reset();  // closed here unless its file's request still holds it
    const int error = errors[slot[i]];
    *pending[i].synced = error == 0;
    if (error != 0) TraceSyncFailure(pending[i].step, pending[i].path, error);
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
  TRound round;
  for (const auto& step : steps) {
    step();
    if (whileWaiting) whileWaiting();
  }
  round.Finish();
}

void TCommitGroup::CatchUpTo(std::size_t steps, const std::function<void()>& whileWaiting) {
  if (behind_) TCommitter::Instance().WaitAtMost(steps, true, kInOrder, whileWaiting);
}

void TCommitGroup::CatchUpTo(std::size_t steps, TSource source, const std::function<void()>& whileWaiting) {
  if (behind_) TCommitter::Instance().WaitAtMost(steps, false, source, whileWaiting);
}

void TCommitGroup::CommitBehind(TSource source) {
  if (pending_.empty() && steps_.empty()) return;
  TCommitter::Instance().Hand(pending_, steps_, source);
  behind_ = true;
}

TCommitGroup::TSource TCommitGroup::SourceOf(std::string_view folder) {
  const TSource source = std::hash<std::string_view>()(folder);
  return source == kInOrder ? 1 : source;
}

}  // namespace quorlen
