#include "common/store/late_read_marks.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_spool.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kMarkSuffix = ".lateread";
constexpr unsigned kMarkMode = 0600;
// A claim, a reversal type and their line ends.
constexpr std::size_t kLongestMark = 128;
// An identity is short; a name made of a longer one is none of ours.
constexpr std::size_t kLongestIdentity = 200;
constexpr char kHexDigits[] = "0123456789abcdef";

std::mutex ownMutex;
// The marks this program wrote and has not taken away yet.
std::set<std::string>& OwnMarks() {
  static std::set<std::string> marks;
  return marks;
}
std::atomic<bool> keepOwn{false};

std::string MarkName(const std::string& identity) {
  std::string name;
  for (const unsigned char c : identity) {
    name += kHexDigits[c >> 4];
    name += kHexDigits[c & 0xF];
  }
  return name + kMarkSuffix;
}

// The identity a mark's name carries; false for a name that is not a mark's.
bool IdentityOfName(const std::string& name, std::string& identity) {
  const std::string suffix = kMarkSuffix;
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string hex = name.substr(0, name.size() - suffix.size());
  if (hex.size() % 2 != 0 || hex.size() > 2 * kLongestIdentity) return false;
  identity.clear();
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int high = digit(hex[at]);
    const int low = digit(hex[at + 1]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    identity += static_cast<char>(high * 16 + low);
  }
  return true;
}

void RemoveMark(const std::string& path) {
  if (::unlink(path.c_str()) == 0) (void)SyncFolder(path.substr(0, path.rfind('/')));
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  return names;
}

// Whether the program that wrote the mark's claim runs: one killed and not
// yet reaped by its parent (a zombie) runs no more.
bool MarkInFlight(const std::string& claim) {
  if (!ClaimInFlight(claim)) return false;
  const long long pid = std::atoll(claim.substr(0, claim.find('@')).c_str());
  if (pid == ::getpid()) return true;
  std::string stat;
  if (!ReadFileSafely("/proc/" + std::to_string(pid) + "/stat", TFileMode{0444, static_cast<uid_t>(-1)},
                      kAnyOwner, 4096, stat)) {
    return true;
  }
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size()) return true;
  const char state = stat[end + 2];
  return state != 'Z' && state != 'X';
}

// Raised within the row's write when the call's mark names another row now.
struct TReadMarkRowMoved {};

}  // namespace

std::string LateApprovalPossibleNote() { return "late approval possible after it (precaution)"; }

bool OpenLateReadMark(const std::string& folder, const std::string& identity, const std::string& type) {
  if (identity.empty() || identity.size() > kLongestIdentity) return false;
  const std::string path = JoinPath(folder, MarkName(identity));
  if (!WriteFileAtomic(path, ReversalClaim() + "\n" + type + "\n", kMarkMode) || !SyncFolder(folder)) return false;
  std::lock_guard lock(ownMutex);
  OwnMarks().insert(path);
  return true;
}

void CloseLateReadMark(const std::string& folder, const std::string& identity) {
  if (identity.empty() || keepOwn) return;
  const std::string path = JoinPath(folder, MarkName(identity));
  std::lock_guard lock(ownMutex);
  if (OwnMarks().erase(path) == 0) return;
  RemoveMark(path);
}

void CloseOwnLateReadMarks() {
  std::lock_guard lock(ownMutex);
  if (keepOwn) return;
  for (const std::string& path : OwnMarks()) RemoveMark(path);
  OwnMarks().clear();
}

void KeepOwnLateReadMarks() { keepOwn = true; }

std::optional<TRowNotes> WithLateApprovalPossible(const TRowNotes& now, const std::string& type) {
  if (ReadReversalNote(now.Description).State != TReversalState::Reversed) return std::nullopt;
  // The late answer came and was weighed, or this mark was taken already.
  if (now.Description.find("host approved late") != std::string::npos ||
      now.Description.find(LateApprovalPossibleNote()) != std::string::npos) {
    return std::nullopt;
  }
  return TRowNotes{WithNoteAdded(now.Description, LateApprovalPossibleNote() + "; " + ReversalDueNote(type)), ""};
}

std::vector<std::string> TakeLeftLateReadMarks(TQVDatabase& database, const std::string& folder) {
  std::vector<std::string> said;
  for (const std::string& name : FolderNames(folder)) {
    std::string identity;
    if (!IdentityOfName(name, identity)) continue;
    const std::string path = JoinPath(folder, name);
    std::string text;
    if (!ReadFileSafely(path, TFileMode{kMarkMode, ::geteuid()}, kExistingOnly, kLongestMark, text)) continue;
    const std::size_t end = text.find('\n');
    const std::string claim = text.substr(0, end);
    // Its program runs: its read may still go on.
    if (end == std::string::npos || MarkInFlight(claim)) continue;
    std::string type = text.substr(end + 1);
    if (!type.empty() && type.back() == '\n') type.pop_back();
    if (type.find_first_not_of("0123456789") != std::string::npos || type.size() > 2) type.clear();
    std::string qvid;
    // Its row not in yet (it waits in the spool): the mark waits for it.
    if (!database.SpooledRowId(identity, qvid)) continue;
    {
      TRowNotes written;
      TRowNotesWritten result = TRowNotesWritten::NoRow;
      try {
        result = RewriteRowNotes(
            database, qvid, kLateReadMarkWriter,
            [&](const TRowNotes& now) { return WithLateApprovalPossible(now, type); }, &written, [&] {
              std::string marked;
              if (!database.SpooledRowId(identity, marked) || marked != qvid) throw TReadMarkRowMoved{};
            });
      } catch (const TReadMarkRowMoved&) {
        // Renumbered meanwhile: read again at the next start.
        continue;
      }
      // Not written for want of the database: the mark stays for the next start.
      if (result == TRowNotesWritten::Crossed) continue;
      if (result == TRowNotesWritten::Written) {
        said.push_back("row " + qvid +
                       ": the host may have approved its sale after its reversal's answer while the program that "
                       "read the host's late answers was ended; its reversal is due once more as a precaution");
      }
    }
    RemoveMark(path);
  }
  return said;
}

}  // namespace quorlen
