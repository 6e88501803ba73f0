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
// no room, the oldest go (cut where a phrase ends), never those added.
std::string WithNotesAdded(const std::string& description, const std::string& added) {
  const std::size_t at = description.find(kSeparator);
  const std::string notes = (at == std::string::npos ? std::string() : description.substr(at)) + added;
  if (notes.size() + kShortestReason <= kQVDescriptionWidth) {
    return CutAtPhrase(description.substr(0, at), kQVDescriptionWidth - notes.size()) + notes;
  }
  return CutAtPhrase(description, kQVDescriptionWidth - added.size()) + added;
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
  return CutAtPhrase(reason, kQVDescriptionWidth - notes.size()) + notes;
}

TLateAnswerWeighed WeighMoments(std::optional<TMoment> approvedAt, std::optional<TMoment> answeredAt) {
  if (!approvedAt || !answeredAt || *approvedAt == *answeredAt) return TLateAnswerWeighed::OrderUnknown;
  return *approvedAt < *answeredAt ? TLateAnswerWeighed::TakenBack : TLateAnswerWeighed::ReversalAgain;
}

TLateAnswerWeighed WeighLateAnswer(const TRowNotes& row, const TLateAnswerAsk& ask) {
  if (ask.Did != kApproved) return TLateAnswerWeighed::NoteOnly;
  switch (ReadReversalNote(row.Description).State) {
    case TReversalState::Reversed:
      return WeighMoments(ask.CameAt, ReadReversalMarks(row.ReversalNo).AnsweredAt);
    case TReversalState::Due:
      // Out, or answered and not yet written: its settling knows when its answer came.
      return ClaimInFlight(row.ReversalNo) ? TLateAnswerWeighed::Pending : TLateAnswerWeighed::NoteOnly;
    default:
      return TLateAnswerWeighed::NoteOnly;
  }
}

namespace {

// `description` with the late answer's `note` as `weighed` says (which
// becomes MayStand where ReversalAgain has no reversal `type` to send).
std::string WithWeighedNote(const std::string& description, const std::string& note, const std::string& type,
                            TLateAnswerWeighed& weighed) {
  switch (weighed) {
    case TLateAnswerWeighed::NoteOnly:
    case TLateAnswerWeighed::TakenBack:
    case TLateAnswerWeighed::Pending:
      return WithLateAnswerNote(description, note);
    case TLateAnswerWeighed::OrderUnknown:
      return WithNotesAdded(description, std::string(kSeparator) + note + std::string(kSeparator) + MayStandNote());
    case TLateAnswerWeighed::ReversalAgain:
    case TLateAnswerWeighed::MayStand:
      break;
  }
  if (weighed == TLateAnswerWeighed::ReversalAgain && type.empty()) weighed = TLateAnswerWeighed::MayStand;
  // What came of the first reversal stays before the approval that followed it.
  const std::string last = weighed == TLateAnswerWeighed::ReversalAgain ? ReversalDueNote(type) : MayStandNote();
  return WithNotesAdded(description, std::string(kSeparator) + AfterReversalNote(note) + std::string(kSeparator) + last);
}

// What the row's REVERSALNO becomes with the late answer weighed so.
std::string ReversalNoWeighed(const TRowNotes& now, const TLateAnswerAsk& ask, TLateAnswerWeighed weighed) {
  switch (weighed) {
    case TLateAnswerWeighed::NoteOnly:
    case TLateAnswerWeighed::TakenBack:
      return now.ReversalNo;
    case TLateAnswerWeighed::Pending: {
      // A first approval noted under the claim keeps its moment.
      const TReversalMarks marks = ReadReversalMarks(now.ReversalNo);
      if (marks.LateNoted) return now.ReversalNo;
      return WithLateMark(now.ReversalNo, ask.CameAt);
    }
    default:
      // Due again (its reversal goes at the next pass), or nothing more owed.
      return {};
  }
}

}  // namespace

std::string WithLateAnswerWeighed(const std::string& description, const TLateAnswerAsk& ask,
                                  TLateAnswerWeighed& weighed) {
  return WithWeighedNote(description, LateAnswerNote(ask.Did, ask.ApprovalCode), ask.ReversalType, weighed);
}

