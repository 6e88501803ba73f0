/*
 * Turns the answer to a submitted transaction into what people see: the receipt record, the
 * clerk's message boxes, the customer display, the check receipt's heading and the audit text.
 * AnswerValuesOf gathers the answer's values, and BuildReceiptData joins them with the boxes of
 * the page they came from. For refusals, OutcomeOf first sorts the answer into a TOutcome, and the
 * wording is then chosen from that outcome, so the texts for one answer agree. Nothing is kept
 * between calls.
 */
#include "terminal/shell/answer_display.h"

#include <cstdint>

#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"
#include "common/settings/vskkdr_ini.h"
#include "common/submission/answer_file.h"
#include "terminal/shell/page_checks.h"
#include "terminal/shell/page_requests.h"
#include "terminal/shell/pin_pad_texts.h"
#include "terminal/shell/terminal_numbers.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {

constexpr int kDebitPurchase = 2;
constexpr int kFirstGiftPage = 9;

// A value of the receipt: a box of the page, or a fixed text.
struct TFrom {
  const char* text = "";
  bool fixed = false;
  // A fixed text is returned as it stands; otherwise the text names a box to read. An empty name
  // gives an empty value without asking the view, which is how a page leaves out an expiry or a
  // receipt number.
  std::string Of(const TPageView& view) const { return fixed || !*text ? text : view.Text(text); }
};
TFrom Fixed(const char* text) { return {text, true}; }

// Per page: the card number or gift account, the expiry, the receipt number
// and the amount or gift amount.
struct TReceiptSource {
  TFrom card, expiry, receipt, amount;
};

// The page number is the index, so the order must match the pages: row 2 is kDebitPurchase and row
// 9 is kFirstGiftPage. Inserting a row means moving those constants too. Replace and combine take
// the second account box, and the balance, replace and combine pages print a fixed "0.00" because
// no amount is read from them.
const TReceiptSource kReceiptSources[] = {
    {{"txtPurchCC"}, {"txtPurchExp"}, {"txtPurchRcpt"}, {"txtPurchAmt"}},
    {{"txtRetCC"}, {"txtRetExp"}, {"txtRetRcpt"}, {"txtRetAmt"}},
    {{"txtDebitPurchCardScan"}, {}, {"txtDebitPurchReceipt"}, {"txtDebitPurchAmt"}},
    {{"txtDebitReturnCardScan"}, {}, {"txtDebitReturnReceipt"}, {"txtDebitReturnAmt"}},
    {{"txtForceCC"}, {"txtForceExp"}, {"txtForceRcpt"}, {"txtForceAmt"}},
    {{"txtPreAuthCCNum"}, {"txtPreAuthExpiration"}, {"txtPreAuthRcpt"}, {"txtPreAuthAmt"}},
    {{"txtAdjustCC"}, {"txtAdjustExp"}, {}, {"txtAdjustAmt"}},
    {{"txtVoidCC"}, {"txtVoidExp"}, {}, {"txtVoidAmt"}},
    {},  // the check verification
    {{"txtGFActivateAccount"}, {}, {"txtGFActivateReceipt"}, {"txtGFActivateAmount"}},
    {{"txtGFIssueAccount"}, {}, {"txtGFIssueReceipt"}, {"txtGFIssueAmount"}},
    {{"txtGFPurchAccount"}, {}, {"txtGFPurchReceipt"}, {"txtGFPurchAmount"}},
    {{"txtGFReturnAccount"}, {}, {"txtGFReturnReceipt"}, {"txtGFReturnAmount"}},
    {{"txtGFAdjAccount"}, {}, {"txtGFAdjReceipt"}, {"txtGFAdjAmount"}},
    {{"txtGFVoidAccount"}, {}, {}, {"txtGFVoidAmount"}},
    {{"txtGFBalanceAccount"}, {}, {}, Fixed("0.00")},
    {{"txtGFReplaceAccount2"}, {}, {"txtGFReplaceReceipt"}, Fixed("0.00")},
    {{"txtGFCombineAccount2"}, {}, {"txtGFCombineReceipt"}, Fixed("0.00")},
    {Fixed("n/a"), {}, {"txtGFMultiReceipt"}, Fixed("n/a")},
};

