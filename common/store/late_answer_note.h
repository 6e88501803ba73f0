#pragma once
// The note a row of unknown outcome gets when the host's answer to its call
// comes after the call ended, and what the row then says of its reversal.
//
// The approval is weighed against the row's reversal as the row reads when
// the approval is taken in. Where the reversal is still due or in flight,
// its answer comes after the approval and is the host's word on the sale:
// the note goes before the reversal note, which stands. Where the reversal
// had been answered already ("reversed"), it reached the processor before
// the approval it was meant to take back, and whether it took anything back
// is the processor's to say: the sale is not counted as taken back, and its
// reversal is due again and goes once more (a second reversal of a sale the
// processor already took back moves no money). Where it cannot go again,
// the row says the sale may stand and the owner must check it with the
// processor. A declined reversal already says the sale stands.
#include <functional>
#include <string>

namespace quorlen {

class TQVDatabase;

// The row's note of a late answer: "host approved late (123456)". It names
// no reversal, so what the row says of its reversal stands.
std::string LateAnswerNote(const char* did, const std::string& approvalCode);

// `description` with the note of a late answer added before its reversal note
// (which stays the last, as the reversals read it), within the column: the
// reason is shortened, never a note.
std::string WithLateAnswerNote(const std::string& description, const std::string& note);

// What became of the sale's reversal by the late answer.
enum class TLateAnswerWeighed {
  // Its reversal (if any) was not answered before it: the row's reversal note stands.
  NoteOnly,
  // Its reversal had been answered: due again, to go once more.
  ReversalAgain,
  // Its reversal had been answered and cannot go again: the sale may stand.
  MayStand,
};

// The late answer as its row is noted.
struct TLateAnswerAsk {
  // "approved", "reversed" (THostAction::Did).
  const char* Did = "";
  std::string ApprovalCode;
  // The type of the reversal that takes the sale back ("1", "2"), empty for
  // a request the server takes no reversal of.
  std::string ReversalType;
};

// `description` as the late answer leaves it, weighed against the reversal
// as the row read when the answer came (`weighed`); ReversalAgain turns into
// MayStand for a request with no reversal to send. The notes added are never
// cut: the reason is, and where the notes alone leave no room, the oldest.
std::string WithLateAnswerWeighed(const std::string& description, const TLateAnswerAsk& ask,
                                  TLateAnswerWeighed& weighed);

// How the row's reversal reads for the late answer `ask`: ReversalAgain
// where a sale's reversal was answered "reversed", else NoteOnly.
TLateAnswerWeighed WeighLateAnswer(const std::string& description, const TLateAnswerAsk& ask);

// Notes row `qvid` (a first-processor row) by the rule of row_notes.h,
// weighed at the first read; `inTransaction` runs within the write that
// notes it, told what became of the reversal. False when the row is not in
// the database or could not be noted; `weighed` says what the row was found
// to need all the same.
bool NoteLateAnswer(TQVDatabase& database, const std::string& qvid, const TLateAnswerAsk& ask,
                    TLateAnswerWeighed& weighed,
                    const std::function<void(TLateAnswerWeighed)>& inTransaction = {});

// The words of the report and the trace for what became of it.
std::string LateAnswerOutcomeWords(TLateAnswerWeighed weighed);

}  // namespace quorlen