TRowNotes SettleWithLateApproval(const TRowNotes& now, const std::string& reversed, TMoment answeredAt,
                                 const std::string& type, TLateAnswerWeighed& weighed) {
  const TReversalMarks marks = ReadReversalMarks(now.ReversalNo);
  weighed = marks.LateNoted ? WeighMoments(marks.LateAt, answeredAt) : TLateAnswerWeighed::NoteOnly;
  if (weighed == TLateAnswerWeighed::NoteOnly || weighed == TLateAnswerWeighed::TakenBack) {
    return {WithReversalNote(now.Description, reversed), AnsweredMark(answeredAt)};
  }
  // The approval noted before the reversal note moves after what came of the reversal.
  std::string description = now.Description;
  std::string note = LateAnswerNote("approved", "");
  const std::size_t last = description.rfind(kSeparator);
  const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos
                                                                     : description.rfind(kSeparator, last - 1);
  if (before != std::string::npos &&
      description.compare(before + kSeparator.size(), note.size(), note) == 0) {
    note = description.substr(before + kSeparator.size(), last - before - kSeparator.size());
    description.erase(before, last - before);
  }
  return {WithWeighedNote(WithReversalNote(description, reversed), note, type, weighed), std::string()};
}

bool NoteLateAnswer(TQVDatabase& database, const std::string& qvid, const TLateAnswerAsk& ask,
                    TLateAnswerWeighed& weighed, const std::function<void(TLateAnswerWeighed)>& inTransaction) {
  // Weighed at each read by the moments the row and the answer carry: the
  // order in which the writers reach the row changes nothing.
  std::optional<TLateAnswerWeighed> found;
  TLateAnswerWeighed written = TLateAnswerWeighed::NoteOnly;
  // What the row was found to need, where it could not be noted.
  const auto unwritten = [&] {
    const TLateAnswerWeighed need = found.value_or(TLateAnswerWeighed::NoteOnly);
    if (need == TLateAnswerWeighed::Pending || need == TLateAnswerWeighed::TakenBack) return TLateAnswerWeighed::NoteOnly;
    return need == TLateAnswerWeighed::ReversalAgain ? TLateAnswerWeighed::MayStand : need;
  };
  TRowNotesWritten result = TRowNotesWritten::NoRow;
  try {
    result = RewriteRowNotes(
        database, qvid, kLateNoteWriter,
        [&](const TRowNotes& now) -> std::optional<TRowNotes> {
          written = WeighLateAnswer(now, ask);
          found = written;
          TRowNotes next;
          // An approval already noted under the claim (the host's copy of it) is noted once.
          const bool noted = written == TLateAnswerWeighed::Pending && ReadReversalMarks(now.ReversalNo).LateNoted &&
                             now.Description.find(LateAnswerNote(ask.Did, ask.ApprovalCode)) != std::string::npos;
          next.Description = noted ? now.Description : WithLateAnswerWeighed(now.Description, ask, written);
          next.ReversalNo = ReversalNoWeighed(now, ask, written);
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

namespace {

// Raised within the note's write when the call's mark names another row than
// the one read: the write is undone, and the mark read again.
struct TCallMarkMoved {};

// A conversion is rare and renumbers once: a few reads of the mark are plenty.
constexpr int kCallMarkReads = 4;

}  // namespace

bool NoteLateAnswerOfCall(TQVDatabase& database, const std::string& identity, const TLateAnswerAsk& ask,
                          TLateAnswerWeighed& weighed, const std::function<void(TLateAnswerWeighed)>& inTransaction) {
  for (int read = 0; read < kCallMarkReads; ++read) {
    std::string qvid;
    if (identity.empty() || !database.SpooledRowId(identity, qvid)) return false;
    try {
      return NoteLateAnswer(database, qvid, ask, weighed, [&](TLateAnswerWeighed written) {
        std::string marked;
        if (!database.SpooledRowId(identity, marked) || marked != qvid) throw TCallMarkMoved{};
        if (inTransaction) inTransaction(written);
      });
    } catch (const TCallMarkMoved&) {
    }
  }
  return false;
}

std::string LateAnswerOutcomeWords(TLateAnswerWeighed weighed) {
  switch (weighed) {
    case TLateAnswerWeighed::TakenBack:
      return "it came before its reversal's answer: the sale is taken back";
    case TLateAnswerWeighed::OrderUnknown:
      return "whether it came before or after its reversal's answer cannot be known: the sale may stand, "
             "and the owner must check it with the processor";
    case TLateAnswerWeighed::Pending:
      return "its reversal is under way: its row notes it with the moment it came, and the server weighs it "
             "against the moment the reversal's answer came as it writes that answer";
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