// Runs after the general values are filled in and clears them first, so a check type other than
// the electronic one leaves a record marked as a check with none of them. For an electronic check
// the approval, batch, item, merchant and training mark are put back, while terminal, cardholder
// name and transaction type stay empty.
void CheckVerification(Rcpt_Data& r, const TPageView& view, const TAnswerValues& answer, int checkType) {
  r.IsCheck = true;
  r.Training = false;
  r.Approval = r.Batch = r.Item = r.MerchantId = r.TerminalId = r.CardholderName = r.TranType = "";
  if (checkType != kElectronicCheckType) return;
  r.CheckResult = view.Text("cmbECheckCheckType");
  r.RoutingNo = view.Text("txtECheckRoutingNo");
  r.Micr = view.Text("txtECheckMICR");
  r.CheckNo = view.Text("txtECheckCheckNo");
  r.CheckAmount = view.Text("txtECheckAmount");
  r.CheckApproval = answer.approval;
  r.CheckBatch = answer.batch;
  r.Approval = answer.approval;
  r.Batch = answer.batch;
  r.Item = answer.item;
  r.MerchantId = answer.merchantId;
  r.Training = answer.training == "T" || answer.training == "Y";
  r.CheckNote = "?";
}

}  // namespace

TAnswerValues AnswerValuesOf(const std::vector<std::string>& lines, const std::string& description,
                             const std::string& avsResult, const std::string& cvResult) {
  // The values are set by position, so this order must follow the members of TAnswerValues.
  return {AnswerValue(lines, "APPROVAL"),   AnswerValue(lines, "BATCH"),      AnswerValue(lines, "ITEM"),
          AnswerValue(lines, "MERCHANTID"), AnswerValue(lines, "TERMINALID"), AnswerValue(lines, "TRAININGMODE"),
          description,                      avsResult,                        cvResult};
}

Rcpt_Data BuildReceiptData(int page, const TPageView& view, const TAnswerValues& answer,
                           const std::string& cardholderName, bool keyed, const std::string& tranType,
                           int checkType) {
  Rcpt_Data r;
  // Either letter marks training; any other value, an empty one included, counts as live.
  r.Training = answer.training == "T" || answer.training == "Y";
  r.Approval = answer.approval;
  r.Batch = answer.batch;
  r.Item = answer.item;
  r.MerchantId = answer.merchantId;
  r.TerminalId = answer.terminalId;
  r.AvsResult = answer.avsResult;
  r.CvResult = answer.cvResult;
  r.CardholderName = cardholderName;
  r.TranType = tranType;
  r.Keyed = keyed;
  // A page outside the table still gets the values of the answer, but nothing from the boxes.
  if (page < 0 || page >= static_cast<int>(std::size(kReceiptSources))) return r;
  const TReceiptSource& from = kReceiptSources[page];
  r.ReceiptNo = from.receipt.Of(view);
  // Gift pages return before the card fields are set. For them the answer's description serves as
  // the card's balance.
  if (page >= kFirstGiftPage) {
    r.IsGift = true;
    r.GiftBalance = answer.description;
    r.GiftAccount = from.card.Of(view);
    r.GiftAmount = from.amount.Of(view);
    return r;
  }
  r.CardNumber = from.card.Of(view);
  r.Expiration = from.expiry.Of(view);
  r.Amount = from.amount.Of(view);
  if (page == kDebitPurchase) {
    r.IsDebit = true;
    // The purchase amount and the cash back are kept apart, and Amount holds the purchase box
    // alone; only DebitTotal takes both.
    r.DebitAmount = view.Text("txtDebitPurchAmt");
    r.CashBack = view.Text("txtDebitPurchCashBack");
    r.DebitTotal = DebitTotal(r.DebitAmount, r.CashBack);
  }
  if (page == kCheckPage) CheckVerification(r, view, answer, checkType);
  return r;
}

std::string CardApprovedMessage(const TAnswerValues& answer, bool imprint) {
  std::string message = WordsOf(TOutcome::Approved).clerk + answer.description;
  if (!answer.avsResult.empty()) {
    // The whole result is shown, but its first character alone selects the explanation, so an
    // empty result has to be skipped.
    message += "\n\nAVS Result:  " + answer.avsResult + " - " + AvsResultText(answer.avsResult[0]);
  }
  if (!answer.cvResult.empty()) {
    message += "\n\nCVC\\CVV2 Result:  " + answer.cvResult + " - " + CvvResultText(answer.cvResult[0]);
  }
  if (imprint) message += "\n\nImprint Credit Card.";
  return message;
}

std::string GiftApprovedMessage(const std::string& description) {
  std::string balance = description;
  const std::string approved = WordsOf(TOutcome::Approved).giftClerk;
  // A description that is no amount gives the approval words alone. A balance of zero or more is
  // shown as it is. A negative one means the card did not cover the sale: "-5.00" is -500 cents
  // and shows a balance of $0.00 with 5.00 still required.
  if (!FormatAmountText(balance)) return approved;
  int64_t cents = 0;
  if (!ParseAmountToCents(balance, cents) || cents >= 0) return approved + "\n\nGift Card Balance  $" + balance;
  return "Approved with Additional funds required.\n\nGift Card Balance  $0.00\nAdditional Funds Required =  $" +
         CentsToAmountText(-cents);
}

