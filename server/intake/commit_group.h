#pragma once
// The syncs of a batch of file requests, done together. A sync of one file
// costs the disk's whole latency, and one file after another those latencies
// add up; synced together (from several threads) they mostly overlap. While
// a group is open on the main thread, the request files defer their syncs to
// it and the steps that must only follow them (deleting a hold file, putting
// an answer in place) wait for the group's commit; without one every sync
// and step runs at once, as for a lone request.
//
// The request loop opens one group per pass. For each batch it takes the
// batch's requests (each hold file written, its sync deferred), syncs them
// (SyncNow), answers them (each answer written, its sync deferred, its
// putting in place waiting) and commits them behind its back: a thread of
// the group's syncs each answer with those that came while it synced the
// last, then runs the waiting steps in the order they were given, while the
// loop answers the next request or takes the next batch. So each answer is
// durable before it appears, a crash finds each request held or answered, no
// answer waits for another's host call, and a batch's holds are synced while
// the answers of the one before are. The pass ends with a commit that waits
// for all. Main thread only.
//
// A step may need one more file on disk before its last part (an answer's
// line in the record of the answers placed, before the answer takes its
// name): it gives that file and the rest of its work (SyncThen). The round
// runs all its steps, syncs what they gave together (a file given by
// several once), then runs their rests in the order of the steps: the
// answers finishing in one round wait for the disk once, not once each.
//
// What is committed behind is handed by sources (a transaction folder each):
// the committing thread keeps each source's steps in the order they were
// given, but a source's answer does not queue behind another's. A source
// that has nothing in the round being committed has what it hands synced
// and its steps run before the round's next step, and a round runs the
// first steps of every source before the second of any: a till's answer
// beside a drop waits for one of the drop's steps, not for its batches.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_io.h"

namespace quorlen {

class TCommitGroup {
 public:
  // Whether a deferred sync succeeded; set when the group synced it.
  using TSynced = std::shared_ptr<const bool>;
  // Who handed what is committed behind; one source's steps keep their order.
  using TSource = std::size_t;
  // Never goes ahead of anything handed before it, nor lets anything handed
  // after it go ahead.
  static constexpr TSource kInOrder = 0;
  // The source of the requests of one transaction folder (never kInOrder).
  static TSource SourceOf(std::string_view folder);

  // Opens the group of the calling thread; one at a time.
  TCommitGroup();
  // Commits what is left.
  ~TCommitGroup();
  TCommitGroup(const TCommitGroup&) = delete;
  TCommitGroup& operator=(const TCommitGroup&) = delete;

  // The open group, or null.
  static TCommitGroup* Current();

  // Syncs the file of `fd` now when no group is open; otherwise keeps the
  // descriptor (no duplicate) until it has synced it with the group's
  // others. A failure is traced under `step` with `path`.
  static TSynced Sync(TSharedFd fd, const std::string& path, const char* step);
  // Runs `step` now when no group is open; otherwise once every sync given
  // before it has been done, in the order the steps were given.
  static void After(std::function<void()> step);
  // From within a step the group runs: `rest` runs once the file of `fd`
  // (null: none) is synced, together with the files the round's other steps
  // gave, after every step of the round, the rests in the order of their
  // steps; `rest` is told whether the sync held. Outside a round the sync
  // and the rest run at once.
  static void SyncThen(TSharedFd fd, const std::string& path, const char* step, std::function<void(bool)> rest);

  // Syncs every file given so far together (on threads kept for it), while
  // what was committed behind goes on beside it; `whileWaiting`, when given,
  // runs on the calling thread meanwhile, again and again until the syncs
  // are done.
  void SyncNow(const std::function<void()>& whileWaiting = {});
  // SyncNow, then the waiting steps in their order (`whileWaiting` after each);
  // first, what was committed behind is handed over and waited for.
  void Commit(const std::function<void()>& whileWaiting = {});
  // Hands every sync and step given so far to the committing thread, which
  // syncs them (with whatever else it was handed meanwhile) and then runs the
  // steps, each source's in their order; returns at once. Commit waits for it.
  void CommitBehind(TSource source = kInOrder);
  // Waits until no more than `steps` of the steps committed behind are left
  // to run (`whileWaiting` runs meanwhile, as for SyncNow).
  void CatchUpTo(std::size_t steps, const std::function<void()>& whileWaiting = {});
  // The same for the steps `source` handed: the loop runs no further ahead
  // of the committing thread with one source's requests than that, and
  // another source's answer never waits for them.
  void CatchUpTo(std::size_t steps, TSource source, const std::function<void()>& whileWaiting = {});

 private:
  class TCommitter;
  class TRound;
  struct TPending {
    TSharedFd fd;
    std::string path;
    const char* step;
    std::shared_ptr<bool> synced;
    TSource source = kInOrder;  // told when handed behind
  };

  // Syncs the files together (a descriptor given twice once), closes them
  // and tells each step's flag.
  static void SyncTogether(std::vector<TPending>& pending, const std::function<void()>& whileWaiting);
  // Waits for what was committed behind.
  void CatchUp(const std::function<void()>& whileWaiting);

  std::vector<TPending> pending_;
  std::vector<std::function<void()>> steps_;
  TCommitGroup* previous_ = nullptr;
  bool behind_ = false;  // work handed to the committing thread, not yet waited for
};

}  // namespace quorlen
