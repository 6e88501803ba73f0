#include "server/intake/whole_request_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/group_member.h"

namespace quorlen {

namespace {

TFileStamp StampOf(const struct stat& st) { return TFileStamp::Of(st); }

// A request file opened for reading (never through a link, never waiting on
// a FIFO) at most once a look, for its lease and for its last bytes.
class TLookedAtFile {
 public:
  explicit TLookedAtFile(const std::string& path) : path_(path) {}
  ~TLookedAtFile() { Close(); }
  TLookedAtFile(const TLookedAtFile&) = delete;
  TLookedAtFile& operator=(const TLookedAtFile&) = delete;
  // -1 when it cannot be opened.
  int Descriptor() {
    if (!opened_) {
      opened_ = true;
      fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    return fd_;
  }
  // Gives back a lease taken through it.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    opened_ = false;
  }

 private:
  const std::string& path_;
  int fd_ = -1;
  bool opened_ = false;
};

// Whether an XML request file ends as a whole XML request ends: with '>'
// after its last element (one the system's own programs encrypted, which
// does not begin with '<', with a line end). The other formats are not
// looked at: a comma-separated line or a fixed record may end without a line
// end. Only the first and last bytes are read.
bool EndsAsAWholeRequest(TLookedAtFile& file, const std::string& path, const struct stat& st) {
  if (!IsXMLRequest(path)) return true;
  const int fd = file.Descriptor();
  if (fd < 0) return true;
  char tail[64];
  const off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = ::pread(fd, tail, sizeof tail, from);
  if (n <= 0) return true;
  // A short file's first byte came with its last ones.
  char first = tail[0];
  if (from != 0 && ::pread(fd, &first, 1, 0) != 1) return true;
  ssize_t end = n;
  if (first != '<') return tail[end - 1] == '\n' || tail[end - 1] == '\r';
  while (end > 0 && std::isspace(static_cast<unsigned char>(tail[end - 1]))) --end;
  return end > 0 && tail[end - 1] == '>';
}

// A writer that opens the file while its lease is held breaks the lease, and
// the kernel tells the holder by SIGIO, whose default would end the server.
// Nothing in the server asks for SIGIO, so it is ignored once for the whole
// process and a lease's descriptor needs no signal of its own; a child the
// server starts is given SIGIO's default back. Should the process have a
// handler of its own for it, each descriptor names SIGURG instead (ignored
// by default), as the lease must never reach that handler.
bool LeaseBreakSignalIgnored() {
  static const bool ignored = [] {
    struct sigaction now {};
    if (::sigaction(SIGIO, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0) return false;
    if (now.sa_handler == SIG_IGN) return true;
    if (now.sa_handler != SIG_DFL) return false;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGIO, &ignore, nullptr) == 0;
  }();
  return ignored;
}

// What a read lease on the open file tells of its writers. The lease is given
// back by the file's close, the next call or (an XML request's last bytes
// read) two reads later: a writer's open waits no longer for it than for a
// few calls of its own.
TWholeRequestFiles::TWriters LeaseWriters(TLookedAtFile& file) {
  const bool ignored = LeaseBreakSignalIgnored();
  const int fd = file.Descriptor();
  if (fd < 0) return TWholeRequestFiles::TWriters::Unknown;
  if (!ignored && ::fcntl(fd, F_SETSIG, SIGURG) != 0) return TWholeRequestFiles::TWriters::Unknown;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return TWholeRequestFiles::TWriters::None;
  return errno == EAGAIN ? TWholeRequestFiles::TWriters::Some : TWholeRequestFiles::TWriters::Unknown;
}

}  // namespace

std::chrono::milliseconds TWholeRequestFiles::LongestCloseWaitFromEnvironment() {
  const std::chrono::milliseconds longest = kLongestCloseWait;
  const char* text = std::getenv("QUORLEN_LONGEST_CLOSE_WAIT_MS");
  if (text == nullptr) return longest;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value >= longest.count()) return longest;
  return std::chrono::milliseconds(value);
}

TWholeRequestFiles::TWriters TWholeRequestFiles::WritersOf(const std::string& path) {
  TLookedAtFile file(path);
  return LeaseWriters(file);
}

