#pragma once
// The note a row of unknown outcome gets when the host's answer to its call
// comes after the call ended, and what the row then says of its reversal.
//
// The approval is weighed against the sale's reversal by the moments the two
// answers came (the link's reader stamps each as it takes it in; where the
// link tells no moment of the reversal's answer, the server stamps it as its
// call returns), never by the order in
// which their writers reach the row. Where the approval came first, the
// reversal's answer is the host's word on the sale: the note goes before the
// reversal note, which stands (a reversal still due or in flight settles the
// sale when it is answered). Where it came after the reversal was answered,
// the reversal reached the processor before the approval it was meant to
// take back, and whether it took anything back is the processor's to say:
// the sale is not counted as taken back, and its reversal is due again and
// goes once more (a second reversal of a sale the processor already took
// back moves no money); where it cannot go again, the row says the sale may
// stand and the owner must check it with the processor. Where the order
// cannot be known (a moment missing, or the two alike), the row says so the
// same way, stating no order. While the reversal is claimed and not yet
// settled, the note goes on the row with the approval's moment beside the
// claim, and the settling weighs it (SettleWithLateApproval). A declined
// reversal already says the sale stands.
#include <functional>
#include <optional>
#include <string>

#include "common/store/reversal_notes.h"
#include "common/store/row_notes.h"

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
  // It came before its reversal's answer, which took it back: the row's "reversed" stands.
  TakenBack,
  // Its reversal had been answered: due again, to go once more.
  ReversalAgain,
  // Its reversal had been answered and cannot go again: the sale may stand.
  MayStand,
  // Which of the two came first cannot be known: the sale may stand.
  OrderUnknown,
  // Its reversal is claimed and not settled: the settling weighs it.
  Pending,
};

// The late answer as its row is noted.
struct TLateAnswerAsk {
  // "approved", "reversed" (THostAction::Did).
  const char* Did = "";
  std::string ApprovalCode;
  // The type of the reversal that takes the sale back ("1", "2"), empty for
  // a request the server takes no reversal of.
  std::string ReversalType;
  // When the link's reader took the answer in; nothing where it is not known.
  std::optional<TMoment> CameAt;
};

// `description` as the late answer leaves it, weighed against the reversal
// as the row read when the answer came (`weighed`); ReversalAgain turns into
// MayStand for a request with no reversal to send. The notes added are never
// cut: the reason is, and where the notes alone leave no room, the oldest.
std::string WithLateAnswerWeighed(const std::string& description, const TLateAnswerAsk& ask,
                                  TLateAnswerWeighed& weighed);

// How the row's reversal reads for the late answer `ask`: for an approval of
// a sale whose reversal was answered "reversed", by the moments of the two
// answers (TakenBack before, ReversalAgain after, OrderUnknown); Pending while
// its reversal is claimed by a program that runs; else NoteOnly.
TLateAnswerWeighed WeighLateAnswer(const TRowNotes& row, const TLateAnswerAsk& ask);

// Which came first, an approval that came `approvedAt` or its reversal's
// answer that came `answeredAt`: TakenBack (the approval), ReversalAgain, or
// OrderUnknown where a moment is missing or the two are alike.
TLateAnswerWeighed WeighMoments(std::optional<TMoment> approvedAt, std::optional<TMoment> answeredAt);

// The settling of a reversal answered "reversed" at `answeredAt` on `now`,
// the row under its claim, reversal note `reversed`: where a late approval
// was noted under the claim, weighed by its moment (`weighed`; NoteOnly
// where none was, TakenBack where it came first); `type` is the reversal that goes again. The notes and
// REVERSALNO the row gets.
TRowNotes SettleWithLateApproval(const TRowNotes& now, const std::string& reversed, TMoment answeredAt,
                                 const std::string& type, TLateAnswerWeighed& weighed);

// Notes row `qvid` (a first-processor row) by the rule of row_notes.h,
// weighed at the first read; `inTransaction` runs within the write that
// notes it, told what became of the reversal. False when the row is not in
// the database or could not be noted; `weighed` says what the row was found
// to need all the same.
bool NoteLateAnswer(TQVDatabase& database, const std::string& qvid, const TLateAnswerAsk& ask,
                    TLateAnswerWeighed& weighed,
                    const std::function<void(TLateAnswerWeighed)>& inTransaction = {});

// Notes the row the call of journal identity `identity` was stored under, as
// NoteLateAnswer does: the row is found by the call's mark, and the write
// that notes it holds only while the mark names that row still, so a
// conversion that renumbered the rows meanwhile never has the note land on
// the row that took the old id. False when no row is marked for the call.
bool NoteLateAnswerOfCall(TQVDatabase& database, const std::string& identity, const TLateAnswerAsk& ask,
                          TLateAnswerWeighed& weighed,
                          const std::function<void(TLateAnswerWeighed)>& inTransaction = {});

// The words of the report and the trace for what became of it.
std::string LateAnswerOutcomeWords(TLateAnswerWeighed weighed);

}  // namespace quorlen
