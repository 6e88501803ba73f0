#include "common/com/outcome_words.h"

#include <array>

#include "common/com/wait_ends.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"

namespace quorlen {

namespace {

using O = TOutcome;

constexpr auto kOutcomeWords = std::to_array<TOutcomeWords>({
    {O::Approved, "approved", "", "", "Approved:  ", "Approved", "", "", "CAPTURED", "", "", kApprovedWithoutCodeText},
    {O::Declined, "declined", "", "", "Declined:  ", "Declined:  ", "", "", "", "", "", kDeclinedWithoutReasonText},
    {O::NotSent, "not sent", kNotSentNote, "", kNotSentText, kNotSentText, kNotSentText, "", "4"},
    // A call whose outcome nobody knows answers as the record's time-out.
    {O::Unknown, "outcome unknown", kOutcomeUnknownNote, "", kOutcomeUnknownClerkText, kGiftOutcomeUnknownClerkText,
     kBatchOutcomeUnknownClerkText, "", "5", kReviewOutcomeUnknownClerkText, kVoidOutcomeUnknownClerkText},
    {O::ReversalSent, "outcome unknown, reversal sent", kOutcomeUnknownNote, kReversalSentNote,
     kOutcomeUnknownClerkText, kGiftOutcomeUnknownClerkText, kBatchOutcomeUnknownClerkText, kReversalSentClerkText,
     "5", kReviewOutcomeUnknownClerkText, kVoidOutcomeUnknownClerkText},
    {O::ReversalDue, "outcome unknown, reversal due", kOutcomeUnknownNote, kReversalDueNote, kOutcomeUnknownClerkText,
     kGiftOutcomeUnknownClerkText, kBatchOutcomeUnknownClerkText, kReversalDueClerkText, "5",
     kReviewOutcomeUnknownClerkText, kVoidOutcomeUnknownClerkText},
    {O::ReversalDeclined, "outcome unknown, reversal declined", kOutcomeUnknownNote, kReversalDeclinedNote,
     kOutcomeUnknownClerkText, kGiftOutcomeUnknownClerkText, kBatchOutcomeUnknownClerkText,
     kReversalDeclinedClerkText, "5", kReviewOutcomeUnknownClerkText, kVoidOutcomeUnknownClerkText},
    // Taken back, yet still a call whose answer never came: the time-out. A
    // batch is never taken back; were one told so, it is checked all the same.
    // A void taken back leaves its sale standing.
    {O::TakenBack, "taken back", kOutcomeUnknownNote, kReversalApprovedNote, kTakenBackClerkText,
     kTakenBackClerkText, kBatchOutcomeUnknownClerkText, "", "5", kReviewOutcomeUnknownClerkText,
     kVoidTakenBackClerkText},
});

// The codes a link answers after the host acted. KdrCom and FennickCom:
// the answer could not be kept (H17, or H07 for FennickCom's loyalty line,
// its reason after the link's text: the same code answered for want of
// room before any call names no reason and stays the decline it is), could
// not be read (H09) or did not come in time after the request went (H32,
// with the link's note). The server's own links (EFSNet, the gift-card web
// host) answer a row of unknown outcome's code and head (UNK) with the same
// reasons.
constexpr auto kAfterHostCodes = std::to_array<TAfterHostCode>({
    {"H17", kApprovalNotKept, kApprovalNotKeptClerkText, true},
    {"H17", kAnswerNotKept, kAnswerNotKeptClerkText},
    {"H07", kApprovalNotKept, kApprovalNotKeptClerkText, true},
    {"H07", kAnswerNotKept, kAnswerNotKeptClerkText},
    {"UNK", kApprovalNotKept, kApprovalNotKeptClerkText, true},
    {"UNK", kAnswerNotKept, kAnswerNotKeptClerkText},
    {"UNK", "", nullptr},
    {"H09", kOutcomeUnknownNote, nullptr},
    {"H32", kOutcomeUnknownNote, nullptr},
});

// What came of the reversal: the answer's own note, or the note of the row
// an answer after a restart carries ("...; reversed", "...; reversal due").
TOutcome ReversalOutcome(const std::string& description) {
  switch (AnswerReversalOf(description)) {
    case TAnswerReversal::Approved: return O::TakenBack;
    case TAnswerReversal::Declined: return O::ReversalDeclined;
    case TAnswerReversal::Due: return O::ReversalDue;
    case TAnswerReversal::Sent: return O::ReversalSent;
    case TAnswerReversal::None: break;
  }
  switch (ReadReversalNote(description).State) {
    case TReversalState::Reversed: return O::TakenBack;
    case TReversalState::Declined: return O::ReversalDeclined;
    case TReversalState::Due: return O::ReversalDue;
    default: return O::Unknown;
  }
}

std::string LeadingCode(const std::string& description) { return description.substr(0, description.find(' ')); }

bool CodeIs(const std::string& code, const std::string& description, bool (*test)(const std::string&)) {
  return test(code) || test(LeadingCode(description));
}

// The code and the link's text as the clerk sees them below the message, in
// the clerk's words (an answer of an earlier server may carry the local
// servers' own text of a link program that ended).
std::string FailureDetail(const std::string& description, const std::string& approvalCode) {
  if (!approvalCode.empty() && LeadingCode(description) != approvalCode) {
    return approvalCode + " " + InLinkFailureWords(description);
  }
  return InLinkFailureWords(description);
}

// The clerk's first sentence of an outcome on a page; a review and a void
// take the batch's and the card's where they have none of their own.
const char* FirstSentence(const TOutcomeWords& words, TClerkPage page) {
  switch (page) {
    case TClerkPage::Gift: return words.giftClerk;
    case TClerkPage::Batch: return words.batchClerk;
    case TClerkPage::Review: return *words.reviewClerk != '\0' ? words.reviewClerk : words.batchClerk;
    case TClerkPage::Void: return *words.voidClerk != '\0' ? words.voidClerk : words.clerk;
    case TClerkPage::Card: break;
  }
  return words.clerk;
}

}  // namespace

std::span<const TOutcomeWords> OutcomeWordsTable() { return kOutcomeWords; }

std::span<const TAfterHostCode> AfterHostCodesTable() { return kAfterHostCodes; }

const TAfterHostCode* AfterHostCodeOf(const std::string& code, const std::string& description) {
  for (const TAfterHostCode& row : kAfterHostCodes) {
    const bool coded = code == row.code || LeadingCode(description) == row.code;
    if (*row.words == '\0' ? coded : HasWords(description, row.words) && (coded || row.clerk != nullptr)) return &row;
  }
  return nullptr;
}

bool AuditedAsWarning(const std::string& code, const std::string& description) {
  const TAfterHostCode* row = AfterHostCodeOf(code, description);
  return row != nullptr && row->warns;
}

const TOutcomeWords& WordsOf(TOutcome outcome) {
  for (const TOutcomeWords& row : kOutcomeWords) {
    if (row.outcome == outcome) return row;
  }
  return kOutcomeWords[static_cast<std::size_t>(O::Declined)];
}

std::string WithNotSent(const std::string& text) {
  if (SaysNotSent(text)) return text;
  return text.empty() ? std::string(kNotSentNote) : text + " - " + kNotSentNote;
}

bool SaysNotSent(const std::string& text) { return HasWords(text, kNotSentNote) && !SaysOutcomeUnknown(text); }

TOutcome OutcomeOf(bool approved, const std::string& code, const std::string& description) {
  if (approved) return O::Approved;
  // The waiter's own words of a wait that ended without a usable answer.
  if (const std::optional<TOutcome> end = WaitEndOutcome(description)) return *end;
  if (SaysOutcomeUnknown(description) || AfterHostCodeOf(code, description) != nullptr) {
    return ReversalOutcome(description);
  }
  // A link program found ended before the call reached it: its code, and not sent.
  if (SaysNotSent(description)) return O::NotSent;
  if (CodeIs(code, description, LinkServerLostCode)) return ReversalOutcome(description);
  if (CodeIs(code, description, ProcessorNotReachedCode)) return O::NotSent;
  return O::Declined;
}

std::string FailedCallDescription(const std::string& code, const std::string& text, bool timeOutMeansUnsent) {
  const std::string words = InLinkFailureWords(text);
  if (SaysOutcomeUnknown(words) || SaysNotSent(words)) return words;
  if (LinkServerLostCode(code)) return WithOutcomeUnknown(words);
  if (ProcessorNotReachedCode(code) || (timeOutMeansUnsent && TimeOutCode(code))) return WithNotSent(words);
  return words;
}

std::string ClerkRefusalText(TOutcome outcome, const std::string& description, const std::string& approvalCode,
                             TClerkPage page) {
  const TOutcomeWords& words = WordsOf(outcome);
  const char* first = FirstSentence(words, page);
  if (outcome == O::Declined || outcome == O::Approved) return first + description;
  if (const char* cause = WaitEndClerkText(description)) first = cause;
  // A sentence of the code's own: its host answered, and the answer could not be kept.
  const TAfterHostCode* after = AfterHostCodeOf(approvalCode, description);
  if (after != nullptr && after->clerk != nullptr && outcome != O::TakenBack) first = after->clerk;
  std::string text = first;
  if (*words.clerkReversal != '\0') text += std::string("\n") + words.clerkReversal;
  return text + "\n\n" + FailureDetail(description, approvalCode);
}

}  // namespace quorlen
