#pragma once
// The answer of each reversal this server sends, kept on disk until its row
// says what came of it. Before the reversal goes, an entry of its own
// (row, claim, no answer yet) is written whole at its full size and synced,
// so that the host's answer, when it comes, is written over it in place and
// needs no room the disk may no longer have: a reversal answered while the
// database cannot be written (its disk full) keeps its answer, and the row
// is settled from the entry as soon as it can be, by the running server or
// by the next start, instead of the reversal going to the host again. No
// entry, no reversal: where the entry cannot be written, the reversal waits.
//
// One file a reversal in the server's journal folder ("<qvid>.rev"), mode
// 0600, a fixed size; the lines:
//   "QVREVERSAL 1", "row <qvid>", "claim <claim>",
//   "answer none" | "answer reversed <moment>" | "answer refused <moment> <code>" (the host declined the reversal)
// and blanks to the size. No card data: the row holds it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/store/reversal_notes.h"

namespace quorlen {

struct TKeptReversalAnswer {
  std::string QVID;
  std::string Claim;
  // Whether the host answered it; then whether it took the call back, its
  // code and when the answer came.
  bool Answered = false;
  bool Reversed = false;
  std::string Code;
  TMoment At = 0;
  bool operator==(const TKeptReversalAnswer&) const = default;
};

// The folder of the entries.
std::string KeptReversalAnswersFolder();

// The text of an entry, at its full size.
std::string KeptReversalAnswerText(const TKeptReversalAnswer& kept);
// An entry read back; nothing for a text that is not one whole entry.
std::optional<TKeptReversalAnswer> ReadKeptReversalAnswer(std::string_view text);

// Writes the entry of a reversal about to go (no answer yet); false (the
// reversal must not go) when it cannot be written whole and synced.
[[nodiscard]] bool KeepReversalClaim(const std::string& qvid, const std::string& claim);
// Writes the host's answer over the entry, in place; false when it cannot.
[[nodiscard]] bool KeepReversalAnswer(const TKeptReversalAnswer& answer);
// The entry of the row `qvid`; nothing when there is none that reads whole.
std::optional<TKeptReversalAnswer> KeptReversalAnswerOf(const std::string& qvid);
// Every entry on disk (the server's own: one that does not read whole is
// passed over and stays for a person to look at).
std::vector<TKeptReversalAnswer> KeptReversalAnswers();
// The row says what came of it (or its claim is gone): the entry goes.
void ForgetKeptReversal(const std::string& qvid);

// ---- The history conversion gives rows new ids: each entry follows its row.
// The row ids the entries in place name (by their file names); false when
// their folder cannot be read (they are not known).
[[nodiscard]] bool KeptReversalRowIds(std::vector<std::string>& ids);
enum class TKeptMove { Moved, Absent, Unreadable, AnotherUsers };
// The entry of row `oldQvid` written whole and synced as the entry of
// `newQvid` in a folder apart (no entry of another row is ever written over
// while ids are swapped), then the old one removed; Moved also when only the
// moved one is there (run again after a cut). Unreadable: an entry that does
// not read whole stays as it is, for a person to look at. AnotherUsers: the
// entry is the server's user's, which this process may not read (a member
// converting); only the server's user moves it, as one of its own.
TKeptMove MoveKeptReversalAside(const std::string& oldQvid, const std::string& newQvid);
// The entries moved aside put in place, once every one has moved. The file
// names of those that could not be (an entry of the same name in place) are
// given back; they stay aside.
std::vector<std::string> PlaceMovedKeptReversals();

}  // namespace quorlen
