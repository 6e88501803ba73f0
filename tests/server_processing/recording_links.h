/*
 * Stands in for the processors by swapping the process's link factory while a RecordingLinks
 * object lives. The links it makes implement the four processor interfaces, and their methods do
 * no work of their own: they pass the operation's name and arguments to RecordingLink::Call. Call
 * notes the call, then fills, fails or approves the record as the shared LinkLog says. A test sets
 * the switches in that log before it runs the code and reads the calls and records after. Since
 * the links share one log, the order of calls across processors is kept.
 */
#pragma once
// Processor links that record every call (operation and arguments, the
// record written as "record", a reference as "ref" or "none") into one list
// shared by the test, answer approved with the approval code "LINK", and
// raise for the operations a test names.
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/processors/base/concord_transactions.h"
#include "server/processors/base/fz_transaction.h"
#include "server/processors/base/fz_web_transaction.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processor_link_factory.h"
#include "server/processors/base/twl_transactions.h"

namespace quorlen::testing {

// Holds both what a test asks for and what it gets back. Call adds to calls and records together,
// so records[i] belongs to calls[i].
struct LinkLog {
  // The text does not say which link took the call. VoidTransaction exists on both RecordingTWL
  // and RecordingConcord and is told apart by its arguments alone.
  std::vector<std::string> calls;
  // Bare operation names, matched whole: "BalanceRequest" does not fail ForceBalanceRequest. A
  // name that two links share fails on both.
  std::set<std::string> failing;
  // Fail after their request went, as a link marks it before its first byte.
  std::set<std::string> failingAfterSending;
  // The record each call was handed, as it was handed.
  std::vector<TQVTran> records;
  // Every call leaves every field of the record written, as a link may leave
  // what it found or was answered there.
  bool leavesEveryField = false;
};

// The part the four recorders have in common. They inherit its constructor, and through it a share
// in the log, which therefore lives as long as any link that writes to it.
class RecordingLink {
 public:
  explicit RecordingLink(std::shared_ptr<LinkLog> log) : log_(std::move(log)) {}

 protected:
  // The order matters: the call is noted first, so a call that fails is still in the log; then the
  // record is filled if asked; then it fails or is approved. A purchase without override or
  // reference is noted as PurchaseTransaction(record|false|none).
  int Call(const std::string& operation, const std::vector<std::string>& arguments, TQVTran& tran) {
    std::string text = operation + "(";
    // The bar goes before each argument but the first. An empty argument leaves its place empty,
    // so "a", "" and "b" become a||b and later arguments keep their position.
    for (std::size_t i = 0; i < arguments.size(); ++i) text += (i ? "|" : "") + arguments[i];
    log_->calls.push_back(text + ")");
    // A copy taken before anything below writes to the record, so it shows what the caller passed
    // in and not what the link answered.
    log_->records.push_back(tran);
    if (log_->leavesEveryField) {
      // A text field gets its own name as its value, so wherever such a value turns up later it
      // tells which field it came from. A flag gets the opposite of its default, since its default
      // would look untouched.
      for (const TQVTranTextField& field : TQVTran::TextFields()) tran.*field.member = field.name;
      for (const TQVTranFlagField& field : TQVTran::FlagFields()) tran.*field.member = !field.defaultValue;
      tran.PICKEDROW = "PICKEDROW";
      tran.REPORTWITHMARKS = true;
    }
    // Has to come before the throw, which leaves the method. An operation that is just in failing
    // throws without this mark.
    if (log_->failingAfterSending.count(operation) != 0) MarkCallMayHaveGone();
    if (log_->failing.count(operation) != 0 || log_->failingAfterSending.count(operation) != 0) {
      // A failing call leaves an approval code behind without setting RESULT_SUCCESS, so a caller
      // that catches the exception holds a half-written record.
      tran.RESULT_APPROVALCODE = "PARTIAL";
      throw std::runtime_error("link failed");
    }
    // Set after the fill above, so the success and the code "LINK" stand even when every field was
    // written.
    tran.RESULT_SUCCESS = true;
    tran.RESULT_APPROVALCODE = "LINK";
    // A fixed number that a test can recognise. TotalsReview hands it on; the other operations
    // return nothing and drop it.
    return 7;
  }
  static std::string Flag(bool value) { return value ? "true" : "false"; }
  template <typename Ref>
  static std::string Reference(const Ref& ref) {
    // Tells only whether the reference is set, not what it refers to. Being a template, it serves
    // both the retail and the store value references.
    return ref ? "ref" : "none";
  }

