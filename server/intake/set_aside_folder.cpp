#include "server/intake/set_aside_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "platform/temporary_file.h"
#include "platform/test_stop_point.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/folder_listings.h"
#include "server/intake/held_request_cipher.h"

namespace quorlen {

namespace {

[[noreturn]] void Raise(const std::string& what, const std::string& path) {
  const std::string reason = std::strerror(errno);
  throw EQuorlenError(what + " " + path + ": " + reason);
}

std::string FileNameOf(const std::string& path) {
  const auto separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void MoveLink(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return;
  if (errno != EXDEV) Raise("Cannot move", from);
  // Another file system: the link is made anew there, pointing where it pointed.
  std::vector<char> target(4096);
  const ssize_t length = ::readlink(from.c_str(), target.data(), target.size() - 1);
  if (length < 0) Raise("Cannot read the link", from);
  if (::symlink(std::string(target.data(), static_cast<std::size_t>(length)).c_str(), to.c_str()) != 0) {
    Raise("Cannot create", to);
  }
  DeleteFolderFile(from);
}

constexpr unsigned kKeptFileMode = 0600;

// Copies the file to a new one of the owner's alone, a piece at a time: a
// file of any size costs the server no more memory than a piece. The copy is
// made whole under a temporary name and only then takes its name, so that no
// reader, and no stop, meets it half written.
void CopyInPieces(const std::string& from, const std::string& to) {
  const int in = OpenFileSafely(from, O_RDONLY, TFileMode{}, kAnyOwner, nullptr);
  if (in < 0) Raise("Cannot read", from);
  std::string temporary;
  const int out = CreateTemporaryBeside(to, TFileMode{kKeptFileMode}, temporary);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    Raise("Cannot create", to);
  }
  const auto fail = [&](const char* what, const std::string& path) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    Raise(what, path);
  };
  std::vector<char> piece(65536);
  for (;;) {
    const ssize_t n = ::read(in, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0 || !WriteAll(out, piece.data(), static_cast<std::size_t>(n))) {
      const int error = errno;
      ::close(in);
      ::close(out);
      errno = error;
      fail(n < 0 ? "Cannot read" : "Cannot write", n < 0 ? from : to);
    }
  }
  ::close(in);
  const bool synced = ::fsync(out) == 0;
  const int error = errno;
  ::close(out);
  errno = error;
  if (!synced || std::rename(temporary.c_str(), to.c_str()) != 0) fail("Cannot write", to);
}

// The file as it is, readable by the server's user only. One of another
// user cannot be given that mode by the server (nor taken from its owner's
// reach where a link of it stays): its bytes go into a file of the server's
// own.
void MoveKept(const std::string& from, const std::string& to, const struct stat& st) {
  if (st.st_uid != ::geteuid() && ::geteuid() != 0) {
    CopyInPieces(from, to);
    DeleteFolderFile(from);
    return;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    if (errno != EXDEV) Raise("Cannot move", from);
    CopyInPieces(from, to);
    DeleteFolderFile(from);
  }
  const int fd = ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::fchmod(fd, kKeptFileMode) != 0) {
    if (fd >= 0) ::close(fd);
    Raise("Cannot protect", to);
  }
  ::close(fd);
}

// A file larger than any request, kept a piece at a time. It leaves its
// folder first, for the set-aside folder: one its folder does not let go of
// stays where it is and is asked about again, never kept once more at every
// look. One that cannot be kept (no key) goes back to be tried again; should
// its name be taken meanwhile, it waits in the set-aside folder, which only
// the server's user may open.
TKeptInPieces KeepOversize(const std::string& from, const std::string& to) {
  const std::string taken = to + kTakenToKeep;
  const bool moved = std::rename(from.c_str(), taken.c_str()) == 0;
  if (!moved && errno != EXDEV) Raise("Cannot move", from);
  if (moved) TestStopPoint(kKeptTaken);
  try {
    return KeepEncryptedInPieces(moved ? taken : from, to);
  } catch (...) {
    if (moved) (void)::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE);
    throw;
  }
}

