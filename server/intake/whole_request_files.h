#pragma once
// Whether a request file may be taken: only once its writer has closed it.
// Point-of-sale software writes a request under its final name and relies on
// the server not taking it while it is still open; a file taken half-written
// is charged for what it holds so far.
//
// The file is whole when no process has it open for writing, which a read
// lease tells at once (granted only then; taken and given back at once).
// The kernel grants one only to the file's owner or to a server holding the
// lease capability; for a file of another user the wake-up's event tells
// that its writer closed it (or renamed it in) and what it looked like
// then, and failing that the file is whole once its size and times have not
// changed for the settle time. An empty file, or an XML request that does not
// end as one ends, is not taken until it is older than the settle time: its
// writer may have created it and not yet written, or may write the rest
// after opening it again.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/file_stamp.h"

namespace quorlen {

class TWholeRequestFiles {
 public:
  static constexpr std::chrono::milliseconds kDefaultSettleTime{250};

  // What a read lease tells of the file's writers.
  enum class TWriters { None, Some, Unknown };

  void SetSettleTime(std::chrono::milliseconds settle) { settle_ = settle; }
  std::chrono::milliseconds SettleTime() const { return settle_; }
  // Tests take the path of a file of another user with this off.
  void SetLeasesUsed(bool used) { leasesUsed_ = used; }

  // Its writer closed the file at `path`, or it was renamed there: as it is
  // now, it is whole.
  void Closed(const std::string& path);
  // Whether the regular file at `path` (`st` its lstat) may be taken now.
  bool Whole(const std::string& path, const struct stat& st);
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
  bool Settled(TSeen& seen, const TFileStamp& stamp) const;
  bool OldEnough(const struct stat& st) const;

  std::chrono::milliseconds settle_ = kDefaultSettleTime;
  bool leasesUsed_ = true;
  std::unordered_map<TKey, TSeen, TKeyHash> seen_;
};

}  // namespace quorlen