 private:
  std::shared_ptr<LinkLog> log_;
};

// Implements the interface by forwarding alone. Amounts and accounts are not in the text of these
// calls; a test finds them in the copy of the record kept in the log.
class RecordingTWL : public TTWLTransactions, public RecordingLink {
 public:
  using RecordingLink::RecordingLink;
  // This and the next four operations take an override flag, written between the record and the
  // reference: an overriding purchase with a reference reads PurchaseTransaction(record|true|ref).
  void PurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override {
    Call("PurchaseTransaction", {"record", Flag(isOverride), Reference(retail)}, tran);
  }
  void ReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override {
    Call("ReturnTransaction", {"record", Flag(isOverride), Reference(retail)}, tran);
  }
  void DebitPurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override {
    Call("DebitPurchaseTransaction", {"record", Flag(isOverride), Reference(retail)}, tran);
  }
  void DebitReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override {
    Call("DebitReturnTransaction", {"record", Flag(isOverride), Reference(retail)}, tran);
  }
  void ForceTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override {
    Call("ForceTransaction", {"record", Flag(isOverride), Reference(retail)}, tran);
  }
  // From here on there is no override flag, so the text has two parts, as in
  // PreAuthTransaction(record|none), until TotalsReview.
  void PreAuthTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("PreAuthTransaction", {"record", Reference(retail)}, tran);
  }
  void VoidTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("VoidTransaction", {"record", Reference(retail)}, tran);
  }
  void CheckVerificationTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("CheckVerificationTransaction", {"record", Reference(retail)}, tran);
  }
  void AdjustmentTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("AdjustmentTransaction", {"record", Reference(retail)}, tran);
  }
  void BalanceRequest(TQVTran& tran, IRetailRef retail) override {
    Call("BalanceRequest", {"record", Reference(retail)}, tran);
  }
  // Noted under its own name, so a test can tell a forced balance request from a plain one
  // although their arguments are the same.
  void ForceBalanceRequest(TQVTran& tran, IRetailRef retail) override {
    Call("ForceBalanceRequest", {"record", Reference(retail)}, tran);
  }
  void ECheckVerifyTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("ECheckVerifyTransaction", {"record", Reference(retail)}, tran);
  }
  void ECheckVoidTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("ECheckVoidTransaction", {"record", Reference(retail)}, tran);
  }
  void ECheckOverrideTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("ECheckOverrideTransaction", {"record", Reference(retail)}, tran);
  }
  void ECheckDepositTransaction(TQVTran& tran, IRetailRef retail) override {
    Call("ECheckDepositTransaction", {"record", Reference(retail)}, tran);
  }
  // The one operation here with a result: the caller gets the 7 from Call, or the exception if the
  // operation is set to fail. The flag is written as true or false.
  int TotalsReview(TQVTran& tran, bool requested, IRetailRef retail) override {
    return Call("TotalsReview", {"record", Flag(requested), Reference(retail)}, tran);
  }
  // Has no reference to note, so its text is GetReport(record) whatever the record holds.
  void GetReport(TQVTran& tran) override { Call("GetReport", {"record"}, tran); }
};

