#pragma once
// What became of a request, told in one set of words wherever it is told:
// the clerk's box, every answer a point of sale reads (the comma-separated
// line of a file or of the TCP port, the XML answer, the fixed record), the
// server's trace and monitor, and the audit. A request was approved or
// declined by the host; or it was not sent (the link reached no host, so it
// may go again as it is); or it went out and no usable answer came back, its
// outcome unknown, with what became of the reversal that takes it back where
// one is owed. Every form reads its words from the one table below, and
// every reader tells the outcome by the same routine (OutcomeOf).
#include <span>
#include <string>

#include "common/com/link_failures.h"

namespace quorlen {

enum class TOutcome {
  Approved,
  Declined,
  NotSent,
  Unknown,
  ReversalSent,  // an earlier version's note: the reversal went, no answer heard
  ReversalDue,
  ReversalDeclined,
  TakenBack,  // the host approved the reversal: the request moved no money
};

// The note an answer's description carries after the link's text (" - "):
// nothing went out, the request may be sent again as it is.
inline constexpr const char* kNotSentNote = "not sent";

// What the clerk is told, above the code and the link's text.
inline constexpr const char* kNotSentText = "Not sent: the processor could not be reached";
inline constexpr const char* kOutcomeUnknownClerkText =
    "Outcome unknown: the request may have reached the processor, but no usable answer came back.\n"
    "The card may have been charged. Do not run this sale again until it has been checked with the processor.";
inline constexpr const char* kGiftOutcomeUnknownClerkText =
    "Outcome unknown: the request may have reached the gift card processor, but no usable answer came back.\n"
    "The gift card's balance may have changed. Do not run this gift card transaction again until it has been "
    "checked with the processor.";
// A batch close, balance or review: what may stand is the batch's close.
inline constexpr const char* kBatchOutcomeUnknownClerkText =
    "Outcome unknown: the request may have reached the processor, but no usable answer came back.\n"
    "The batch may have been closed. Do not send it again until the batch has been checked with the processor "
    "(Review, or the processor's own report).";
// A totals review closes nothing: whatever became of it, the batch is as it
// was, and the review may be asked again.
inline constexpr const char* kReviewOutcomeUnknownClerkText =
    "Outcome unknown: the totals review may have reached the processor, but no usable answer came back.\n"
    "A review closes nothing: the batch stands as it did. The review may be asked again.";
// A void takes a sale back: of unknown outcome, the sale may stand or not.
inline constexpr const char* kVoidOutcomeUnknownClerkText =
    "Outcome unknown: the void may have reached the processor, but no usable answer came back.\n"
    "The void may or may not have taken the sale back. Do not void it again, nor take the payment another way, "
    "until it has been checked with the processor.";
inline constexpr const char* kVoidTakenBackClerkText =
    "Taken back: the void may have reached the processor without a usable answer, but the processor approved the "
    "reversal that took the void back.\n"
    "The sale stands as it was. The void may be run again.";
// What an answer that gives no text of its own says: a decline without a
// reason, an approval without a code.
inline constexpr const char* kDeclinedWithoutReasonText = "Failure, no message available";
inline constexpr const char* kApprovedWithoutCodeText = "Approved";
inline constexpr const char* kReversalSentClerkText = "A reversal was sent to take it back.";
inline constexpr const char* kReversalDueClerkText =
    "The reversal that takes it back has no answer from the processor yet: it is due, and the server sends it "
    "again until the processor answers it.";
inline constexpr const char* kReversalDeclinedClerkText =
    "The processor declined the reversal that was to take it back: the card may have been charged.";
inline constexpr const char* kTakenBackClerkText =
    "Taken back: the request may have reached the processor without a usable answer, but the processor approved "
    "the reversal that took it back.\n"
    "The card was not charged. The sale may be run again.";

// The clerk's first sentence of a call whose host answered but whose answer
// could not be kept (a full disk, a database file removed): an approval is
// not given, as its row cannot say it, and the reversal that takes it back
// is owed as after a time-out (what came of it follows); another answer's
// outcome is unknown.
inline constexpr const char* kApprovalNotKeptClerkText =
    "Not through: the processor approved it, but the approval could not be stored (the disk is full or the "
    "database cannot be written), so the sale does not stand.\n"
    "Do not count it as paid, nor take the payment again until the approval has been taken back or checked with "
    "the processor.";
inline constexpr const char* kAnswerNotKeptClerkText =
    "Outcome unknown: the processor answered, but its answer could not be stored (the disk is full or the "
    "database cannot be written).\n"
    "Do not run it again until it has been checked with the processor.";

// A code a link answers once the host has acted on the request (its answer
// could not be read or kept, or none came in time after the request went),
// with the words of its description that say so ("" for the code alone). Such
// an answer is never a decline: the host may have moved money, and the
// answer takes the time-out's path and words. `clerk`: the first sentence
// the clerk is told instead of the outcome's own (nullptr: the outcome's).
// `warns`: the answer's audit line is a warning whatever the request's kind
// (the host approved, and nothing keeps the approval: the money stands at
// the processor until its reversal is answered).
struct TAfterHostCode {
  const char* code;
  const char* words;
  const char* clerk;
  bool warns = false;
};
std::span<const TAfterHostCode> AfterHostCodesTable();
// The row of the table an answer's code (`code`, or the code leading the
// description) and description match; nullptr for none. A reason the row
// has its own words for is read by its words alone, whatever code the
// answer's layout kept (the XML answer carries none).
const TAfterHostCode* AfterHostCodeOf(const std::string& code, const std::string& description);
// Whether an answer's audit line is a warning by its row (`warns`).
bool AuditedAsWarning(const std::string& code, const std::string& description);

// The words of one outcome in every form.
struct TOutcomeWords {
  TOutcome outcome;
  // How the trace and the tests name it.
  const char* name;
  // The notes the answer's description carries, each read by its words
  // (HasWords) whatever an answer layout makes of its punctuation; empty:
  // the host's own text says it. `reversalNote`: what came of the reversal,
  // after the outcome's note ("; ").
  const char* note;
  const char* reversalNote;
  // The clerk's box: its first sentence (on a gift page `giftClerk`, on the
  // settlement page `batchClerk`, where a decline shows the answer's own
  // text), then what came of the reversal; empty where there is none.
  const char* clerk;
  const char* giftClerk;
  const char* batchClerk;
  const char* clerkReversal;
  // Columns 1-21 of the fixed-record answer; empty: the record's own texts
  // of a decline decide (PCChargeResultText).
  const char* fixedRecord;
  // The clerk's first sentence for a totals review (empty: `batchClerk`)
  // and for a void (empty: `clerk`).
  const char* reviewClerk = "";
  const char* voidClerk = "";
  // The description of an answer whose line carries no text of its own.
  const char* unsaid = "";
};

// The table, one row per outcome, in the order of TOutcome.
std::span<const TOutcomeWords> OutcomeWordsTable();
const TOutcomeWords& WordsOf(TOutcome outcome);

// The outcome of an answer: approved by its flag; else of unknown outcome
// when its description says so (the link's note, or the head of a row of
// unknown outcome), when its code is one a link answers after the host acted
// (AfterHostCodeOf), or the link program ended in the middle of the call (not
// when the description says not sent: it had ended before the call), with
// what came of the reversal as the answer's notes or the row's note say it;
// else not sent when its description says so or its code (`code`, or the
// code leading the description) is one of a link that reached no host;
// else declined.
TOutcome OutcomeOf(bool approved, const std::string& code, const std::string& description);

// `text` with kNotSentNote after " - " (once); SaysNotSent reads it.
std::string WithNotSent(const std::string& text);
bool SaysNotSent(const std::string& text);

// The description a failed link call answers with: the link's text in the
// system's words (a link program that ended named as the clerk reads it),
// with the note of its outcome where the text does not say it already:
// "sent, outcome unknown" for a link program that ended in the middle of
// the call; "not sent" for a code of a link failure before anything went
// out (ProcessorNotReachedCode: a line that could not be opened, dialled,
// connected or brought to ENQ, a link server not running), or for the link's
// time-out where the link notes every request that went out
// (`timeOutMeansUnsent`: a time-out without that note came before the
// request went).
std::string FailedCallDescription(const std::string& code, const std::string& text, bool timeOutMeansUnsent);

// The page whose words the clerk's box takes: a totals review of the
// settlement page, and a void, each have their own.
enum class TClerkPage { Card, Gift, Batch, Review, Void };

// The clerk's box of an answer that is no approval: the outcome's sentences
// (kOutcomeUnknownClerkText or its page's form, what came of the reversal),
// then, after a blank line, the code and the link's text in the clerk's
// words. A wait the terminal ended itself before the server took the request
// (wait_ends.h) is told by its own cause. For a decline: the page's decline
// words and the description.
std::string ClerkRefusalText(TOutcome outcome, const std::string& description, const std::string& approvalCode,
                             TClerkPage page = TClerkPage::Card);

}  // namespace quorlen
