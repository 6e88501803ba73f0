/*
 * Runs opening, positioned reading, writing and renaming of a record file, with one descriptor,
 * fd_, whose position the reads, seeks and writes share. Open rejects bad codes before it touches
 * a descriptor already held, so that one stays usable. Reads take one byte per system call without
 * buffering, which leaves the position just past the last line feed consumed.
 */
#include "FZCom/storage/record_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr int kBadSharing = -1005;
constexpr int kBadAccess = -1006;
constexpr int kOpenFailed = -1007;
constexpr int kWriteFailed = -1011;
constexpr int kEndOfFile = -1;
constexpr int kFirstSharing = 551;
constexpr int kLastSharing = 555;

struct TAccessMode {
  int Code;
  int Flags;
};

constexpr TAccessMode kAccessModes[] = {
    {CFZFiles::kRead, O_RDONLY},
    {CFZFiles::kWrite, O_WRONLY},
    {CFZFiles::kReadWrite, O_RDWR},
};

// One byte of the file; false at its end or on a failed read.
bool ReadByte(int fd, char& c) {
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return true;
    // A signal that interrupts the read before a byte arrives is not the end of the file, so the
    // read is repeated.
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

CFZFiles::~CFZFiles() { Close(); }

int CFZFiles::Open(int access, int sharing) {
  const auto mode = std::find_if(std::begin(kAccessModes), std::end(kAccessModes),
                                 [access](const TAccessMode& m) { return m.Code == access; });
  if (mode == std::end(kAccessModes)) return kBadAccess;
  if (sharing < kFirstSharing || sharing > kLastSharing) return kBadSharing;
  Close();
  fd_ = OpenFileSafely(MapPath(path_), mode->Flags, TFileMode{kGroupWriteFileMode}, kCreateWhenMissing);
  return fd_ >= 0 ? 0 : kOpenFailed;
}

int CFZFiles::Write(const std::string& text) {
  if (fd_ < 0 || !WriteAll(fd_, text)) return kWriteFailed;
  return 0;
}

int CFZFiles::Seek(int where) {
  if (fd_ < 0) return kOpenFailed;
  ::lseek(fd_, 0, where == kEnd ? SEEK_END : SEEK_SET);
  return 0;
}

void CFZFiles::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int CFZFiles::ReadLine(std::string& line, std::size_t bufferSize) {
  line.clear();
  if (fd_ < 0) return kOpenFailed;
  // One byte stays reserved for a terminator, so 1024 keeps 1023; a size of 0 gives 0 instead of
  // wrapping to a huge unsigned limit.
  const std::size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;
  char c = 0;
  while (ReadByte(fd_, c)) {
    if (line.size() < limit) line += c;
    // The test is on c because the line feed itself may have been dropped: with bufferSize 4,
    // "abcd\n" yields "abc" and still returns 0.
    if (c == '\n') return 0;
  }
  return kEndOfFile;
}

int CFZFiles::ReadLastLine(std::string& line) {
  line.clear();
  if (fd_ < 0) return kOpenFailed;
  Seek(0);
  // ReadLine clears its argument and leaves an unterminated tail there, so a separate text
  // protects the result: "a\nb\nc" gives "b\n".
  std::string read;
  while (ReadLine(read, kLastLineBuffer) == 0) line = read;
  return 0;
}

int CFZFiles::RollOver() {
  std::string historyName;
  int error = 0;
  const TRollResult rolled = RollToHistoryName(path_, historyName, error);
  return rolled == TRollResult::Rolled || rolled == TRollResult::NoFile ? 0 : kWriteFailed;
}

int CFZFiles::AppendLine(const std::string& text) {
  int result = Open(kReadWrite, kShareReadWrite);
  if (result == 0) result = Seek(kEnd);
  if (result == 0) result = Write(text);
  Close();
  return result;
}

std::string CFZFiles::GetLocalTime() { return FormatDateTime("hhnnss", LocalNow()); }

std::string CFZFiles::GetLocalDate() { return FormatDateTime("yyyymmdd", LocalNow()); }

void CFZFiles::GetLocalDateTime(std::string& date, std::string& time) {
  // Two readings around midnight could pair the old date with the new day's time.
  const LocalDateTime now = LocalNow();
  date = FormatDateTime("yyyymmdd", now);
  time = FormatDateTime("hhnnss", now);
}

std::string CFZFiles::XAccountNumber(const std::string& account) { return quorlen::XAccountNumber(account); }

}  // namespace quorlen
