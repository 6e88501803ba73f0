#pragma once
// What a row of unknown outcome says of its reversal. The note follows the
// row's reason after "; " in its description, so the owner reads it where the
// reason is, and the program that sends reversals reads it back:
//   "reversal due", "AVS reversal due", "time-out reversal due"
//       due: the sale's reversal, the reversal of a sale sent with its ZIP
//       code or address (which carries them too), EFSNet's time-out
//       reversal; after failed tries " (tried N)" follows ("reversal due
//       (tried 3)"). Short, so that the reason before it keeps its room.
//   "reversed"                    the host took the reversal back
//   "reversal declined (051)"     the host answered it with a refusal
//   "host approved late (123456) after it"
//       follows "reversed" where the host's approval of the sale came after
//       its reversal was answered: the reversal due follows it again
//   "may stand, check with the processor"
//       ends such a row where the reversal cannot go again: no reversal is
//       owed by the program, and the owner settles it with the processor
// A reversal is due until a host answers it: only an answer makes a row
// reversed or declined. Rows written before these notes stay readable:
// "reversal sent" (a send an ended program left unanswered) and "reversal not
// approved (H1032)" (a try that never reached the host) are due again, and
// "reversal of type 2 due" is due with its type as a number;
// "reversal not approved (051)" is a refusal; "not reversed, the connection
// has no reversal" is settled as it stands.
//
// While one program sends a reversal, the row's REVERSALNO holds that
// program's claim ("<pid>@<seconds since 1970>"), written in the same write
// that checks the row is still due and unclaimed; a claim whose program is no
// longer running (a crash right after the send) leaves the row due again. A
// link that writes a row due while it still means to send that reversal
// itself writes the row claimed (ReversalClaim), or writes the note only once
// its own try met no host: else the reversal may go twice.
//
// A late approval of the sale is weighed against its reversal by the moments
// the two answers came (TMoment), never by the order their writers reach the
// row, so the row keeps those moments in its REVERSALNO (TReversalMarks):
//   "<claim>#<moment>"      a late approval that came at that moment was
//                           noted while the reversal was claimed and not yet
//                           settled: the settling weighs it
//   "answered@<moment>"     the reversal was answered at that moment: a late
//                           approval noted after weighs against it
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

// The REVERSALNO of a journalled EFSNet call whose time-out reversal is due
// should its outcome be left unknown.
inline constexpr const char* kTimeOutReversalDue = "TimeOutReversal";

enum class TReversalState {
  // No reversal is owed or none was ever noted.
  None,
  Due,
  Reversed,
  Declined,
  // Settled without a reversal (rows of an earlier version).
  NotReversed,
};

struct TReversalNote {
  TReversalState State = TReversalState::None;
  // The reversal due: "1", "2", kTimeOutReversalDue, or empty for the link's
  // own (the time-out reversal of EFSNet, type 1 of the first processor).
  std::string Type;
  // The tries that did not reach the host.
  int Tries = 0;
  // The host's code of a declined reversal.
  std::string Code;
};

// The note of a row whose reversal of the given type ("1", "2",
// kTimeOutReversalDue, or empty for the link's own) is due after `tries`
// failed tries.
std::string ReversalDueNote(const std::string& type, int tries = 0);
// The reversal of a type ("1", "2", kTimeOutReversalDue, or empty for the
// link's own) in the words the notes use: "reversal", "AVS reversal",
// "time-out reversal" ("reversal of type N" for a type they do not name).
std::string ReversalWords(const std::string& type);
// The notes of a host's answer to the reversal.
std::string ReversedNote();
std::string ReversalDeclinedNote(const std::string& code);
// The note of a late approval that came after its reversal was answered
// (`lateNote`: "host approved late (123456)").
std::string AfterReversalNote(const std::string& lateNote);
// The note of a sale whose reversal was answered before the host approved
// it and that cannot go again: the sale may stand.
std::string MayStandNote();

// The note a description ends with (the text after its last "; "), read.
TReversalNote ReadReversalNote(const std::string& description);
// `description` with its reversal note replaced by `note` (or `note` added
// after "; " when it has none), kept within the column's 100 characters by
// shortening the reason, never the note.
std::string WithReversalNote(const std::string& description, const std::string& note);

// `description` with `note` added after the notes it has (after "; "), kept
// within the column's 100 characters by shortening the reason, never a note:
// what came of a reversal stays on the row when another note follows it.
// Where the notes alone leave no room, `note` replaces the last one.
std::string WithNoteAdded(const std::string& description, const std::string& note);

// `text` within `width` characters, cut where a word ends so that it reads
// whole: after the last word that fits, without the blanks and separators
// before the cut; a text with no word end within reach is cut at the width.
std::string CutAtWord(const std::string& text, std::size_t width);
// `text` within `width` characters, cut where a phrase ends (before a
// bracket, "; ", ", ", " - " or ". ", outside any bracket) so that no phrase
// is left half said; a text whose first phrase is longer is cut as CutAtWord
// cuts. What a row says is shortened so.
std::string CutAtPhrase(const std::string& text, std::size_t width);
// `text` in lines of at most `width` characters, each cut as CutAtWord cuts.
std::vector<std::string> WrapAtWords(const std::string& text, std::size_t width);

// A moment every program of this machine reads alike: microseconds of the
// monotonic clock, which runs from the machine's start for every process.
using TMoment = std::int64_t;
TMoment MomentOf(std::chrono::steady_clock::time_point at);
TMoment MomentNow();
// A moment as one program hands it to another (its decimal digits), and
// read back: nothing for a text that is not one (empty, a sign, a blank, a
// NUL, or more digits than a moment has).
std::string MomentText(TMoment at);
std::optional<TMoment> ReadMomentText(std::string_view text);
// The moment a reversal's answer came: the one its link's reader took it in
// at (`told`, the link's word), where that lies within the call as its
// caller saw it (sent at `sentAt`, returned at `returnedAt`, the caller's own
// moments); else, the link telling none or one that cannot be the call's,
// `returnedAt`, the nearest the caller knows.
TMoment ReversalAnsweredAt(std::optional<TMoment> told, TMoment sentAt, TMoment returnedAt);

// What a REVERSALNO holds of a claim and of the moments above.
struct TReversalMarks {
  // The claim alone ("<pid>@<seconds>"), empty for none.
  std::string Claim;
  // A late approval was noted under the claim; it came at LateAt where known.
  bool LateNoted = false;
  std::optional<TMoment> LateAt;
  // The reversal was answered then (a settled row).
  std::optional<TMoment> AnsweredAt;
};
TReversalMarks ReadReversalMarks(const std::string& reversalNo);
// The REVERSALNO of `claim` with a late approval noted under it that came
// `at` (nothing where that is not known).
std::string WithLateMark(const std::string& claim, std::optional<TMoment> at);
// The REVERSALNO of a row whose reversal was answered `at`.
std::string AnsweredMark(TMoment at);

// The claim of this program on a reversal it is about to send.
std::string ReversalClaim();
// True when `claim` (a REVERSALNO) holds a reversal in flight: made by a
// program that still runs (this one included, since it began), within the
// hour no try outlasts. A moment noted beside the claim changes nothing.
bool ClaimInFlight(const std::string& claim);

}  // namespace quorlen