// A request kept encrypted; the clear bytes it had are overwritten before
// the file is deleted.
void MoveEncrypted(const std::string& from, const std::string& to, const struct stat& st, TKeptInPieces* pieces) {
  if (static_cast<std::uint64_t>(st.st_size) > kLargestRequestFile) {
    const TKeptInPieces kept = KeepOversize(from, to);
    if (pieces != nullptr) *pieces = kept;
    return;
  }
  std::string content;
  TFileIdentity identity;
  ReadRequestFile(from, content, &identity);
  std::string clear;
  if (DecryptRequestContent(content, clear)) {
    MoveKept(from, to, st);
    return;
  }
  std::string kept;
  if (!KeptRequestContent(content, kept)) throw EQuorlenError("Cannot encrypt " + from + "; it is left where it is");
  // Whole before it takes its name.
  if (!WriteFileAtomic(to, kept, TFileMode{kKeptFileMode})) Raise("Cannot write", to);
  try {
    FillFolderFile(from, '\0', identity);
  } catch (const EQuorlenError&) {
    // A file that may not be written is still deleted; one that is no longer
    // the file read is not ours.
    if (!IsSameFolderFile(from, identity)) throw;
  }
  DeleteFolderFile(from);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file taken to be kept: kept now, or (its copy whole) written over.
bool FinishTaken(const std::string& taken) {
  const std::string to = taken.substr(0, taken.size() - std::strlen(kTakenToKeep));
  const std::string unfinished = UnfinishedKeptCopy(to);
  try {
    if (IsRegularFile(to) && !Present(unfinished)) {
      const TKeptInPieces kept = FinishKeptInPieces(taken);
      TransactLog(!kept.deleted, 0, "Request file " + taken + " left by the last run, already " + kept.Text(to));
      return kept.deleted;
    }
    // Made anew from the file, which is all there.
    DeleteFolderFile(unfinished);
    DeleteFolderFile(to);
    const TKeptInPieces kept = KeepEncryptedInPieces(taken, to);
    TransactLog(!kept.deleted, 0, "Request file " + taken + " left by the last run: " + kept.Text(to));
    return kept.deleted;
  } catch (const std::exception& e) {
    TransactLog(true, 0, "ERROR: Request file " + taken + " left by the last run cannot be kept encrypted now: " +
                             e.what() + "; the next start tries again");
    return false;
  }
}

}  // namespace

int FinishKeepingLeftByAStop(const std::string& historyFolder) {
  const std::string history = MapPath(historyFolder);
  // The files of each dated folder whose name is one `named` takes.
  const auto filesNamed = [&history](const auto& named) {
    std::vector<std::string> files;
    std::vector<std::string> dated;
    if (!ReadFolderNames(history, dated)) return files;
    for (const std::string& folder : dated) {
      std::vector<std::string> names;
      if (!ReadFolderNames(JoinPath(history, folder), names)) continue;
      for (const std::string& name : names) {
        const std::string path = JoinPath(JoinPath(history, folder), name);
        if (named(name) && IsRegularFile(path)) files.push_back(path);
      }
    }
    return files;
  };
  const auto filesEndingIn = [&filesNamed](const std::string& end) {
    return filesNamed([&end](const std::string& name) { return EndsWith(name, end); });
  };
  int finished = 0;
  for (const std::string& taken : filesEndingIn(kTakenToKeep)) {
    if (FinishTaken(taken)) ++finished;
  }
  const auto removeLeftOver = [&finished](const std::vector<std::string>& files, const std::string& what) {
    for (const std::string& file : files) {
      try {
        DeleteFolderFile(file);
        ++finished;
        TransactLog(false, 0, what + " " + file + " left by the last run: removed");
      } catch (const std::exception& e) {
        TransactLog(true, 0, std::string("ERROR: ") + e.what());
      }
    }
  };
  // What is left unfinished now is a copy of a file still in its
  // transaction folder, which is kept again when it is next found.
  removeLeftOver(filesEndingIn(UnfinishedKeptCopy("")), "Unfinished encrypted copy");
  // A copy a stop cut short before it took its name: what it copies is
  // still in its folder, and is set aside again when it is next found.
  removeLeftOver(filesNamed([](const std::string& name) { return IsInterruptedWriteName(name); }), "Unfinished copy");
  return finished;
}

TSetAsideFolder::TSetAsideFolder(std::string historyFolder, std::string label)
    : historyFolder_(std::move(historyFolder)), label_(std::move(label)) {}

void TSetAsideFolder::MakeFolder() {
  // One the operator cleared away meanwhile is made again.
  if (!path_.empty() && Present(path_)) return;
  const std::string path =
      JoinPath(MapPath(historyFolder_), label_ + " " + FormatDateTime("yyyy-mm-dd hh-nn-ss", LocalNow()));
  if (!ForceDirectories(path, 0700) || ::chmod(path.c_str(), 0700) != 0) Raise("Cannot create", path);
  path_ = path;
}

std::string TSetAsideFolder::FreeName(const std::string& name) const {
  const std::string first = JoinPath(path_, name);
  if (!Present(first)) return first;
  const std::size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    const std::string candidate = JoinPath(path_, stem + " (" + std::to_string(n) + ")" + extension);
    if (!Present(candidate)) return candidate;
  }
}

std::string TSetAsideFolder::Move(const std::string& path, TContent content, const std::string& name,
                                  TKeptInPieces* pieces) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) Raise("Cannot move", path);
  MakeFolder();
  const std::string destination = FreeName(name.empty() ? FileNameOf(path) : name);
  if (S_ISLNK(st.st_mode)) {
    MoveLink(path, destination);
  } else if (!S_ISREG(st.st_mode)) {
    throw EQuorlenError("Cannot move " + path + ": it is not a regular file");
  } else if (content == TContent::Request) {
    MoveEncrypted(path, destination, st, pieces);
  } else {
    MoveKept(path, destination, st);
  }
  return destination;
}

}  // namespace quorlen
