/*
 * Keeps a small text note that tells whether a replay's lines reached the offline file. A writer
 * adds an entry with the lines' keys and the offline file's line count; the start later compares
 * that count with the file, marks the entry kept or drops it, and returns the keys found. Each
 * change reads the whole note, alters the entries in memory and writes them all back under one
 * lock, which covers the threads of this program only. Forgetting traces its failures, while
 * noting and the start's query pass them on to the caller.
 */
#include "server/processing/unkept_lines_note.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <mutex>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/processing/offline_requests.h"

namespace quorlen {

namespace {

constexpr const char* kUnkeptNoteFolder = "Offline";
constexpr const char* kUnkeptNoteFile = "Offline.unkept";
constexpr const char* kKeptWord = "kept";
// Far beyond the keys of the longest replay that is kept waiting.
constexpr std::size_t kLongestUnkeptNote = 8u << 20;

// One writer of the note at a time in this program.
std::mutex& UnkeptNoteLock() {
  static std::mutex lock;
  return lock;
}

std::string UnkeptNotePath() {
  return MapPath(JoinPath(JoinPath(InstallDir(), kUnkeptNoteFolder), kUnkeptNoteFile));
}

bool UnkeptKeyReadable(const std::string& key) {
  // A held request's key, a dash, the line's place.
  if (key.empty() || key.front() == '-' || key.back() == '-' || key.find('-') == std::string::npos) return false;
  // Digits fail here as well, so a key cannot be mistaken for a count: "ab-c" passes, "ab-3" does
  // not.
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

// The held request a line key belongs to: all of it before its last dash.
std::string FileKeyOfLine(const std::string& key) {
  // The file key may hold dashes itself, so the cut is at the last one: "ab-cd-e" gives "ab-cd".
  const auto dash = key.rfind('-');
  return dash == std::string::npos ? std::string() : key.substr(0, dash);
}

// The first key stands for the whole entry, since the reader refuses an entry whose keys belong to
// different requests.
bool EntryOf(const TUnkeptLinesEntry& entry, const std::string& fileKey) {
  return !entry.keys.empty() && FileKeyOfLine(entry.keys.front()) == fileKey;
}

// The note's entries; none when there is no note. Raises when it cannot be
// read; one not as written here is passed over, traced.
std::vector<TUnkeptLinesEntry> ReadUnkeptNote() {
  std::vector<TUnkeptLinesEntry> entries;
  std::string bytes;
  if (!ReadFileSafely(UnkeptNotePath(), TFileMode{kGroupWriteFileMode}, kExistingOnly, kLongestUnkeptNote, bytes)) {
    // A missing note is no failure: it is removed whenever its last entry goes.
    if (errno == ENOENT) return entries;
    throw EQuorlenError("Unable to read " + UnkeptNotePath() + ": " + SafeOpenReason(errno));
  }
  if (!ReadableUnkeptLinesNote(bytes, entries)) {
    TransactLog(true, 0, "ERROR: UnkeptLinesNote- " + UnkeptNotePath() +
                             " is not as the server writes it; it is passed over");
    entries.clear();
  }
  return entries;
}

// Synced whole, or gone when no entry is left.
void WriteUnkeptNote(const std::vector<TUnkeptLinesEntry>& entries) {
  const std::string path = UnkeptNotePath();
  if (entries.empty()) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) throw EQuorlenError("Unable to remove " + path);
    return;
  }
  ForceDirectories(MapPath(JoinPath(InstallDir(), kUnkeptNoteFolder)));
  if (!WriteFileAtomic(path, WrittenUnkeptLinesNote(entries), kGroupWriteFileMode)) {
    throw EQuorlenError("Unable to write " + path);
  }
}

// The note is rewritten only when an entry went. Failures end here in the trace, so a caller can
// forget lines inside its own error handling without a new exception replacing the first.
template <typename Drop>
void DropEntries(const Drop& drop) {
  try {
    const std::lock_guard<std::mutex> held(UnkeptNoteLock());
    std::vector<TUnkeptLinesEntry> entries = ReadUnkeptNote();
    const std::size_t before = entries.size();
    std::erase_if(entries, drop);
    if (entries.size() != before) WriteUnkeptNote(entries);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: UnkeptLinesNote- ") + e.what());
  }
}

}  // namespace

std::string WrittenUnkeptLinesNote(const std::vector<TUnkeptLinesEntry>& entries) {
  std::string bytes;
  for (const TUnkeptLinesEntry& entry : entries) {
    // Keys "ab-c" and "ab-d" with 5 lines before them become "ab-c ab-d", a tab, then "5"; once
    // kept, the word stands in place of the number.
    for (std::size_t k = 0; k < entry.keys.size(); ++k) bytes += (k == 0 ? "" : " ") + entry.keys[k];
    bytes += "\t" + (entry.kept ? std::string(kKeptWord) : std::to_string(entry.linesBefore)) + "\n";
  }
  return bytes;
}

