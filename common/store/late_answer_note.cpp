#include "common/store/late_answer_note.h"

#include <optional>
#include <string_view>

#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_notes.h"

namespace quorlen {

namespace {

constexpr std::string_view kSeparator = "; ";
// A reason of a few characters at least, so that the notes still follow one.
constexpr std::size_t kShortestReason = 8;
// Only an approval can stand after its reversal.
constexpr std::string_view kApproved = "approved";

// `description` followed by `added` ("; <note>; <note>"), within the column:
// the reason is shortened first, as for any note; where the notes alone leave
// no room, the oldest go (cut where a word ends), never those added.
std::string WithNotesAdded(const std::string& description, const std::string& added) {
  const std::size_t at = description.find(kSeparator);
  const std::string notes = (at == std::string::npos ? std::string() : description.substr(at)) + added;
  if (notes.size() + kShortestReason <= kQVDescriptionWidth) {
    return CutAtWord(description.substr(0, at), kQVDescriptionWidth - notes.size()) + notes;
  }
  return CutAtWord(description, kQVDescriptionWidth - added.size()) + added;
}

}  // namespace

std::string LateAnswerNote(const char* did, const std::string& approvalCode) {
  return std::string("host ") + did + " late" + (approvalCode.empty() ? "" : " (" + approvalCode + ")");
}

std::string WithLateAnswerNote(const std::string& description, const std::string& note) {
  // The reversals read the last note: a reversal note stays the last.
  const bool reversalLast = ReadReversalNote(description).State != TReversalState::None;
  const std::size_t last = reversalLast ? description.rfind(kSeparator) : description.size();
  const std::string head = description.substr(0, last);
  const std::string tail = description.substr(last);
  const std::size_t first = head.find(kSeparator);
  const std::string reason = head.substr(0, first);
  const std::string notes =
      (first == std::string::npos ? std::string() : head.substr(first)) + std::string(kSeparator) + note + tail;
  // No room left for it beside the notes the row has: the row stays as it is.
  if (notes.size() + kShortestReason > kQVDescriptionWidth) return description;
  return CutAtWord(reason, kQVDescriptionWidth - notes.size()) + notes;
}

TLateAnswerWeighed WeighLateAnswer(const std::string& description, const TLateAnswerAsk& ask) {
  const bool saleTakenBack = ask.Did == kApproved && ReadReversalNote(description).State == TReversalState::Reversed;
  return saleTakenBack ? TLateAnswerWeighed::ReversalAgain : TLateAnswerWeighed::NoteOnly;
}

std::string WithLateAnswerWeighed(const std::string& description, const TLateAnswerAsk& ask,
                                  TLateAnswerWeighed& weighed) {
  const std::string note = LateAnswerNote(ask.Did, ask.ApprovalCode);
  if (weighed == TLateAnswerWeighed::NoteOnly) return WithLateAnswerNote(description, note);
  if (weighed == TLateAnswerWeighed::ReversalAgain && ask.ReversalType.empty()) weighed = TLateAnswerWeighed::MayStand;
  // What came of the first reversal stays before the approval that followed it.
  const std::string last =
      weighed == TLateAnswerWeighed::ReversalAgain ? ReversalDueNote(ask.ReversalType) : MayStandNote();
  return WithNotesAdded(description, std::string(kSeparator) + AfterReversalNote(note) + std::string(kSeparator) + last);
}

bool NoteLateAnswer(TQVDatabase& database, const std::string& qvid, const TLateAnswerAsk& ask,
                    TLateAnswerWeighed& weighed, const std::function<void(TLateAnswerWeighed)>& inTransaction) {
  // Weighed once, against the row as it read when the answer was taken in:
  // a settling of its reversal written after that read came after the
  // approval, and a read again only finds where to write the note.
  std::optional<TLateAnswerWeighed> first;
  TLateAnswerWeighed written = TLateAnswerWeighed::NoteOnly;
  // A row found taken back and not noted: the sale may stand.
  const auto unwritten = [&] {
    return first.value_or(TLateAnswerWeighed::NoteOnly) == TLateAnswerWeighed::NoteOnly ? TLateAnswerWeighed::NoteOnly
                                                                                   : TLateAnswerWeighed::MayStand;
  };
  TRowNotesWritten result = TRowNotesWritten::NoRow;
  try {
    result = RewriteRowNotes(
      database, qvid, kLateNoteWriter,
      [&](const TRowNotes& now) -> std::optional<TRowNotes> {
        if (!first) first = WeighLateAnswer(now.Description, ask);
        // The answer found the sale taken back; still so, or settled otherwise meanwhile (the owner's settle).
        written = *first != TLateAnswerWeighed::NoteOnly && WeighLateAnswer(now.Description, ask) == *first
                      ? *first
                      : TLateAnswerWeighed::NoteOnly;
        TRowNotes next = now;
        next.Description = WithLateAnswerWeighed(now.Description, ask, written);
        // The reversal due again has not been tried: it goes at the next pass.
        if (written != TLateAnswerWeighed::NoteOnly) next.ReversalNo.clear();
        return next;
      },
      nullptr, [&] {
        if (inTransaction) inTransaction(written);
      });
  } catch (...) {
    weighed = unwritten();
    throw;
  }
  weighed = result == TRowNotesWritten::Written ? written : unwritten();
  return result == TRowNotesWritten::Written;
}

std::string LateAnswerOutcomeWords(TLateAnswerWeighed weighed) {
  switch (weighed) {
    case TLateAnswerWeighed::ReversalAgain:
      return "its reversal had been answered before this approval, so the sale is not counted as taken back: "
             "its row says the reversal is due again, and it goes once more";
    case TLateAnswerWeighed::MayStand:
      return "its reversal had been answered before this approval and cannot go again: the sale may stand, "
             "and the owner must check it with the processor";
    case TLateAnswerWeighed::NoteOnly:
      break;
  }
  return "what its row says of its reversal stands";
}

}  // namespace quorlen