TRefusalBox RefusalBox(const std::string& description, const std::string& approvalCode, TClerkPage page) {
  const TOutcome outcome = OutcomeOf(false, approvalCode, description);
  return {outcome, ClerkRefusalText(outcome, description, approvalCode, page)};
}

namespace {

TRefusalBox SettlementRefusalBox(const std::string& message, const std::string& emptyDecline, TClerkPage page) {
  const TOutcome outcome = OutcomeOf(false, "", message);
  // The caller's own words replace the text only for a plain decline with a blank message. An
  // unknown or unsent outcome keeps its own wording, so it is not shown as a decline.
  if (outcome == TOutcome::Declined && Trim(message).empty() && !emptyDecline.empty()) return {outcome, emptyDecline};
  return {outcome, ClerkRefusalText(outcome, message, "", page)};
}

}  // namespace

TRefusalBox BatchRefusalBox(const std::string& message, const std::string& emptyDecline) {
  return SettlementRefusalBox(message, emptyDecline, TClerkPage::Batch);
}

TRefusalBox ReviewRefusalBox(const std::string& message) {
  // The empty text switches the replacement off, so a review refusal gets the standard words even
  // when the message is blank.
  return SettlementRefusalBox(message, "", TClerkPage::Review);
}

const char* CustomerDisplayText(TOutcome outcome) {
  // The outcomes are listed without a default, so a compiler can warn when a new one is not
  // handled. A declined reversal goes with the unknown ones: it says nothing about the sale being
  // declined.
  switch (outcome) {
    case TOutcome::Approved: return kPadApproved;
    case TOutcome::Declined: return kPadDeclined;
    case TOutcome::NotSent: return kPadNotSent;
    case TOutcome::Unknown:
    case TOutcome::ReversalSent:
    case TOutcome::ReversalDue:
    case TOutcome::ReversalDeclined:
    case TOutcome::TakenBack: break;
  }
  // Taken back included: the customer hears of it from the clerk.
  return kPadOutcomeUnknown;
}

// The kind matters only for an approval, where 'V' gives "VOID" and any other letter "SALE". A
// reversal that is due, for example, is first turned into Unknown and prints that outcome's name
// in capitals, while NotSent and TakenBack keep their own names.
std::string ECheckReceiptHeading(TOutcome outcome, char kind) {
  if (outcome == TOutcome::Approved) return kind == 'V' ? "VOID" : "SALE";
  if (outcome == TOutcome::Declined) return "DECLINE";
  // What came of a reversal is the clerk's to tell: on the receipt, a
  // declined reversal must not read as a declined check.
  if (outcome != TOutcome::NotSent && outcome != TOutcome::TakenBack) outcome = TOutcome::Unknown;
  return UpperCase(WordsOf(outcome).name);
}

std::optional<std::string> NotSentMessage(const std::string& description, const std::string& approvalCode) {
  TRefusalBox box = RefusalBox(description, approvalCode);
  // An empty result tells the caller that the answer is of another kind and needs another message.
  if (box.outcome != TOutcome::NotSent) return std::nullopt;
  return std::move(box.text);
}

std::optional<std::string> OutcomeUnknownMessage(const std::string& description, const std::string& approvalCode,
                                                 bool gift) {
  TRefusalBox box = RefusalBox(description, approvalCode, gift ? TClerkPage::Gift : TClerkPage::Card);
  // Only unsent and declined answers give no text here. The reversal outcomes and a taken-back
  // transaction do give one, worded for the gift or the card page.
  if (box.outcome == TOutcome::NotSent || box.outcome == TOutcome::Declined) return std::nullopt;
  return std::move(box.text);
}

std::optional<std::string> AuditResultText(const Rcpt_Data& receipt) {
  // Gift and check receipts have no audit text of this form, so the caller gets nothing for them.
  if (receipt.IsGift || receipt.IsCheck) return std::nullopt;
  const std::string card = MaskAccountMiddle(receipt.CardNumber);
  // A debit entry leaves out the approval code and shows the amount before cash back.
  if (receipt.IsDebit) return "Approved (" + card + " - " + receipt.DebitAmount + ")";
  return "Approved (" + card + " - " + receipt.Approval + " - " + receipt.Amount + ")";
}

}  // namespace quorlen