bool ReadableUnkeptLinesNote(const std::string& bytes, std::vector<TUnkeptLinesEntry>& entries) {
  // A note cut off inside a line lacks the last line end and is refused here; the check also lets
  // the loop below find an end for every line.
  if (bytes.empty() || bytes.size() > kLongestUnkeptNote || bytes.back() != '\n') return false;
  std::vector<TUnkeptLinesEntry> read;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    const std::string text = bytes.substr(start, end - start);
    start = end + 1;
    const auto tab = text.find('\t');
    if (tab == std::string::npos || text.find('\t', tab + 1) != std::string::npos) return false;
    TUnkeptLinesEntry entry;
    const std::string keys = text.substr(0, tab);
    std::size_t from = 0;
    while (true) {
      const std::size_t blank = keys.find(' ', from);
      std::string key = keys.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
      if (!UnkeptKeyReadable(key)) return false;
      // Every key of an entry is of one held request.
      if (!entry.keys.empty() && FileKeyOfLine(key) != FileKeyOfLine(entry.keys.front())) return false;
      entry.keys.push_back(std::move(key));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
    const std::string count = text.substr(tab + 1);
    if (count == kKeptWord) {
      entry.kept = true;
    } else {
      std::size_t value = 0;
      const auto [stop, error] = std::from_chars(count.data(), count.data() + count.size(), value);
      // The number must fill the whole field: "5" passes, while "5x", "-5" or one too large for
      // the type is refused.
      if (count.empty() || error != std::errc() || stop != count.data() + count.size()) return false;
      entry.linesBefore = value;
    }
    read.push_back(std::move(entry));
  }
  // Handed over only when the whole note was read, so a refusal leaves the caller's entries
  // untouched.
  entries = std::move(read);
  return true;
}

void NoteUnkeptLines(const std::vector<std::string>& keys, std::size_t linesBefore) {
  // Keys are checked before the note is touched: one bad key written would make the reader refuse
  // the entire note, other entries included.
  for (const std::string& key : keys) {
    if (!UnkeptKeyReadable(key)) throw EQuorlenError("A replay line has no key to note it by");
  }
  const std::lock_guard<std::mutex> held(UnkeptNoteLock());
  std::vector<TUnkeptLinesEntry> entries = ReadUnkeptNote();
  entries.push_back({keys, linesBefore, false});
  WriteUnkeptNote(entries);
}

void ForgetUnkeptLines(const std::vector<std::string>& keys) {
  // The match needs the same keys in the same order as they were noted.
  DropEntries([&](const TUnkeptLinesEntry& entry) { return entry.keys == keys; });
}

void ForgetUnkeptLinesOf(const std::string& fileKey) {
  if (fileKey.empty()) return;
  DropEntries([&](const TUnkeptLinesEntry& entry) { return EntryOf(entry, fileKey); });
}

std::set<std::string> UnkeptLinesInOfflineFile(const std::string& fileKey) {
  std::set<std::string> standing;
  if (fileKey.empty()) return standing;
  try {
    const std::lock_guard<std::mutex> held(UnkeptNoteLock());
    std::vector<TUnkeptLinesEntry> entries = ReadUnkeptNote();
    bool changed = false;
    std::vector<TUnkeptLinesEntry> left;
    for (TUnkeptLinesEntry& entry : entries) {
      // An entry already marked kept is not measured again, because the offline file may have
      // shrunk since.
      if (EntryOf(entry, fileKey) && !entry.kept) {
        std::vector<std::string> stored;
        if (FileExists(OfflineRequestFilePath()) && !ReadStoredOfflineLines(stored)) {
          throw EQuorlenError("Unable to read " + OfflineRequestFilePath());
        }
        // The entry changes either way, marked or dropped. With 5 lines before and two keys, 7
        // stored lines mean the write was made, 6 mean it was not.
        changed = true;
        // One write put all of them there, or none.
        if (stored.size() < entry.linesBefore + entry.keys.size()) continue;
        entry.kept = true;
      }
      if (EntryOf(entry, fileKey)) standing.insert(entry.keys.begin(), entry.keys.end());
      left.push_back(std::move(entry));
    }
    if (changed) WriteUnkeptNote(left);
  } catch (const std::exception& e) {
    // Not known where they stand: none is answered from here, and the
    // request waits (the lines are in the offline file, by all it can tell).
    TransactLog(true, 0, std::string("ERROR: UnkeptLinesNote- ") + e.what());
    // An empty set would tell the caller that none of the lines is there, and they could be placed
    // a second time.
    throw;
  }
  return standing;
}

}  // namespace quorlen