// These operations all take the record and a store value reference, so their texts differ in the
// name alone. The names end in Transaction, unlike those of RecordingFZWeb, and a test can
// therefore fail one gift link without failing the other.
class RecordingFZ : public TFZTransaction, public RecordingLink {
 public:
  using RecordingLink::RecordingLink;
  void GiftIssueTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftIssueTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftActivateTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftActivateTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftPurchaseTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftPurchaseTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftReturnTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftReturnTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftVoidTransaction", {"record", Reference(storeValue)}, tran);
  }
  // Kept apart from GiftVoidTransaction by its name: making one of them fail leaves the other
  // working.
  void GiftQVVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftQVVoidTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftAdjustTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftAdjustTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftBalanceTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftBalanceTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftCombineTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftCombineTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftReplaceTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftReplaceTransaction", {"record", Reference(storeValue)}, tran);
  }
  void GiftMultiIssueWithValueTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftMultiIssueWithValueTransaction", {"record", Reference(storeValue)}, tran);
  }
  // Noted like the card operations although it closes a batch; nothing is totalled here, and the
  // record comes back approved like any other.
  void GiftBatchCloseoutTransaction(TQVTran& tran, IStoreValueRef storeValue) override {
    Call("GiftBatchCloseoutTransaction", {"record", Reference(storeValue)}, tran);
  }
};

// Here the values come as separate strings and are noted in the order of the parameters, so two
// swapped by the caller show in the text. The record is written last, where the other recorders
// write it first.
class RecordingFZWeb : public TFZWebTransaction, public RecordingLink {
 public:
  using RecordingLink::RecordingLink;
  // An issue of 10.00 to account 6001 without a card code, by clerk 5 on receipt 77 at register 1
  // with entry kind M, reads GiftIssue(6001|10.00||5|77|1|M|record).
  void GiftIssue(const std::string& account, const std::string& amount, const std::string& cardCode,
                 const std::string& clerk, const std::string& receipt,
                 const std::string& registerNo, const std::string& entryKind,
                 TQVTran& tran) override {
    Call("GiftIssue", {account, amount, cardCode, clerk, receipt, registerNo, entryKind, "record"},
         tran);
  }
  // Takes no card code, so the clerk is the third value here and not the fourth as in GiftIssue.
  void GiftActivate(const std::string& account, const std::string& amount, const std::string& clerk,
                    const std::string& receipt, const std::string& registerNo,
                    const std::string& entryKind, TQVTran& tran) override {
    Call("GiftActivate", {account, amount, clerk, receipt, registerNo, entryKind, "record"}, tran);
  }
  // The two texts stand between the receipt and the register. When both are empty, three bars
  // follow the receipt.
  void GiftRedemption(const std::string& account, const std::string& amount,
                      const std::string& cardCode, const std::string& clerk,
                      const std::string& receipt, const std::string& text1,
                      const std::string& text2, const std::string& registerNo,
                      const std::string& entryKind, TQVTran& tran) override {
    Call("GiftRedemption",
         {account, amount, cardCode, clerk, receipt, text1, text2, registerNo, entryKind, "record"},
         tran);
  }
  // The same values in the same order as GiftIssue, so the operation's name is all that tells a
  // return from an issue.
  void GiftReturn(const std::string& account, const std::string& amount,
                  const std::string& cardCode, const std::string& clerk, const std::string& receipt,
                  const std::string& registerNo, const std::string& entryKind,
                  TQVTran& tran) override {
    Call("GiftReturn", {account, amount, cardCode, clerk, receipt, registerNo, entryKind, "record"},
         tran);
  }
  void GiftAdjustment(const std::string& account, const std::string& amount,
                      const std::string& cardCode, const std::string& clerk,
                      const std::string& receipt, const std::string& registerNo,
                      const std::string& entryKind, TQVTran& tran) override {
    Call("GiftAdjustment",
         {account, amount, cardCode, clerk, receipt, registerNo, entryKind, "record"}, tran);
  }
  // The receipt of the original comes before the void's own, and the clerk after both. The link
  // looks nothing up: the void is approved whatever receipt is named.
  void GiftVoidWithLookup(const std::string& account, const std::string& amount,
                          const std::string& originalReceipt, const std::string& receipt,
                          const std::string& clerk, const std::string& registerNo,
                          const std::string& entryKind, TQVTran& tran) override {
    Call("GiftVoidWithLookup",
         {account, amount, originalReceipt, receipt, clerk, registerNo, entryKind, "record"}, tran);
  }
  // The second value is an item number, where most of its neighbours have an amount, and no
  // original receipt is passed.
  void GiftVoid(const std::string& account, const std::string& itemNo, const std::string& cardCode,
                const std::string& clerk, const std::string& receipt, const std::string& registerNo,
                const std::string& entryKind, TQVTran& tran) override {
    Call("GiftVoid", {account, itemNo, cardCode, clerk, receipt, registerNo, entryKind, "record"},
         tran);
  }
  // Has no receipt: the clerk is followed directly by the register.
  void GiftInquiry(const std::string& account, const std::string& count,
                   const std::string& cardCode, const std::string& clerk,
                   const std::string& registerNo, const std::string& entryKind,
                   TQVTran& tran) override {
    Call("GiftInquiry", {account, count, cardCode, clerk, registerNo, entryKind, "record"}, tran);
  }
  // The two accounts are the first and the third value, with the count between them, so an
  // exchange of the cards is visible in the text.
  void GiftCombine(const std::string& account, const std::string& count,
                   const std::string& account2, const std::string& cardCode,
                   const std::string& clerk, const std::string& receipt,
                   const std::string& registerNo, const std::string& entryKind,
                   TQVTran& tran) override {
    Call("GiftCombine",
         {account, count, account2, cardCode, clerk, receipt, registerNo, entryKind, "record"},
         tran);
  }
  // Laid out like GiftCombine; a test has to look at the name to see which of the two was called.
  void GiftReplace(const std::string& account, const std::string& count,
                   const std::string& account2, const std::string& cardCode,
                   const std::string& clerk, const std::string& receipt,
                   const std::string& registerNo, const std::string& entryKind,
                   TQVTran& tran) override {
    Call("GiftReplace",
         {account, count, account2, cardCode, clerk, receipt, registerNo, entryKind, "record"},
         tran);
  }
  // The account comes first and is followed by the range and the two counts. Here the receipt
  // stands before the clerk, the reverse of GiftIssue, which matters when an expected text is
  // written by hand.
  void GiftQVMultiIssue(const std::string& account, const std::string& range,
                        const std::string& groupCount, const std::string& accountCount,
                        const std::string& value, const std::string& receipt,
                        const std::string& clerk, const std::string& registerNo,
                        const std::string& entryKind, TQVTran& tran) override {
    Call("GiftQVMultiIssue",
         {account, range, groupCount, accountCount, value, receipt, clerk, registerNo, entryKind,
          "record"},
         tran);
  }
};

