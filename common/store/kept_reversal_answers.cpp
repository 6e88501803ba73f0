#include "common/store/kept_reversal_answers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/store/call_journal.h"
#include "common/system/system_helpers.h"
#include "platform/fd_io.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Every entry has this size, so that its answer is written over it in place.
constexpr std::size_t kEntrySize = 160;
constexpr std::string_view kHead = "QVREVERSAL 1\n";
constexpr std::string_view kExtension = ".rev";
// What the host's code may hold on the entry's line: the rest is left out.
constexpr std::size_t kLongestCode = 16;
constexpr std::size_t kLongestField = 40;

const TFileMode kEntryMode{kOwnerOnlyFileMode};

bool KeptDigits(std::string_view text) {
  if (text.empty() || text.size() > kLongestField) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A claim as ReversalClaim makes it: digits, "@", digits.
bool KeptClaimForm(std::string_view text) {
  const std::size_t at = text.find('@');
  return at != std::string_view::npos && KeptDigits(text.substr(0, at)) && KeptDigits(text.substr(at + 1));
}

std::string KeptShownCode(const std::string& code) {
  std::string shown;
  for (const char c : code) {
    if (shown.size() == kLongestCode) break;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) shown += c;
  }
  return shown;
}

std::string KeptEntryPath(const std::string& qvid) {
  return JoinPath(KeptReversalAnswersFolder(), qvid + std::string(kExtension));
}

std::string MovedAsideFolder() { return JoinPath(KeptReversalAnswersFolder(), "Renumbered"); }

std::string MovedAsidePath(const std::string& qvid) {
  return JoinPath(MovedAsideFolder(), qvid + std::string(kExtension));
}

// The entry at `path` read whole; nothing for one that is not an entry.
std::optional<TKeptReversalAnswer> ReadKeptEntryAt(const std::string& path) {
  const int fd = OpenFileSafely(path, O_RDONLY, kEntryMode, kExistingOnly);
  if (fd < 0) return std::nullopt;
  std::string text(kEntrySize + 1, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  ::close(fd);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return ReadKeptReversalAnswer(text);
}

// The names "<digits>.rev" of a folder, without the extension; false when
// the folder is there but cannot be read whole.
bool KeptEntryIdsIn(const std::string& folder, std::vector<std::string>& ids) {
  ids.clear();
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return error == std::errc::no_such_file_or_directory;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (!name.ends_with(kExtension)) continue;
    const std::string id = name.substr(0, name.size() - kExtension.size());
    if (KeptDigits(id)) ids.push_back(id);
  }
  return !error;
}

// The next line of `text` from `at` (without its end); false at the end.
bool KeptEntryLine(std::string_view text, std::size_t& at, std::string_view& line) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

// The words of `line` after `key` and a blank.
bool KeptEntryField(std::string_view line, std::string_view key, std::string_view& value) {
  if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ' ') return false;
  value = line.substr(key.size() + 1);
  return true;
}

}  // namespace

std::string KeptReversalAnswersFolder() { return JoinPath(JournalFolderOf(InstallDir()), "Reversals"); }

std::string KeptReversalAnswerText(const TKeptReversalAnswer& kept) {
  std::string text = std::string(kHead) + "row " + kept.QVID + "\nclaim " + kept.Claim + "\nanswer ";
  if (!kept.Answered) {
    text += "none";
  } else if (kept.Reversed) {
    text += "reversed " + std::to_string(kept.At);
  } else {
    const std::string code = KeptShownCode(kept.Code);
    text += "refused " + std::to_string(kept.At) + (code.empty() ? std::string() : " " + code);
  }
  text += "\n";
  if (text.size() < kEntrySize) text.append(kEntrySize - text.size(), ' ');
  return text;
}

