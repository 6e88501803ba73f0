/*
 * Stores an approved offline line in steps that a restart can resume. KeepOfflineLine measures the
 * offline file by its line count and the offline record by a digest, writes both into the note,
 * and only then changes either. After a stop, OfflineLineNoted matches a held line's key to the
 * note, and AnswerNotedOfflineLine measures again: an unchanged measure means that step is still
 * to be done. All state between the two runs is on disk. Storage errors leave KeepOfflineLine as
 * exceptions, while the two restart functions catch them and turn them into a result.
 */
#include "server/processing/offline_line_keeping.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/processing/offline_approvals.h"
#include "server/processing/offline_requests.h"
#include "server/processors/base/processing_texts.h"

namespace quorlen {

namespace {

constexpr const char* kNoteFolder = "Offline";
constexpr const char* kNoteFile = "Offline.note";
// Far beyond a key and two numbers.
constexpr std::size_t kLongestNote = 4096;
// As the offline record bounds itself.
constexpr std::size_t kLongestOfflineRecord = 16u << 20;

std::string OfflineLineNotePath() {
  return MapPath(JoinPath(JoinPath(InstallDir(), kNoteFolder), kNoteFile));
}

// The same bytes give the same number in every run (FNV-1a).
std::uint64_t BytesDigest(const std::string& bytes) {
  std::uint64_t digest = 14695981039346656037ull;
  // The cast keeps bytes above 0x7F from being sign-extended, which would give another digest
  // where char is signed.
  for (const char c : bytes) {
    digest ^= static_cast<unsigned char>(c);
    digest *= 1099511628211ull;
  }
  return digest;
}

// The offline record's digest as it stands (a record not made yet: no bytes).
std::uint64_t OfflineRecordDigest() {
  std::string bytes;
  if (!ReadFileSafely(OfflineApprovalsPath(), TFileMode{kGroupWriteFileMode}, kExistingOnly, kLongestOfflineRecord,
                      bytes)) {
    // Only a missing record counts as empty. Any other failure is raised, since a digest of
    // nothing would pass for a record not made yet.
    if (errno != ENOENT) throw EQuorlenError("Unable to read " + OfflineApprovalsPath() + ": " + SafeOpenReason(errno));
    bytes.clear();
  }
  return BytesDigest(bytes);
}

// The offline file's lines as stored (encrypted); none when it is not there.
std::vector<std::string> OfflineFileLines() {
  std::vector<std::string> lines;
  if (!FileExists(OfflineRequestFilePath())) return lines;
  if (!ReadStoredOfflineLines(lines)) throw EQuorlenError("Unable to read " + OfflineRequestFilePath());
  return lines;
}

// Whether a stored line is the request line, read under the card-data key.
bool StoredLineIs(const std::string& stored, const std::string& line) {
  std::string plain;
  // Compared in plain text; a stored line that cannot be decrypted counts as a different line.
  return TQVEncrypt().TryDecryptString(stored, plain) && plain == line;
}

// The whole field must be digits of the base: "12x" stops at the x and is refused, as are an empty
// field, a minus sign and a value beyond 64 bits.
bool NoteNumber(const std::string& field, std::uint64_t& value, int base = 10) {
  const char* const end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value, base);
  return !field.empty() && error == std::errc() && stop == end;
}

// Without tabs or line ends in the key, the note always splits into the same three fields.
bool NoteKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

bool ReadNote(TOfflineLineNote& note) {
  std::string bytes;
  // A note that cannot be read counts as none and leaves no trace; only one that was read but is
  // malformed is logged.
  if (!ReadFileSafely(OfflineLineNotePath(), TFileMode{kGroupWriteFileMode}, kExistingOnly, kLongestNote, bytes)) {
    return false;
  }
  if (ReadableOfflineLineNote(bytes, note)) return true;
  TransactLog(true, 0, "ERROR: OfflineLineNote- " + OfflineLineNotePath() + " is not as the server writes it; it is "
                       "passed over");
  return false;
}

void Approve(TQVTran& tran) {
  tran.RESULT_SUCCESS = true;
  // The code a later completion or void names to have its original looked up in the offline
  // record.
  tran.RESULT_APPROVALCODE = kOfflineApproval;
  tran.RESULT_DESCRIPTION.clear();
}

}  // namespace

// The digest in hexadecimal: a long run of decimal digits is what a card
// number looks like, and no file of the system holds one in clear.
std::string WrittenOfflineLineNote(const TOfflineLineNote& note) {
  // Sixteen hexadecimal digits and the closing NUL; zero padding keeps the width fixed, which the
  // reader checks.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(note.recordDigest));
  return note.lineKey + "\t" + std::to_string(note.linesBefore) + "\t" + digest + "\n";
}

