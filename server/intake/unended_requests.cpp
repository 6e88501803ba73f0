#include "server/intake/unended_requests.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "common/base/qv_exception.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/group_member.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/pccharge_record_layout.h"
#include "server/intake/trace_once.h"
#include "server/intake/whole_request_files.h"

namespace quorlen {

namespace {

bool NameEndsWith(const std::string& path, const char* extension) {
  const std::size_t n = std::strlen(extension);
  return path.size() >= n && ::strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

// Up to the last line end.
std::size_t WholeLinesLength(std::string_view bytes) {
  const std::size_t end = bytes.find_last_of("\r\n");
  return end == std::string_view::npos ? 0 : end + 1;
}

// Up to the '>' that closes the document's first element, its nested
// elements of any name counted (declarations, comments and empty elements
// leave the depth as it is).
std::size_t ClosedDocumentLength(std::string_view bytes) {
  std::size_t depth = 0;
  for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at)) {
    const std::size_t close = bytes.find('>', at);
    if (close == std::string_view::npos) return 0;
    const char kind = at + 1 < close ? bytes[at + 1] : '>';
    if (kind == '/') {
      if (depth == 0) return 0;
      if (--depth == 0) return close + 1;
    } else if (kind != '?' && kind != '!') {
      // An empty element is a whole document only as the first one.
      if (bytes[close - 1] != '/') {
        ++depth;
      } else if (depth == 0) {
        return close + 1;
      }
    }
    at = close + 1;
  }
  return 0;
}

std::string RequestFileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void TraceAndAudit(const std::string& text, const std::string& path) {
  TransactLog(true, 0, text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", "Request file", text, path, -1);
}

}  // namespace

std::size_t WholeRequestsLength(const std::string& path, std::string_view bytes) {
  std::size_t whole = 0;
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  const bool xml = IsXMLRequest(path);
  if (xml && first != std::string_view::npos && bytes[first] == '<') {
    whole = ClosedDocumentLength(bytes);
  } else {
    whole = WholeLinesLength(bytes);
    // A fixed record is whole at its full length, line end or none.
    if (NameEndsWith(path, ".inp") && bytes.size() - whole >= static_cast<std::size_t>(kPCChargeRequestLength)) {
      whole = bytes.size();
    }
  }
  // Nothing but blanks after it: nothing is unended.
  return IsBlankRequestText(bytes.substr(whole)) ? bytes.size() : whole;
}

std::string TUnendedRequests::WaitingName(const std::string& path) {
  const std::size_t separator = path.find_last_of('/');
  return path.substr(0, separator + 1) + "." + RequestFileName(path) + ".unended";
}

bool TUnendedRequests::IsWaitingName(std::string_view name) {
  constexpr std::string_view kEnd = ".unended";
  return name.size() > kEnd.size() + 1 && name[0] == '.' && name.substr(name.size() - kEnd.size()) == kEnd;
}

void TUnendedRequests::Adopt(const std::string& waiting) {
  for (const TWatched& watched : watched_) {
    if (watched.waiting == waiting) return;
  }
  struct stat st;
  if (::lstat(waiting.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::size_t separator = waiting.find_last_of('/');
  const std::string name = RequestFileName(waiting);
  const std::string path = waiting.substr(0, separator + 1) + name.substr(1, name.size() - 1 - std::strlen(".unended"));
  watched_.push_back(TWatched{path, waiting, UserText(st.st_uid), TFileStamp::Of(st), std::chrono::steady_clock::now()});
}

bool TUnendedRequests::SetAsideUnended(const std::string& path, const struct stat& st) {
  std::string bytes;
  try {
    ReadRequestFile(path, bytes);
  } catch (const std::exception&) {
    // Taken as any other request, whose reading says why it cannot be.
    return false;
  }
  const std::size_t whole = WholeRequestsLength(path, bytes);
  const bool unended = whole < bytes.size();
  const std::string writer = UserText(st.st_uid);
  const std::string waiting = WaitingName(path);
  for (const TWatched& watched : watched_) {
    // An earlier one of the name still waits for its writer there.
    if (watched.waiting == waiting) return true;
  }
  // The writer's descriptor goes with the file: what it writes from now on
  // comes to the file that waits here, out of the queue's sight.
  // Never in place of another file of that name: one a stop left waits
  // its turn to be set aside first.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, waiting.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) {
      Adopt(waiting);
      return true;
    }
    TraceOnce("unended", path,
              "Request file " + path + " of " + writer + " was still held open for writing and cannot be set aside: " +
                  std::strerror(errno));
    return true;
  }
  std::string taken = "nothing of it is processed";
  bool putBack = false;
  if (whole > 0 || !unended) {
    const std::string staged = path.substr(0, path.find_last_of('/') + 1) + "." + RequestFileName(path) + ".whole";
    try {
      WriteFolderFile(staged, bytes.substr(0, whole));
      // Never in place of a request made under the name meanwhile.
      putBack = ::link(staged.c_str(), path.c_str()) == 0;
      if (putBack) {
        taken = "its whole requests (" + std::to_string(whole) + " bytes) are taken under its name";
      } else {
        taken = "its whole requests cannot be put back under its name (" + std::string(std::strerror(errno)) +
                ") and are set aside with it";
      }
    } catch (const std::exception& e) {
      taken = std::string("its whole requests cannot be put back: ") + e.what() + "; they are set aside with it";
    }
    (void)::unlink(staged.c_str());
  }
  const std::string held = "Request file " + path + " of " + writer + " was still held open for writing";
  if (unended) {
    TraceAndAudit(held + " and ends unended (" + std::to_string(bytes.size() - whole) +
                      " bytes after its last whole request): the unended part is never charged; " + taken +
                      "; the file and what its writer adds are set aside once it lets go of it",
                  path);
  } else {
    TransactLog(true, 0, held + ": " + taken + "; anything its writer adds is set aside once it lets go of it");
  }
  struct stat now;
  TWatched watched{path, waiting, writer, {}, std::chrono::steady_clock::now()};
  if (::lstat(waiting.c_str(), &now) == 0) watched.stamp = TFileStamp::Of(now);
  watched.unended = unended;
  watched.wholeTaken = putBack;
  watched.taken = bytes.size();
  watched.takenDigest = std::hash<std::string>()(bytes);
  watched_.push_back(std::move(watched));
  return true;
}

void TUnendedRequests::MoveReleased(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(watched_, [&](TWatched& watched) {
    struct stat st;
    if (::lstat(watched.waiting.c_str(), &st) != 0) {
      TransactLog(true, 0, "The unended request file " + watched.waiting + " is gone before it was set aside");
      return true;
    }
    const TFileStamp stamp = TFileStamp::Of(st);
    if (!(stamp == watched.stamp)) {
      watched.stamp = stamp;
      watched.since = now;
    }
    const TWholeRequestFiles::TWriters writers = TWholeRequestFiles::WritersOf(watched.waiting);
    // A writer that never lets go is not waited for longer than the wait
    // that took the file.
    const auto wait = writers == TWholeRequestFiles::TWriters::Some ? longest : quiet;
    if (writers != TWholeRequestFiles::TWriters::None && now - watched.since < wait) return false;
    return MoveAside(watched);
  });
}

bool TUnendedRequests::AsTaken(const TWatched& watched, TFileIdentity& identity) {
  if (watched.unended || !watched.wholeTaken) return false;
  std::string bytes;
  try {
    ReadRequestFile(watched.waiting, bytes, &identity, nullptr, watched.taken);
  } catch (const std::exception&) {
    return false;  // grown past what was taken, or no longer readable
  }
  return bytes.size() == watched.taken && std::hash<std::string>()(bytes) == watched.takenDigest;
}

bool TUnendedRequests::MoveAside(const TWatched& watched) {
  try {
    if (TFileIdentity identity; AsTaken(watched, identity)) {
      // Its whole requests are answered under its name; these are their
      // clear bytes. One the server may not write is deleted all the same.
      try {
        FillFolderFile(watched.waiting, '\0', identity);
      } catch (const EQuorlenError&) {
        if (!IsSameFolderFile(watched.waiting, identity)) throw;
      }
      DeleteIdentifiedFolderFile(watched.waiting, identity);
      TransactLog(true, 0, "Request file " + watched.path + " of " + watched.writer +
                               ": its writer let go of it adding nothing after its whole requests were taken");
      return true;
    }
    if (!aside_) aside_ = std::make_unique<TSetAsideFolder>(JoinPath(InstallDir(), "History"), "Set aside");
    struct stat st;
    const long long size = ::lstat(watched.waiting.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    TKeptInPieces pieces;
    const std::string destination =
        aside_->Move(watched.waiting, TSetAsideFolder::TContent::Request, RequestFileName(watched.path), &pieces);
    const std::string kept = pieces.size > 0 ? pieces.Text(destination) : "moved to " + destination;
    if (watched.unended) {
      TraceAndAudit("Request file " + watched.path + " of " + watched.writer + ", ended unended, with what its writer" +
                        " added after it was taken (" + std::to_string(size) + " bytes in all) is set aside" +
                        " unprocessed: " + kept,
                    watched.path);
    } else if (!watched.wholeTaken) {
      TraceAndAudit("Request file " + watched.path + " of " + watched.writer + ", taken while its writer held it" +
                        " open, whose whole requests could not be taken under its name (" + std::to_string(size) +
                        " bytes in all), is set aside unprocessed: " + kept,
                    watched.path);
    } else {
      TraceAndAudit("Request file " + watched.path + " of " + watched.writer + ": what its writer wrote into it" +
                        " after its whole requests (" + std::to_string(watched.taken) + " bytes) were taken is" +
                        " never processed nor answered; the file, " + std::to_string(size) + " bytes in all, is" +
                        " set aside: " + kept,
                    watched.path);
    }
    return true;
  } catch (const std::exception& e) {
    TraceOnce("unended aside", watched.waiting,
              "The unended request file " + watched.waiting + " cannot be set aside yet: " + e.what());
    return false;
  }
}

}  // namespace quorlen