std::optional<TKeptReversalAnswer> ReadKeptReversalAnswer(std::string_view text) {
  if (text.size() != kEntrySize || !text.starts_with(kHead)) return std::nullopt;
  std::size_t at = kHead.size();
  std::string_view row, claim, answer, line;
  if (!KeptEntryLine(text, at, line) || !KeptEntryField(line, "row", row) || !KeptDigits(row)) return std::nullopt;
  if (!KeptEntryLine(text, at, line) || !KeptEntryField(line, "claim", claim) || !KeptClaimForm(claim)) {
    return std::nullopt;
  }
  if (!KeptEntryLine(text, at, line) || !KeptEntryField(line, "answer", answer)) return std::nullopt;
  // Only blanks follow.
  if (text.substr(at).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  TKeptReversalAnswer kept;
  kept.QVID = std::string(row);
  kept.Claim = std::string(claim);
  if (answer == "none") return kept;
  std::string_view moment;
  if (KeptEntryField(answer, "reversed", moment)) {
    kept.Reversed = true;
  } else if (KeptEntryField(answer, "refused", moment)) {
    if (const std::size_t blank = moment.find(' '); blank != std::string_view::npos) {
      kept.Code = std::string(moment.substr(blank + 1));
      moment = moment.substr(0, blank);
      if (kept.Code.empty() || KeptShownCode(kept.Code) != kept.Code) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (!KeptDigits(moment) || moment.size() > 18) return std::nullopt;
  kept.Answered = true;
  kept.At = std::atoll(std::string(moment).c_str());
  return kept;
}

bool KeepReversalClaim(const std::string& qvid, const std::string& claim) {
  if (!KeptDigits(qvid) || !KeptClaimForm(claim)) return false;
  if (!ForceDirectories(KeptReversalAnswersFolder())) return false;
  TKeptReversalAnswer unanswered;
  unanswered.QVID = qvid;
  unanswered.Claim = claim;
  return WriteFileAtomic(KeptEntryPath(qvid), KeptReversalAnswerText(unanswered), kEntryMode);
}

bool KeepReversalAnswer(const TKeptReversalAnswer& answer) {
  if (!KeptDigits(answer.QVID)) return false;
  const int fd = OpenFileSafely(KeptEntryPath(answer.QVID), O_WRONLY, kEntryMode, kExistingOnly);
  if (fd < 0) return false;
  // The same size as the entry it replaces: no block more is needed.
  const std::string text = KeptReversalAnswerText(answer);
  const bool written = WriteAllAt(fd, text.data(), text.size(), 0) && ::fdatasync(fd) == 0;
  ::close(fd);
  return written;
}

std::optional<TKeptReversalAnswer> KeptReversalAnswerOf(const std::string& qvid) {
  if (!KeptDigits(qvid)) return std::nullopt;
  std::optional<TKeptReversalAnswer> read = ReadKeptEntryAt(KeptEntryPath(qvid));
  // An entry is named for its row.
  if (read && read->QVID != qvid) return std::nullopt;
  return read;
}

std::vector<TKeptReversalAnswer> KeptReversalAnswers() {
  std::vector<TKeptReversalAnswer> kept;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(KeptReversalAnswersFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(kExtension)) continue;
    if (auto read = KeptReversalAnswerOf(name.substr(0, name.size() - kExtension.size()))) kept.push_back(*read);
  }
  return kept;
}

void ForgetKeptReversal(const std::string& qvid) {
  if (KeptDigits(qvid)) (void)::unlink(KeptEntryPath(qvid).c_str());
}

bool KeptReversalRowIds(std::vector<std::string>& ids) { return KeptEntryIdsIn(KeptReversalAnswersFolder(), ids); }

TKeptMove MoveKeptReversalAside(const std::string& oldQvid, const std::string& newQvid) {
  if (!KeptDigits(oldQvid) || !KeptDigits(newQvid)) return TKeptMove::Unreadable;
  const std::string old = KeptEntryPath(oldQvid);
  if (::access(old.c_str(), F_OK) != 0) {
    const std::optional<TKeptReversalAnswer> moved = ReadKeptEntryAt(MovedAsidePath(newQvid));
    return moved && moved->QVID == newQvid ? TKeptMove::Moved : TKeptMove::Absent;
  }
  // An entry moved by another user would be that user's file, which the
  // server does not take for one of its own.
  if (::access(old.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) return TKeptMove::AnotherUsers;
  std::optional<TKeptReversalAnswer> kept = ReadKeptEntryAt(old);
  if (!kept || kept->QVID != oldQvid) return TKeptMove::Unreadable;
  kept->QVID = newQvid;
  // Only this entry's own earlier move is written over, never one an earlier
  // run could not put in place.
  if (::access(MovedAsidePath(newQvid).c_str(), F_OK) == 0 && ReadKeptEntryAt(MovedAsidePath(newQvid)) != kept) {
    return TKeptMove::Unreadable;
  }
  if (!ForceDirectories(MovedAsideFolder()) ||
      !WriteFileAtomic(MovedAsidePath(newQvid), KeptReversalAnswerText(*kept), kEntryMode)) {
    return TKeptMove::Unreadable;
  }
  // The moved entry is on disk before the old one goes: a cut between the two
  // leaves both, and the next run writes the same again.
  (void)::unlink(old.c_str());
  return TKeptMove::Moved;
}

std::vector<std::string> PlaceMovedKeptReversals() {
  std::vector<std::string> left;
  std::vector<std::string> ids;
  (void)KeptEntryIdsIn(MovedAsideFolder(), ids);
  for (const std::string& id : ids) {
    const std::string target = KeptEntryPath(id);
    // Never over an entry in place: the name taken, the moved one stays aside.
    if (::renameat2(AT_FDCWD, MovedAsidePath(id).c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      left.push_back(MovedAsidePath(id));
    }
  }
  if (left.empty()) (void)::rmdir(MovedAsideFolder().c_str());
  return left;
}

}  // namespace quorlen
