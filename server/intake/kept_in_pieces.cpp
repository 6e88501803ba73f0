#include "server/intake/kept_in_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/base/qv_exception.h"
#include "platform/fd_io.h"
#include "platform/safe_file.h"
#include "platform/test_stop_point.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"

namespace quorlen {

namespace {

constexpr std::size_t kPiece = 65536;
constexpr const char* kUnfinished = ".unfinished";

// Closes the descriptor when it goes.
struct TClosing {
  int fd = -1;
  ~TClosing() {
    if (fd >= 0) ::close(fd);
  }
};

// The file to set aside, open for writing too where the server may write it.
int OpenToOverwrite(const std::string& path, struct stat& st, bool& writable) {
  int fd = OpenFileSafely(path, O_RDWR, TFileMode{}, kAnyOwner, &st);
  writable = fd >= 0;
  if (fd < 0 && errno != ENOENT && errno != ELOOP) fd = OpenFileSafely(path, O_RDONLY, TFileMode{}, kAnyOwner, &st);
  if (fd < 0) throw EQuorlenError("Cannot read " + path + ": " + SafeOpenReason(errno));
  return fd;
}

// Its first kLargestKeptBytes, encrypted a piece at a time into `out`; gives
// how many of them were kept (blank pieces hold nothing to keep).
std::uint64_t EncryptPieces(int in, int out, const std::string& from, const std::string& to) {
  std::vector<char> buffer(kPiece);
  std::uint64_t at = 0;
  std::uint64_t kept = 0;
  while (at < TKeptInPieces::kLargestKeptBytes) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, TKeptInPieces::kLargestKeptBytes - at));
    const ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EQuorlenError("Cannot read " + from + ": " + std::strerror(errno));
    if (n == 0) break;
    std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
    // Whole lines where there are any, so that the lines shown decrypted are
    // the file's own.
    if (const std::size_t end = piece.find_last_of('\n'); end != std::string_view::npos && n == static_cast<ssize_t>(want)) {
      piece = piece.substr(0, end + 1);
    }
    at += piece.size();
    if (IsBlankRequestText(piece)) continue;
    std::string line;
    if (!KeptRequestContent(std::string(piece), line)) throw EQuorlenError("Cannot encrypt " + from);
    if (!WriteAll(out, line)) throw EQuorlenError("Cannot write " + to + ": " + std::strerror(errno));
    kept += piece.size();
  }
  if (::fsync(out) != 0) throw EQuorlenError("Cannot write " + to + ": " + std::strerror(errno));
  return kept;
}

// Every byte the file holds written over where it lies; its holes hold
// nothing and are left so (writing them would fill the disk for nothing).
bool WriteOver(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  const std::vector<char> zeros(kPiece, '\0');
  off_t at = 0;
  while (at < st.st_size) {
    off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only holes from here
    if (data < 0) data = at;                // no holes told: all of it
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) hole = st.st_size;
    for (at = data; at < hole;) {
      const std::size_t n = static_cast<std::size_t>(std::min<off_t>(kPiece, hole - at));
      if (!WriteAllAt(fd, zeros.data(), n, at)) return false;
      at += static_cast<off_t>(n);
    }
  }
  return ::fsync(fd) == 0;
}

}  // namespace

std::string TKeptInPieces::Text(const std::string& destination) const {
  std::string text = "kept encrypted in " + destination;
  if (kept < size) {
    text += " (" + std::to_string(kept) + " of its " + std::to_string(size) + " bytes: blank pieces, and all beyond its first " +
            std::to_string(kLargestKeptBytes) + ", are not kept)";
  }
  if (!deleted) return text + "; the file itself cannot be deleted: " + whyNotDeleted;
  return text + (overwritten ? "; its bytes were written over and the file deleted"
                             : "; the file was deleted, its bytes not written over (the server may not write it)");
}

namespace {

// Written over (where the server may write it) and deleted.
void WriteOverAndDelete(int fd, const struct stat& st, bool writable, const std::string& from,
                        TKeptInPieces& result) {
  result.overwritten = writable && WriteOver(fd);
  TestStopPoint(kKeptWrittenOver);
  try {
    DeleteIdentifiedFolderFile(from, TFileIdentity{st.st_dev, st.st_ino, true});
    result.deleted = true;
  } catch (const std::exception& e) {
    result.whyNotDeleted = e.what();
  }
}

}  // namespace

std::string UnfinishedKeptCopy(const std::string& to) { return to + kUnfinished; }

TKeptInPieces KeepEncryptedInPieces(const std::string& from, const std::string& to) {
  struct stat st;
  bool writable = false;
  TClosing in{OpenToOverwrite(from, st, writable)};
  TKeptInPieces result;
  result.size = static_cast<std::uint64_t>(st.st_size);
  const std::string unfinished = UnfinishedKeptCopy(to);
  {
    TClosing out{CreateFolderFile(unfinished, 0600)};
    try {
      TestStopPoint(kKeptCopyMade);
      result.kept = EncryptPieces(in.fd, out.fd, from, to);
      TestStopPoint(kKeptCopyWritten);
      // Whole and synced before it takes its name: a copy under its own name
      // is never a part.
      if (std::rename(unfinished.c_str(), to.c_str()) != 0) {
        throw EQuorlenError("Cannot rename " + unfinished + " to " + to + ": " + std::strerror(errno));
      }
    } catch (...) {
      (void)::unlink(unfinished.c_str());
      throw;
    }
  }
  TestStopPoint(kKeptCopyWhole);
  WriteOverAndDelete(in.fd, st, writable, from, result);
  return result;
}

TKeptInPieces FinishKeptInPieces(const std::string& from) {
  struct stat st;
  bool writable = false;
  TClosing in{OpenToOverwrite(from, st, writable)};
  TKeptInPieces result;
  result.size = result.kept = static_cast<std::uint64_t>(st.st_size);
  WriteOverAndDelete(in.fd, st, writable, from, result);
  return result;
}

}  // namespace quorlen
