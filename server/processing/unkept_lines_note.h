#pragma once
// A replay's lines that its ".err" file could not take go into the offline
// file in one write, and their answers into the request's journal after it.
// A kill between the two leaves lines in the offline file whose answers the
// journal lacks: the next start answers them again, and without a word of
// where they went it would add them to the ".err" file as well, a line in
// two files that are both sent again. So before that write a synced note
// names the lines (their keys) and the count of lines the offline file held
// before them. The start reads it: the write was made when the offline file
// holds those lines after that count, and the lines are then answered where
// they stand (in the offline file only); else the note goes and the lines
// are placed afresh. The note goes once the journal holds their answers.
//
// The note ("Offline.unkept" in the offline folder) holds no card data: one
// entry a line, the keys (letters and dashes) apart by blanks, a tab, then
// the offline file's count of lines before them in decimal, or "kept" once
// a start found them written.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace quorlen {

struct TUnkeptLinesEntry {
  std::vector<std::string> keys;
  // The offline file's count of lines before the write.
  std::size_t linesBefore = 0;
  // Found written by a start: the lines stand in the offline file, however
  // the offline file's count changes later.
  bool kept = false;
};

// The note as stored, and read back: exactly its entries, each a line as
// the header says; anything else is no note.
std::string WrittenUnkeptLinesNote(const std::vector<TUnkeptLinesEntry>& entries);
[[nodiscard]] bool ReadableUnkeptLinesNote(const std::string& bytes, std::vector<TUnkeptLinesEntry>& entries);

// Notes the lines of `keys` before they go into the offline file, which
// holds `linesBefore` lines now. Raises EQuorlenError when the note cannot
// be written: the lines are not put there then.
void NoteUnkeptLines(const std::vector<std::string>& keys, std::size_t linesBefore);

// The entry of exactly `keys` goes: its lines' answers are in the journal,
// or the write it noted failed. Failures are traced.
void ForgetUnkeptLines(const std::vector<std::string>& keys);

// Every entry of the held request `fileKey` goes: its answer is in place.
void ForgetUnkeptLinesOf(const std::string& fileKey);

// At the start, for the held request `fileKey`: the keys of its lines that
// stand in the offline file by the note. An entry found written is marked
// kept; one whose write never came goes.
std::set<std::string> UnkeptLinesInOfflineFile(const std::string& fileKey);

}  // namespace quorlen
