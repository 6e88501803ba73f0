#pragma once
// An offline line and the till's answer are one step, as an online call and
// its journal are: before the line goes into the offline file a note names
// the request line it answers (the held line's key) and what the offline file
// and the offline record held before it. A kill at any instant after the note
// leaves a held line with no stored outcome that the note names: the next
// start finishes the keeping where the kill cut it (the line in the offline
// file once, its entry in the offline record once) and answers the line as
// approved offline. A kill before the note leaves neither, and the line is
// answered as one that never began.
//
// The note ("Offline.note" in the offline folder) holds no card data: the
// held line's key, the offline file's count of lines and the offline
// record's digest. One note stands at a time: the line it names is answered
// (its answer journalled) before the next line of any request is kept.
#include <cstdint>
#include <string>

#include "server/core/qv_tran.h"

namespace quorlen {

// What the note says.
struct TOfflineLineNote {
  std::string lineKey;
  std::size_t linesBefore = 0;
  std::uint64_t recordDigest = 0;
};

// The note as stored, and read back: exactly its three fields (the key of
// letters and dashes, two decimal numbers) and a line end; anything else is
// no note.
std::string WrittenOfflineLineNote(const TOfflineLineNote& note);
[[nodiscard]] bool ReadableOfflineLineNote(const std::string& bytes, TOfflineLineNote& note);

// Keeps the approved offline line of `tran` for its replay: noted (when a
// held request line waits on it: `lineKey` not empty), in the offline file,
// then in the offline record. Raises EQuorlenError when the note or the line
// could not be stored: nothing is approved whose line was not kept.
void KeepOfflineLine(const TQVTran& tran, const std::string& lineKey);

// At the start, for a held line with no stored outcome: whether the note
// names it.
[[nodiscard]] bool OfflineLineNoted(const std::string& lineKey);

// The held line the note names, read back into `tran`: its keeping finished
// and the line answered approved offline; or, when the keeping cannot be
// finished, the line answered not approved with the reason (nothing of it
// went to a host). Either is traced.
void AnswerNotedOfflineLine(const std::string& lineKey, TQVTran& tran);

}  // namespace quorlen
