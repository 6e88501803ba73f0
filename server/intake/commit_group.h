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
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fd_io.h"

namespace quorlen {

class TCommitGroup {
 public:
  // Whether a deferred sync succeeded; set when the group synced it.
  using TSynced = std::shared_ptr<const bool>;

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
  // steps in their order; returns at once. Commit waits for it.
  void CommitBehind();
  // Waits until no more than `steps` of the steps committed behind are left
  // to run (`whileWaiting` runs meanwhile, as for SyncNow): the loop runs no
  // further ahead of the committing thread than that, so that an answer it
  // gives next (a till's among a drop's) waits for that many at most, not for
  // all a quicker loop gave before it.
  void CatchUpTo(std::size_t steps, const std::function<void()>& whileWaiting = {});

 private:
  class TCommitter;
  struct TPending {
    TSharedFd fd;
    std::string path;
    const char* step;
    std::shared_ptr<bool> synced;
  };

  // Syncs the files together, closes them and tells each step's flag.
  static void SyncTogether(std::vector<TPending>& pending, const std::function<void()>& whileWaiting);
  // Waits for what was committed behind.
  void CatchUp(const std::function<void()>& whileWaiting);

  std::vector<TPending> pending_;
  std::vector<std::function<void()>> steps_;
  TCommitGroup* previous_ = nullptr;
  bool behind_ = false;  // work handed to the committing thread, not yet waited for
};

}  // namespace quorlen
