#pragma once
// What the terminal makes of an answer to a page's request: the receipt data
// of the last transaction, taken from the answer and the page by two tables
// (gift and credit pages), the clerk's message of an approval, and the text
// of the audit entry of an approved card transaction.
#include <optional>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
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

// What the clerk is told of an answer that is not an approval, as the one
// table of outcomes words it (outcome_words.h): a request the link could
// not bring to the processor is "not sent", one that went out with no usable
// answer (or whose link server ended in the middle of it, "H264") is of
// unknown outcome with what came of its reversal (in the words of the
// `page`: a gift page's of the gift card, a void's of the sale it was to take
// back), each with the code and the link's text below, a lost link program in
// the clerk's words; anything else is a decline.
struct TRefusalBox {
  TOutcome outcome;
  std::string text;
};
TRefusalBox RefusalBox(const std::string& description, const std::string& approvalCode,
                       TClerkPage page = TClerkPage::Card);
// The settlement page's box of an answer to a batch balance, force balance,
// totals review, gift close or e-check deposit that is no approval: a
// decline shows the answer's message (`emptyDecline` when it has none), a
// request not sent or of unknown outcome the table's words for a batch.
TRefusalBox BatchRefusalBox(const std::string& message, const std::string& emptyDecline = "");
// The same for a totals review, which closes nothing whatever became of it.
TRefusalBox ReviewRefusalBox(const std::string& message);
// The customer display of the PIN pad once the answer is in (pin_pad_texts.h).
const char* CustomerDisplayText(TOutcome outcome);
// The heading of the e-check receipt of request `kind` ('S', 'O' or 'V'):
// "SALE" or "VOID" when approved, "DECLINE" for a decline, else the
// outcome's name in capitals: "NOT SENT", "TAKEN BACK", or "OUTCOME UNKNOWN"
// whatever came of the reversal.
std::string ECheckReceiptHeading(TOutcome outcome, char kind);
// The box of one of them; empty for any other answer.
std::optional<std::string> NotSentMessage(const std::string& description, const std::string& approvalCode);
std::optional<std::string> OutcomeUnknownMessage(const std::string& description, const std::string& approvalCode,
                                                 bool gift = false);
// The audit entry's result text of an approved card or debit transaction;
// nothing for gift and check transactions.
std::optional<std::string> AuditResultText(const Rcpt_Data& receipt);

}  // namespace quorlen
