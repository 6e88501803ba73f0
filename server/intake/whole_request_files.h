#pragma once
// Whether a request file may be taken: only once its writer has closed it.
// Point-of-sale software writes a request under its final name and relies on
// the server not taking it while it is still open; a file taken half-written
// is charged for what it holds so far.
//
// The file is whole when no process has it open for writing, which a read
// lease tells at once (granted only then; taken and given back at once). A
// file held open for writing, unchanged, for the longest close wait is taken
// as it stands all the same, lease or not: a writer (or a member of the group
// that only holds it open) never keeps a request untaken; the trace and the
// audit name the file and its owner.
// The kernel grants one only to the file's owner or to a server holding the
// lease capability (the packaged server's unit gives it). Without a lease, in
// a folder whose notifications show every change, a file is whole once the
// close of its last writer was seen (or its rename into the folder) with no
// write since: a writer that pauses with the file open is waited for however
// long it pauses. Only where neither can be had (a network file system; a
// file last changed before the notifications were read, or while some were
// lost) is the file whole once its size and times have not changed for the
// settle time, whose default gives a pausing writer seconds. An empty file, or
// an XML request that does not end as one ends, is not taken until it is
// older than the settle time: its writer may have created it and not yet
// written, or may write the rest after opening it again.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/file_stamp.h"

namespace quorlen {

// A request in one of the XML formats (".qvr", ".qvxmlreq", whatever the case).
bool IsXMLRequest(const std::string& path);

class TWholeRequestFiles {
 public:
  static constexpr std::chrono::milliseconds kDefaultSettleTime{3000};
  // A file awaiting its writer's close that has not changed for this long is
  // taken all the same: a close whose event never came (a folder watched
  // only after its writer closed it) must not hold a sale for ever.
  static constexpr std::chrono::seconds kLongestCloseWait{120};
  // Tests wait less: here, or through QUORLEN_LONGEST_CLOSE_WAIT_MS for the
  // server they start (shorter only).
  static std::chrono::milliseconds LongestCloseWaitFromEnvironment();
  void SetLongestCloseWait(std::chrono::milliseconds wait) { longestCloseWait_ = wait; }
  std::chrono::milliseconds LongestCloseWait() const { return longestCloseWait_; }

  // What a read lease tells of the file's writers.
  enum class TWriters { None, Some, Unknown };

  void SetSettleTime(std::chrono::milliseconds settle) { settle_ = settle; }
  std::chrono::milliseconds SettleTime() const { return settle_; }
  // Tests take the path of a file of another user with this off.
  void SetLeasesUsed(bool used) {
    leasesUsed_ = used;
    if (!used) leasesTell_ = false;
  }

  // Whether the closes of writers are told (Closed) from now on, for the
  // folders whose notifications show every change.
  void SetClosesTold(bool told);
  // Its writer closed the file at `path`, or it was renamed there: as it is
  // now, it is whole. While leases tell of the writers (the last one asked
  // for did) its status is taken only if its own lease cannot be had, when
  // it is asked about: the close costs no call to the system.
  void Closed(const std::string& path);
  // Notifications were lost: the files changed until now may have closed
  // unseen, and are left to the settle time.
  void ClosesLost();
  // Whether the regular file at `path` (`st` its lstat) may be taken now;
  // `watched`: its folder's notifications show every change to it.
  // `takenOpen` (when given) tells whether it is taken while its writer may
  // still hold it: only its whole requests may be (unended_requests.h).
  bool Whole(const std::string& path, const struct stat& st, bool watched = false, bool* takenOpen = nullptr);
  // Forgets the files not asked about since the last call.
  void ForgetUnasked();

  // Whether a process has the file open for writing, by a read lease.
  static TWriters WritersOf(const std::string& path);

 private:
  struct TSeen {
    TFileStamp stamp;
    std::chrono::steady_clock::time_point since;  // unchanged since
    bool closed = false;                          // the writer's close was seen in this state
    bool asked = false;
  };
  using TKey = std::pair<std::uint64_t, std::uint64_t>;
  struct TKeyHash {
    std::size_t operator()(const TKey& k) const { return std::hash<std::uint64_t>()(k.first * 31 + k.second); }
  };
  // `awaitClose`: only the writer's close makes it whole.
  bool Settled(TSeen& seen, const TFileStamp& stamp, bool awaitClose) const;
  bool OldEnough(const struct stat& st) const;
  // Traces and audits a file taken while still open, or never seen closed.
  void NoteTakenOpen(const std::string& path, const struct stat& st, bool leased) const;
  static std::int64_t ChangeClockNow();

  std::chrono::milliseconds settle_ = kDefaultSettleTime;
  std::chrono::milliseconds longestCloseWait_ = LongestCloseWaitFromEnvironment();
  bool leasesUsed_ = true;
  bool closesTold_ = false;
  // Files last changed before this (real time, ns) may have closed unseen.
  std::int64_t closesToldSince_ = 0;
  std::unordered_map<TKey, TSeen, TKeyHash> seen_;
  // Whether the last lease asked for told of the file's writers.
  bool leasesTell_ = false;
  // The files whose close was told while leases told of writers, not yet
  // asked about (true: since the last ForgetUnasked).
  std::unordered_map<std::string, bool> closedUnstated_;
};

}  // namespace quorlen