bool ReadableOfflineLineNote(const std::string& bytes, TOfflineLineNote& note) {
  // The line end is written last, so a note cut short lacks it and is refused.
  if (bytes.empty() || bytes.size() > kLongestNote || bytes.back() != '\n') return false;
  const std::string text = bytes.substr(0, bytes.size() - 1);
  const auto first = text.find('\t');
  const auto second = first == std::string::npos ? std::string::npos : text.find('\t', first + 1);
  if (second == std::string::npos || text.find('\t', second + 1) != std::string::npos) return false;
  std::uint64_t lines = 0;
  std::uint64_t digest = 0;
  const std::string key = text.substr(0, first);
  // Everything is parsed into locals first, so a refused note leaves the caller's `note`
  // untouched. The digest's length is checked apart because the number parser would also take
  // fewer digits.
  if (!NoteKey(key) || !NoteNumber(text.substr(first + 1, second - first - 1), lines) ||
      text.size() - second - 1 != 16 || !NoteNumber(text.substr(second + 1), digest, 16)) {
    return false;
  }
  note.lineKey = key;
  note.linesBefore = static_cast<std::size_t>(lines);
  note.recordDigest = digest;
  return true;
}

void KeepOfflineLine(const TQVTran& tran, const std::string& lineKey) {
  if (!lineKey.empty()) {
    // Both measures must be taken before the append below, or a restart would take this line for
    // one that was there already.
    TOfflineLineNote note{lineKey, OfflineFileLines().size(), OfflineRecordDigest()};
    ForceDirectories(MapPath(JoinPath(InstallDir(), kNoteFolder)));
    // Synced before the line is: the next start finds what it names.
    if (!WriteFileAtomic(OfflineLineNotePath(), WrittenOfflineLineNote(note), kGroupWriteFileMode)) {
      throw EQuorlenError("Unable to write " + OfflineLineNotePath());
    }
    TestStopPoint("offline-noted");
  }
  AppendOfflineRequestLine(tran.REQUESTLINE);
  TestStopPoint("offline-line-kept");
  // Comes after the append, so an entry never stands for a line that was not stored. A failure to
  // update the record is traced there and not raised, so the approval stands.
  KeepOfflineOriginal(tran);
  TestStopPoint("offline-original-kept");
}

bool OfflineLineNoted(const std::string& lineKey) {
  try {
    TOfflineLineNote note;
    return !lineKey.empty() && ReadNote(note) && note.lineKey == lineKey;
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: OfflineLineNote- ") + e.what());
    return false;
  }
}

void AnswerNotedOfflineLine(const std::string& lineKey, TQVTran& tran) {
  try {
    TOfflineLineNote note;
    if (!ReadNote(note) || note.lineKey != lineKey) throw EQuorlenError("its note is gone");
    const std::vector<std::string> lines = OfflineFileLines();
    // With 3 lines noted, 3 lines now mean the append never happened, so it is done here. With 4
    // or more, the line at index 3 must be this request, and nothing is appended again. Fewer than
    // 3, or another line at that index, ends in the refusal below.
    if (lines.size() == note.linesBefore) {
      AppendOfflineRequestLine(tran.REQUESTLINE);
      TransactLog(false, 0, "The offline line the server was keeping when it stopped is kept in " +
                                OfflineRequestFilePath() + " now");
    } else if (lines.size() <= note.linesBefore || !StoredLineIs(lines[note.linesBefore], tran.REQUESTLINE)) {
      throw EQuorlenError(OfflineRequestFilePath() + " is not as the server left it");
    }
    // An unchanged digest means the entry was not added before the stop. Adding it regardless
    // would leave two entries for one sale, and a follow-up could no longer tell them apart.
    if (OfflineRecordDigest() == note.recordDigest) KeepOfflineOriginal(tran);
    Approve(tran);
    TransactLog(false, 0, "Approving Offline transaction kept before the server stopped");
  } catch (const std::exception& e) {
    tran.RESULT_SUCCESS = false;
    tran.RESULT_APPROVALCODE = kOfflineDeclineCode;
    tran.RESULT_DESCRIPTION = std::string("The offline line cannot be kept: ") + e.what() + ".  Not approved offline.";
    TransactLog(true, 0, "ERROR: AnswerNotedOfflineLine- " + tran.RESULT_DESCRIPTION);
  }
}

}  // namespace quorlen