// The record comes first, and the strings follow in the order of the parameters. They are noted as
// passed, without checking or reformatting, so an expected text must match them to the character.
class RecordingConcord : public TConcordTransactions, public RecordingLink {
 public:
  using RecordingLink::RecordingLink;
  // Eleven parts, the track last. Without a track the text ends in "|)", and without zip, address
  // and cv three empty places stand before it.
  void CreditCardCharge(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                        const std::string& amount, const std::string& amount2,
                        const std::string& account, const std::string& expiration,
                        const std::string& zip, const std::string& address, const std::string& cv,
                        const std::string& track) override {
    Call("CreditCardCharge",
         {"record", receipt, clerk, amount, amount2, account, expiration, zip, address, cv, track},
         tran);
  }
  // The same list as CreditCardCharge, so that a charge made where an authorisation was due shows
  // in the name alone.
  void CreditCardAuthorize(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                           const std::string& amount, const std::string& amount2,
                           const std::string& account, const std::string& expiration,
                           const std::string& zip, const std::string& address,
                           const std::string& cv, const std::string& track) override {
    Call("CreditCardAuthorize",
         {"record", receipt, clerk, amount, amount2, account, expiration, zip, address, cv, track},
         tran);
  }
  // Leaves out zip, address and cv: the track follows the expiration directly, and the text has
  // eight parts.
  void CreditCardCredit(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                        const std::string& amount, const std::string& amount2,
                        const std::string& account, const std::string& expiration,
                        const std::string& track) override {
    Call("CreditCardCredit",
         {"record", receipt, clerk, amount, amount2, account, expiration, track}, tran);
  }
  // The list of CreditCardCredit with the original approval added at the end, so the last part
  // shows which approval the caller forced the sale with.
  void CreditCardForce(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                       const std::string& amount, const std::string& amount2,
                       const std::string& account, const std::string& expiration,
                       const std::string& track, const std::string& originalApproval) override {
    Call("CreditCardForce",
         {"record", receipt, clerk, amount, amount2, account, expiration, track, originalApproval},
         tran);
  }
  // Three amounts stand side by side, the cash back last of them. There is no expiration: the
  // track follows the account, then the PIN block and its key serial.
  void DebitCardCharge(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                       const std::string& amount, const std::string& amount2,
                       const std::string& cashBackAmount, const std::string& account,
                       const std::string& track, const std::string& pinBlock,
                       const std::string& keySerial, const std::string& text1,
                       const std::string& text2, const std::string& text3) override {
    Call("DebitCardCharge",
         {"record", receipt, clerk, amount, amount2, cashBackAmount, account, track, pinBlock,
          keySerial, text1, text2, text3},
         tran);
  }
  // As DebitCardCharge without the cash back, so everything from the account on moves one place
  // forward.
  void DebitCardCredit(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                       const std::string& amount, const std::string& amount2,
                       const std::string& account, const std::string& track,
                       const std::string& pinBlock, const std::string& keySerial,
                       const std::string& text1, const std::string& text2,
                       const std::string& text3) override {
    Call("DebitCardCredit",
         {"record", receipt, clerk, amount, amount2, account, track, pinBlock, keySerial, text1,
          text2, text3},
         tran);
  }
  // Takes the values to search by instead of a transaction id. Its name begins with
  // VoidTransaction, so a test that looks for a piece of the text should include the bracket, as
  // in "VoidTransaction(".
  void VoidTransactionWithSearch(TQVTran& tran, const std::string& receipt,
                                 const std::string& account, const std::string& expiration,
                                 const std::string& amount, const std::string& methods) override {
    Call("VoidTransactionWithSearch", {"record", receipt, account, expiration, amount, methods},
         tran);
  }
  // For transaction 123 the text is VoidTransaction(record|123). Setting this name to fail also
  // fails the operation of that name in RecordingTWL.
  void VoidTransaction(TQVTran& tran, const std::string& transactionId) override {
    Call("VoidTransaction", {"record", transactionId}, tran);
  }
  // The check's account comes before its routing number, and the MICR text is last. All are
  // strings, so an exchange of the two would compile and show up in the text alone.
  void STARChek(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                const std::string& amount, const std::string& checkAccountNo,
                const std::string& routingNo, const std::string& checkNo,
                const std::string& micr) override {
    Call("STARChek", {"record", receipt, clerk, amount, checkAccountNo, routingNo, checkNo, micr},
         tran);
  }
  // No totals are made up: the record gets just what Call writes in it.
  void GetProcessorTotals(TQVTran& tran, const std::string& period) override {
    Call("GetProcessorTotals", {"record", period}, tran);
  }
  // The start date comes before the end date, and neither is checked here, so a reversed period is
  // noted as it was passed.
  void GetQVReport(TQVTran& tran, const std::string& reportType, const std::string& startDate,
                   const std::string& endDate, const std::string& clerk,
                   const std::string& groupBy) override {
    Call("GetQVReport", {"record", reportType, startDate, endDate, clerk, groupBy}, tran);
  }
  // Has no sales tax: the account follows the amount.
  void GiftCardActivate(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                        const std::string& amount, const std::string& account,
                        const std::string& cv, const std::string& track) override {
    Call("GiftCardActivate", {"record", receipt, clerk, amount, account, cv, track}, tran);
  }
  // The sales tax stands between the amount and the account; an empty one leaves two bars together
  // there.
  void GiftCardCharge(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                      const std::string& amount, const std::string& salesTaxAmount,
                      const std::string& account, const std::string& cv,
                      const std::string& track) override {
    Call("GiftCardCharge", {"record", receipt, clerk, amount, salesTaxAmount, account, cv, track},
         tran);
  }
  // Laid out like GiftCardCharge, so money taken and money given back differ in the name alone.
  void GiftCardCredit(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                      const std::string& amount, const std::string& salesTaxAmount,
                      const std::string& account, const std::string& cv,
                      const std::string& track) override {
    Call("GiftCardCredit", {"record", receipt, clerk, amount, salesTaxAmount, account, cv, track},
         tran);
  }
  // The same list as GiftCardActivate; only the name shows whether a card was started or topped
  // up.
  void GiftCardBalanceIncrease(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                               const std::string& amount, const std::string& account,
                               const std::string& cv, const std::string& track) override {
    Call("GiftCardBalanceIncrease", {"record", receipt, clerk, amount, account, cv, track}, tran);
  }
  // Neither receipt nor amount is passed, so the clerk comes directly after the record.
  void GiftCardBalanceInquiry(TQVTran& tran, const std::string& clerk, const std::string& account,
                              const std::string& cv, const std::string& track) override {
    Call("GiftCardBalanceInquiry", {"record", clerk, account, cv, track}, tran);
  }
  // Both accounts come first, then the cv and track of the first card, then those of the second.
  // With both cards keyed and no cv given, the text ends in four empty parts.
  void GiftCardCombine(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                       const std::string& account, const std::string& account2,
                       const std::string& cv, const std::string& track, const std::string& cv2,
                       const std::string& track2) override {
    Call("GiftCardCombine", {"record", receipt, clerk, account, account2, cv, track, cv2, track2},
         tran);
  }
  // The same list as GiftCardCombine, with the old and new card told apart by their order.
  void GiftCardReplace(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                       const std::string& account, const std::string& account2,
                       const std::string& cv, const std::string& track, const std::string& cv2,
                       const std::string& track2) override {
    Call("GiftCardReplace", {"record", receipt, clerk, account, account2, cv, track, cv2, track2},
         tran);
  }
  // Passes no account of its own: the range and the counts follow the entry kind. The value is
  // noted once, not multiplied by either count.
  void GiftCardMultiIssue(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                          const std::string& entryKind, const std::string& range,
                          const std::string& groupCount, const std::string& accountCount,
                          const std::string& value) override {
    Call("GiftCardMultiIssue",
         {"record", receipt, clerk, entryKind, range, groupCount, accountCount, value}, tran);
  }
};

