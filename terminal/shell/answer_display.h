#pragma once
// What the terminal makes of an answer to a page's request: the receipt data
// of the last transaction, taken from the answer and the page by two tables
// (gift and credit pages), the clerk's message of an approval, and the text
// of the audit entry of an approved card transaction.
#include <optional>
#include <string>
#include <vector>

#include "common/com/link_failures.h"
#include "terminal/receipts/rcpt_data.h"

namespace quorlen {

class TPageView;

// The answer's values as the waiter handed them over.
struct TAnswerValues {
  std::string approval, batch, item, merchantId, terminalId, training;
  std::string description, avsResult, cvResult;
};
// The values of the answer's name=value lines and the waiter's outcome.
TAnswerValues AnswerValuesOf(const std::vector<std::string>& lines, const std::string& description,
                             const std::string& avsResult, const std::string& cvResult);

// The receipt data of an answered request of page 0 to 18; `keyed` when the
// card parser holds no selected track, `checkType` the check verification type.
Rcpt_Data BuildReceiptData(int page, const TPageView& view, const TAnswerValues& answer,
                           const std::string& cardholderName, bool keyed, const std::string& tranType,
                           int checkType);

// "Approved:  " and the description, the AVS and CVV2 lines when the answer
// has them and the imprint line when asked.
std::string CardApprovedMessage(const TAnswerValues& answer, bool imprint);
// "Approved" with the gift card's balance when the description is one.
std::string GiftApprovedMessage(const std::string& description);

inline constexpr const char* kNotSentText = "Not sent: the processor could not be reached";

// What the clerk is told of an answer that is not an approval: a request the
// link could not bring to the processor (its code in the answer's approval
// value or leading its description) is "not sent", with the code and the
// link's text below, and is no decline. Empty: it is a decline, or a request
// whose outcome is unknown (OutcomeUnknownMessage).
std::optional<std::string> NotSentMessage(const std::string& description, const std::string& approvalCode);

inline constexpr const char* kOutcomeUnknownClerkText =
    "Outcome unknown: the request may have reached the processor, but no usable answer came back.\n"
    "The card may have been charged. Do not run this sale again until it has been checked with the processor.";
inline constexpr const char* kGiftOutcomeUnknownClerkText =
    "Outcome unknown: the request may have reached the gift card processor, but no usable answer came back.\n"
    "The gift card's balance may have changed. Do not run this gift card transaction again until it has been "
    "checked with the processor.";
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
// What the clerk is told of a request that went out and got no usable answer
// (the link's text says so), or whose link server ended in the middle of it
// ("H264"): the outcome is unknown, the sale (or, on a `gift` page, the gift
// card transaction) must not be run again until it is checked, and what came
// of its reversal where one is owed: declined, or due and sent again until
// answered; or, when the host approved that reversal, that the sale was
// taken back and may be run again. Read from the answer's notes as the
// server writes them in any answer layout (AnswerReversalOf), or from the
// note of the call's row when the answer is the row's (after a restart). The
// code and the link's text below, a lost link program in the clerk's words
// (kLinkProgramEndedText). Empty for any other answer.
std::optional<std::string> OutcomeUnknownMessage(const std::string& description, const std::string& approvalCode,
                                                 bool gift = false);
// The audit entry's result text of an approved card or debit transaction;
// nothing for gift and check transactions.
std::optional<std::string> AuditResultText(const Rcpt_Data& receipt);

}  // namespace quorlen