void TWholeRequestFiles::Closed(const std::string& path) {
  // While leases tell of the writers the close matters only for a file whose
  // lease cannot be had; its status is taken when it is asked about.
  if (leasesTell_) {
    closedUnstated_.insert_or_assign(path, true);
    return;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  TSeen& seen = seen_[{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}];
  seen.stamp = StampOf(st);
  seen.since = std::chrono::steady_clock::now();
  seen.closed = true;
  seen.asked = true;
}

// The clock the kernel stamps file changes with: a change after this
// reading is stamped no earlier than it.
std::int64_t TWholeRequestFiles::ChangeClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

void TWholeRequestFiles::SetClosesTold(bool told) {
  if (told && !closesTold_) closesToldSince_ = ChangeClockNow();
  closesTold_ = told;
}

void TWholeRequestFiles::ClosesLost() { closesToldSince_ = ChangeClockNow(); }

bool TWholeRequestFiles::Settled(TSeen& seen, const TFileStamp& stamp, bool awaitClose) const {
  const auto now = std::chrono::steady_clock::now();
  if (!(seen.stamp == stamp)) {
    seen.stamp = stamp;
    seen.since = now;
    seen.closed = false;
    return false;
  }
  if (seen.closed) return true;
  if (awaitClose) return now - seen.since >= longestCloseWait_;
  return now - seen.since >= settle_;
}

bool TWholeRequestFiles::OldEnough(const struct stat& st) const {
  const std::int64_t age = RealTimeNanoseconds() - Nanoseconds(st.st_mtim);
  return age >= std::chrono::duration_cast<std::chrono::nanoseconds>(settle_).count();
}

bool TWholeRequestFiles::Whole(const std::string& path, const struct stat& st, bool watched, bool* takenOpen) {
  if (takenOpen != nullptr) *takenOpen = false;
  const TKey key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  const TFileStamp stamp = StampOf(st);
  TLookedAtFile file(path);
  const TWriters writers = leasesUsed_ ? LeaseWriters(file) : TWriters::Unknown;
  // Only an XML request's last bytes may be read yet, through the same open.
  if (!IsXMLRequest(path)) file.Close();
  if (leasesUsed_) leasesTell_ = writers != TWriters::Unknown;
  // A close told since the last look is of the file as it was then: it
  // counts for this look only, whatever the lease says now.
  bool closeTold = false;
  if (const auto told = closedUnstated_.find(path); told != closedUnstated_.end()) {
    closedUnstated_.erase(told);
    closeTold = true;
  }
  if (writers == TWriters::Some) {
    // Still open for writing: taken as it stands once it has not changed
    // for the longest close wait.
    auto [it, added] = seen_.try_emplace(key);
    TSeen& seen = it->second;
    seen.asked = true;
    const auto now = std::chrono::steady_clock::now();
    if (added || !(seen.stamp == stamp) || seen.closed) {
      seen = TSeen{stamp, now, false, true};
      return false;
    }
    if (now - seen.since < longestCloseWait_) return false;
    NoteTakenOpen(path, st, true);
    if (takenOpen != nullptr) *takenOpen = true;
    return true;
  }
  if (writers == TWriters::Unknown) {
    // Its close was told while leases told of the writers: as it is now, it
    // is whole (the status the close would have taken).
    if (closeTold) seen_[key] = TSeen{stamp, std::chrono::steady_clock::now(), true, true};
    // Changed while the closes were told: its writer's close will be seen.
    const bool awaitClose = closesTold_ && watched && Nanoseconds(st.st_ctim) >= closesToldSince_;
    auto [it, added] = seen_.try_emplace(key);
    TSeen& seen = it->second;
    seen.asked = true;
    if (added) {
      seen.stamp = stamp;
      seen.since = std::chrono::steady_clock::now();
      // Found unchanged since well before the settle time (the server
      // started after it came): nothing is writing it any more.
      if (!awaitClose && OldEnough(st) && Nanoseconds(st.st_ctim) <= Nanoseconds(st.st_mtim)) seen.closed = true;
    }
    if (!Settled(seen, stamp, awaitClose)) return false;
    if (awaitClose && !seen.closed) {
      NoteTakenOpen(path, st, false);
      seen.closed = true;
      if (takenOpen != nullptr) *takenOpen = true;
    }
  }
  // Found empty, or an XML request cut short: its writer may write more
  // (closed and opened again); taken as it is once older than the settle
  // time, and then answered for what it holds.
  if (OldEnough(st)) return true;
  return st.st_size > 0 && EndsAsAWholeRequest(file, path, st);
}

void TWholeRequestFiles::NoteTakenOpen(const std::string& path, const struct stat& st, bool leased) const {
  const std::string text = "Request file " + path + " of " + UserText(st.st_uid) +
                           (leased ? " is still held open for writing" : " was never seen closed by its writer") +
                           " after " + std::to_string(longestCloseWait_.count()) + " ms unchanged: taken as it stands, its whole requests only";
  TransactLog(true, 0, text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", "Request file", text, path, -1);
}

void TWholeRequestFiles::ForgetUnasked() {
  for (auto it = closedUnstated_.begin(); it != closedUnstated_.end();) {
    it = std::exchange(it->second, false) ? std::next(it) : closedUnstated_.erase(it);
  }
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (!it->second.asked) {
      it = seen_.erase(it);
    } else {
      it->second.asked = false;
      ++it;
    }
  }
}

bool IsXMLRequest(const std::string& path) {
  for (const char* extension : {".qvr", ".qvxmlreq"}) {
    const std::size_t n = std::strlen(extension);
    if (path.size() >= n && ::strncasecmp(path.c_str() + path.size() - n, extension, n) == 0) return true;
  }
  return false;
}

}  // namespace quorlen