// Installs recording links for the life of the object.
class RecordingLinks {
 public:
  // A link that was made before this object keeps its former kind, since only the factory changes.
  // Create the object before the code under test first needs a link.
  RecordingLinks() : log(std::make_shared<LinkLog>()) {
    TProcessorLinkFactory factory;
    // A local copy for the lambdas to capture by value. They then hold the log itself and not this
    // object, so a link that outlives the object can still write to it.
    auto shared = log;
    // Each request makes a new link, yet all write to the same log, so failures set there reach
    // links already made as well as later ones.
    factory.MakeTWLTransactions = [shared] { return std::make_unique<RecordingTWL>(shared); };
    factory.MakeFZTransaction = [shared] { return std::make_unique<RecordingFZ>(shared); };
    // Links are made when a route first needs one: their making is not a call.
    factory.MakeFZWebTransaction = [shared] { return std::make_unique<RecordingFZWeb>(shared); };
    factory.MakeConcordTransactions = [shared] {
      return std::make_unique<RecordingConcord>(shared);
    };
    // The call hands back the factory that was in place, which is kept for the destructor.
    previous_ = SetProcessorLinkFactory(std::move(factory));
  }
  // Puts back the factory found at construction. Objects that overlap must go in the reverse order
  // of their making, or an earlier one's factory would be left installed.
  ~RecordingLinks() { SetProcessorLinkFactory(std::move(previous_)); }
  // A copy would put the former factory back a second time when it is destroyed, so copying is
  // ruled out.
  RecordingLinks(const RecordingLinks&) = delete;
  RecordingLinks& operator=(const RecordingLinks&) = delete;

  // Open to the test, which sets the failures here and reads the calls. Change its contents and
  // not the pointer: the factory holds its own share of the first log, and a new one would stay
  // empty.
  std::shared_ptr<LinkLog> log;

 private:
  TProcessorLinkFactory previous_;
};

}  // namespace quorlen::testing
