// The first processor's void, force, pre-authorisation completion and
// adjustment: each finds the earlier transaction the host knows by its item
// or approval number before it makes its IRetail call.
#include <functional>
#include <string>

#include "common/base/text_helpers.h"
#include "common/cards/cc_util.h"
#include "common/com/outcome_words.h"
#include "common/reports/settle_picked_row.h"
#include "common/store/last_tran_records.h"
#include "common/store/qv_database.h"
#include "common/store/report_utility.h"
#include "common/store/transaction_chain.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "server/core/tran_utilities.h"
#include "server/processors/base/replaced_capture.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

namespace {

constexpr const char* kNoItemNo = "Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.";
constexpr const char* kAlreadyForced = "Force - CC already forced with same approval number in current batch.";
constexpr const char* kBatchClosed =
    "Not sent - the transaction's batch is closed.  Give a return instead.";
constexpr const char* kItemOfAnother =
    "Not sent - the item named is another transaction's in the open batch.  Check the item or give the approval code.";
constexpr const char* kNamesAReturn = "Not sent - the transaction named is a return.  Void it as a return.";
constexpr const char* kNamesNoReturn = "Void Return - the transaction named is not a return.  Void it as a sale.";
constexpr const char* kReturnNamesNoSale = "Return - the transaction named is not a sale.";
constexpr const char* kReturnOfVoided = "Return - the sale named was voided.";
constexpr const char* kReturnOverSale = "Return - more than the sale named holds.";
constexpr const char* kCompletedInClosedBatch =
    "Completion not sent - the pre-authorisation was completed in a closed batch.  Give a sale or a return for the "
    "difference.";
constexpr const char* kForcedInClosedBatch =
    "Force not sent - the approval code was forced in a closed batch.  Give a sale or a return for the difference.";
constexpr const char* kNoPreAuthApproval =
    "Force - Unable to locate original Pre-Auth approval number.  Force using Quorlen Client.";

void DeclineNoItem(TQVTran& tran) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE = "0QV";
  tran.RESULT_DESCRIPTION = kNoItemNo;
  TransactLog(false, 0, std::string("Result : ") + kNoItemNo);
}

// The picked row a void or plain force our terminal's owner made names, as
// the request and its answer give it; false when the amount cannot be read.
bool PickedSettleOf(const TQVTran& tran, bool isVoid, TPickedRowSettle& settle) {
  settle.Mark = tran.PICKEDROW;
  settle.IsVoid = isVoid;
  settle.Account = tran.ACCOUNT;
  if (!ParseAmountToCents(tran.AMOUNT, settle.Cents)) return false;
  if (settle.Cents < 0) settle.Cents = -settle.Cents;
  settle.MerchantID = tran.MERCHANTID;
  settle.ItemNo = tran.RESULT_ITEMNO;
  settle.BatchNo = tran.RESULT_BATCHNO;
  settle.ApprovalCode = Trim(tran.RESULT_APPROVALCODE);
  return true;
}

// An approved void or plain force our terminal's owner made for a row of
// unknown outcome picked in the picker settles that row (the one claimed for
// it, when it was). The answer is the host's whatever comes of it: a row that
// cannot be marked is left to the reports' own pairing. True when settled.
bool SettleThePickedRow(const TQVTran& tran, bool isVoid, const std::string& claimed = {}) {
  if (tran.PICKEDROW.empty() || !tran.RESULT_SUCCESS) return false;
  try {
    TPickedRowSettle settle;
    if (!PickedSettleOf(tran, isVoid, settle)) return false;
    settle.QVID = claimed;
    TQVDatabase database;
    if (!SettlePickedRow(database, settle).empty()) return true;
    TransactLog(false, 0, "SettlePickedRow- no open row of unknown outcome of " + tran.PICKEDROW +
                              " fits; the reports pair it with the nearest one");
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: SettlePickedRow- ") + e.what());
  }
  return false;
}

// What a void, an adjustment or a return by reference carries that names
// its original: the item ("item/batch" where the batch is named too).
TOriginalAsk ItemAsk(const TQVTran& tran) {
  TOriginalAsk ask;
  ask[TOriginalKey::Item] = Trim(tran.ITEMNO);
  if (!ask[TOriginalKey::Item].empty() && !Trim(tran.BATCHNO).empty()) {
    ask[TOriginalKey::Item] += "/" + Trim(tran.BATCHNO);
  }
  ask[TOriginalKey::ApprovalCode] = tran.ORIGINALAPPROVAL;
  ask[TOriginalKey::Receipt] = tran.RECEIPT;
  ask[TOriginalKey::Amount] = tran.AMOUNT;
  return ask;
}

// The words of a return refused because, with a return of its sale whose
// outcome is not known yet, the refunds could exceed the sale.
std::string UnknownReturnWords(int64_t held, int64_t refunded, int64_t unknown) {
  return "Return - one return's outcome is not known yet, and with it the refunds of the sale would exceed it: it holds " +
         CentsToAmountText(held) + ", " + CentsToAmountText(refunded) + " returned, " + CentsToAmountText(unknown) +
         " of unknown outcome.  Nothing was sent.";
}

// The words of a follow-up refused because what it names is of another kind.
const char* OtherKindWords(TFollowUp kind) {
  switch (kind) {
    case TFollowUp::ReturnVoid:
      return kNamesNoReturn;
    case TFollowUp::ReturnByReference:
      return kReturnNamesNoSale;
    default:
      return kNamesAReturn;
  }
}

}  // namespace

// The item a void, an adjustment or a return by reference goes for: the
// one transaction the request names, as it stands now (an item the point of
// sale names from beyond the stored days, that the open batch holds for no
// other card, goes as named). False, with the record declined and nothing
// sent, when none is found, several fit, it was voided already, its batch
// is closed, it is of another kind, or the item named is another's.
bool TakeOriginalItem(TQVTran& tran, TFollowUp kind, TOriginalItem& found) {
  TOriginalAsk ask = ItemAsk(tran);
  // A return refunds its own amount under its own receipt.
  if (kind == TFollowUp::ReturnByReference) ask[TOriginalKey::Receipt].clear();
  switch (FindOriginalItem(kind, tran.ACCOUNT, ask, tran.MERCHANTID, tran.BANKID, found)) {
    case TItemOutcome::Found:
      if (kind != TFollowUp::ReturnByReference) tran.ITEMNO = found.ItemNo;
      return true;
    case TItemOutcome::NotFound:
      if (!tran.ITEMNO.empty()) return true;
      DeclineNoItem(tran);
      return false;
    case TItemOutcome::Ambiguous:
      DeclineWithTrace(tran, kOriginalAmbiguous);
      return false;
    case TItemOutcome::Taken:
      DeclineWithTrace(tran, kind == TFollowUp::ReturnByReference ? kReturnOfVoided : kOriginalAlreadyVoided);
      return false;
    case TItemOutcome::Closed:
      DeclineWithTrace(tran, kBatchClosed);
      return false;
    case TItemOutcome::OtherKind:
      DeclineWithTrace(tran, OtherKindWords(kind));
      return false;
    case TItemOutcome::HeldForAnother:
      DeclineWithTrace(tran, kItemOfAnother);
      return false;
  }
  return false;
}

bool ReturnByReferenceGoes(TQVTran& tran, std::string& sale) {
  sale.clear();
  if (Trim(tran.ITEMNO).empty()) return true;
  TOriginalItem found;
  if (!TakeOriginalItem(tran, TFollowUp::ReturnByReference, found)) return false;
  if (found.Cents.empty()) return true;
  int64_t asked = StrToPennies(tran.AMOUNT);
  if (asked < 0) asked = -asked;
  const int64_t held = StrToPennies(CentsAsDollars(found.Cents));
  if (asked + found.RefundedCents + found.UnknownRefundCents <= held) {
    sale = RefundedSaleKey(found.ItemNo, found.BatchNo);
    return true;
  }
  if (asked + found.RefundedCents <= held) {
    DeclineWithTrace(tran, UnknownReturnWords(held, found.RefundedCents, found.UnknownRefundCents));
  } else if (found.RefundedCents == 0) {
    DeclineWithTrace(tran, kReturnOverSale);
  } else {
    DeclineWithTrace(tran, "Return - the refunds of the sale would exceed it: it holds " + CentsToAmountText(held) +
                               ", " + CentsToAmountText(found.RefundedCents) + " returned already.  Nothing was sent.");
  }
  return false;
}

namespace {

// A void the server sends itself for a completion it knows by its item.
TQVTran OwnVoid(const TQVTran& tran, const std::string& amount, const std::string& item) {
  TQVTran own = tran;
  own.PICKEDROW.clear();  // a void of the store's own completion settles nothing
  own.TRANSACTIONTYPE = ttVoidSale;
  own.AMOUNT = amount;
  own.ITEMNO = item;
  own.ORIGINALAPPROVAL.clear();  // the completion's approval is the host's own, not the pre-authorisation's
  return own;
}

// The picked row of the owner's void, looked at again and claimed as the void
// goes (a reversal of it never goes beside the void), and given back unless
// the void settled it.
class TPickedVoidHold {
 public:
  TPickedVoidHold() = default;
  TPickedVoidHold(const TPickedVoidHold&) = delete;
  TPickedVoidHold& operator=(const TPickedVoidHold&) = delete;
  ~TPickedVoidHold() {
    try {
      if (claim_.QVID.empty()) return;
      TQVDatabase database;
      ReleasePickedRow(database, claim_);
    } catch (const std::exception& e) {
      // The claim lapses with this program.
      TransactLog(true, 0, std::string("ERROR: SettlePickedRow- ") + e.what());
    }
  }

  // False when the row picked was reversed or settled since it was listed,
  // or its reversal is at the processor now: the void is declined unsent,
  // saying why. A void of no picked row, or of a name no row fits, goes.
  bool Take(TQVTran& tran) {
    if (tran.PICKEDROW.empty()) return true;
    TPickedRowSettle settle;
    if (!PickedSettleOf(tran, true, settle)) return true;
    TQVDatabase database;
    std::string why;
    if (ClaimPickedRow(database, settle, claim_, why) != TPickedRowCheck::Closed) return true;
    const std::string said = "Void not sent: the transaction picked (" + tran.PICKEDROW + ") " + why + ".";
    tran.RESULT_SUCCESS = false;
    tran.RESULT_APPROVALCODE = "0QV";
    tran.RESULT_DESCRIPTION = said;
    TransactLog(false, 0, "Result : " + said);
    return false;
  }
  const std::string& Claimed() const { return claim_.QVID; }
  // The void settled the row: the claim gave way to the settle note.
  void Settled() { claim_ = {}; }

 private:
  TPickedRowClaim claim_;
};

// The earlier capture of an authorisation (a completion or a force of the
// open batch) voided before a new one goes. False, the record answered and
// nothing more sent, when the void was refused (the earlier one stands) or
// its outcome is unknown (it is not said to stand).
bool VoidEarlierCapture(TTWLRetailTransactions& link, TQVTran& tran, const IRetailRef& retail,
                        const std::string& item, const std::string& amount, const std::string& operation) {
  TQVTran earlier = OwnVoid(tran, amount, item);
  link.VoidTransaction(earlier, retail);
  if (earlier.RESULT_SUCCESS) return true;
  const TOutcome voided = OutcomeOf(false, earlier.RESULT_APPROVALCODE, earlier.RESULT_DESCRIPTION);
  if (voided == TOutcome::Declined || voided == TOutcome::NotSent) {
    DeclineWithTrace(tran, kAlreadyForced);
    return false;
  }
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE = earlier.RESULT_APPROVALCODE;
  tran.RESULT_DESCRIPTION = earlier.RESULT_DESCRIPTION;
  TellReplacedCapture(tran, TReplacedCapture::VoidUnknown, amount, operation);
  return false;
}

// The new capture not made once the earlier one was voided: the earlier one
// is made again by `makeAgain` on a record of its own (the clerk's answer
// stays the new capture's), unless the new one's outcome is unknown, when
// making it again could capture twice. The record's words say what stands.
void RestoreEarlierCapture(TQVTran& tran, const std::string& replaced, const std::string& operation,
                           const std::function<bool(TQVTran&)>& makeAgain) {
  const TOutcome outcome = OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION);
  if (outcome != TOutcome::Declined && outcome != TOutcome::NotSent) {
    TellReplacedCapture(tran, TReplacedCapture::NewUnknown, replaced, operation);
    return;
  }
  TransactLog(false, 0, operation + "- the new capture was not made: the earlier one (" + replaced +
                            ") is made again");
  TQVTran restore = tran;
  restore.PICKEDROW.clear();
  restore.AMOUNT = replaced;
  const bool restored = makeAgain(restore);
  TellReplacedCapture(
      tran, RestoreOutcome(restored, OutcomeOf(false, restore.RESULT_APPROVALCODE, restore.RESULT_DESCRIPTION)),
      replaced, operation);
  if (!restored) {
    TransactLog(true, 0, operation + "- the earlier capture was not made again: " + restore.RESULT_DESCRIPTION);
  }
}

// A voice authorisation is captured once: a force naming its code again
// replaces the earlier force of the open batch, voided first (for what it
// holds), and one forced in a settled batch refuses it. False, the record
// declined and nothing more sent, when the force must not go; `replaced`
// then, or once the earlier force was voided, holds what it held.
bool ReplaceEarlierForce(TTWLRetailTransactions& link, TQVTran& tran, const IRetailRef& retail,
                         std::string& replaced) {
  const std::string voice = Trim(tran.ORIGINALAPPROVAL);
  if (voice.empty()) return true;
  if (CompletedInClosedBatch(tran.ACCOUNT, voice, tran.MERCHANTID, tran.BANKID)) {
    DeclineWithTrace(tran, kForcedInClosedBatch);
    return false;
  }
  std::string item;
  std::string amount;
  if (!FindCompletionInBatch(tran.ACCOUNT, voice, tran.MERCHANTID, tran.BANKID, item, amount)) return true;
  if (!VoidEarlierCapture(link, tran, retail, item, amount, "ForceTransaction")) return false;
  replaced = amount;
  return true;
}

std::string PaddedLeft(std::string text, size_t width, char fill) {
  if (text.size() < width) text.insert(0, width - text.size(), fill);
  return text;
}

}  // namespace

void TTWLRetailTransactions::VoidTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("VoidTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    TOriginalItem found;
    const bool ofReturn = tran.TRANSACTIONTYPE == ttVoidReturn;
    if (!TakeOriginalItem(tran, ofReturn ? TFollowUp::ReturnVoid : TFollowUp::Void, found)) return;
    // The host takes back what the sale holds now (adjusted, or brought down).
    if (!ofReturn && !found.Cents.empty()) tran.AMOUNT = CentsAsDollars(found.Cents);
    TPickedVoidHold picked;
    if (!picked.Take(tran)) return;
    const bool answered = Call(tran, retail, "CCVoidReq", "CCVoidReq return code: ", [&] {
      return RetailOf(retail).CCVoidReq(tran.ACCOUNT, tran.EXPIRATION, Cents(tran.AMOUNT), StrToLong(tran.ITEMNO), "",
                                        "", ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE,
                                        found.PosEntryMode, tran.CLERK, tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    if (!answered) return;
    GetTranResultCode(tran);
    if (SettleThePickedRow(tran, true, picked.Claimed())) picked.Settled();
  });
}

bool TTWLRetailTransactions::PreAuthCompletionTransaction(TQVTran& tran, bool isOverride, IRetailRef retail,
                                                          const TPreAuthorization* known) {
  Guarded("PreAuthCompletionTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    const bool keyed = tran.KEYED;
    bool present = CardPresent(tran);
    std::string receipt = HostReceipt(tran.RECEIPT);
    const bool found = known != nullptr;
    const TPreAuthorization pre = found ? *known : TPreAuthorization{};

    // An earlier completion of the same pre-authorisation in the batch is
    // cancelled before this one is sent; the completion row keeps the
    // approval code it completed, whatever code the host gave it.
    std::string earlierItem;
    std::string earlierAmount;
    const std::string completes = found ? pre.APPROVALCODE : tran.ORIGINALAPPROVAL;
    if (CompletedInClosedBatch(tran.ACCOUNT, completes, tran.MERCHANTID, tran.BANKID)) {
      DeclineWithTrace(tran, kCompletedInClosedBatch);
      return;
    }
    // An amount that cannot go stops the completion here, before the earlier one is voided.
    const ComLong asked = Cents(tran.AMOUNT);
    const bool replaces =
        FindCompletionInBatch(tran.ACCOUNT, completes, tran.MERCHANTID, tran.BANKID, earlierItem, earlierAmount);
    if (replaces &&
        !VoidEarlierCapture(*this, tran, retail, earlierItem, earlierAmount, "PreAuthCompletionTransaction")) {
      return;
    }
    // Whatever ends the completion from here, the earlier one voided does not
    // leave the pre-authorisation uncaptured unsaid.
    const auto restoreIfNotMade = [&] {
      if (!replaces || tran.RESULT_SUCCESS) return;
      RestoreEarlierCapture(tran, earlierAmount, "PreAuthCompletionTransaction", [&](TQVTran& restore) {
        return PreAuthCompletionTransaction(restore, isOverride, retail, known);
      });
    };

    const bool visa = found && CardTypeName(tran.ACCOUNT) == "VISA";
    ComLong amount = asked;
    const ComLong authorised = found ? StrToLong(pre.AMT) : 0;
    if (found) {
      if (!pre.RECEIPTNO.empty()) receipt = HostReceipt(pre.RECEIPTNO);
      // A VISA completion is sent for what was authorised and then reduced.
      if (visa && authorised > amount) amount = authorised;
      if (keyed && pre.Swiped) present = true;
    }

    const bool answered = Call(tran, retail, "CCPreAuthCompletion", "CCPreAuthCompletion return code: ", [&] {
      return RetailOf(retail).CCPreAuthCompletion(
          Flag(keyed), Flag(present), Flag(tran.RECURRING), Flag(tran.PURCHASECARD), Flag(isOverride), kComFalse,
          Flag(tran.CONTACTLESS), amount, authorised, tran.ORIGINALAPPROVAL, 0, pre.AVSRESULT, "", "", "", "", "",
          receipt, "", SwipeTrackData(tran.TRACK), tran.ACCOUNT, tran.EXPIRATION, pre.CVVRESULT, "", "",
          ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, pre.POSENTRYMODE,
          pre.ACQUIRERREFDATA, pre.MARKETDATA, "", tran.CLERK, tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran);
    if (!answered || !tran.RESULT_SUCCESS) {
      restoreIfNotMade();
      return;
    }
    // Only an approved completion holds an amount to bring down.
    if (!visa || Cents(tran.AMOUNT) >= amount) return;

    const TLastTranFileRecord completion(false);
    TReversal reversal;
    reversal.type = 0;
    reversal.cardPresent = present;
    reversal.account = completion.ACCOUNT;
    reversal.expiry = PaddedLeft(completion.EXPYYMM, 4, '0');
    reversal.authCode = completion.APPROVALCODE;
    reversal.authCharIndicator = completion.AUTHCHAR;
    reversal.transId = completion.AUTHTRANSID;
    reversal.clerk = completion.CLERK;
    reversal.authAmount = pre.AMT;
    reversal.newAmount = std::to_string(Cents(tran.AMOUNT));
    reversal.acquirerRefData = pre.ACQUIRERREFDATA;
    if (PartialReversalTransaction(tran, retail, reversal)) {
      tran.RESULT_APPROVALCODE = tran.ORIGINALAPPROVAL;
      return;
    }
    // The full-amount completion is voided and the amount forced instead; when
    // the void fails the record keeps the reversal's decline.
    TQVTran full = OwnVoid(tran, CentsAsDollars(pre.AMT), Trim(completion.ITEMNO));
    VoidTransaction(full, retail);
    if (full.RESULT_SUCCESS) {
      InternalForceTransaction(tran, keyed, retail, present, authorised, pre.AVSRESULT, pre.CVVRESULT, receipt,
                               pre.POSENTRYMODE, pre.ACQUIRERREFDATA, pre.MARKETDATA, "");
    }
  });
  return tran.RESULT_SUCCESS;
}

bool TTWLRetailTransactions::InternalForceTransaction(TQVTran& tran, bool keyed, IRetailRef retail, bool cardPresent,
                                                      ComLong authAmount, const std::string& avsResult,
                                                      const std::string& cvvResult, const std::string& receipt,
                                                      const std::string& posEntryMode,
                                                      const std::string& acquirerRefData,
                                                      const std::string& marketData,
                                                      const std::string& merchantType) {
  Guarded("InternalForceTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    const bool answered = Call(tran, retail, "CCForceReq", "CCForceReq return code: ", [&] {
      return RetailOf(retail).CCForceReq(
          Flag(keyed), Flag(cardPresent), Flag(tran.RECURRING), Flag(tran.PURCHASECARD), kComFalse, kComFalse,
          Flag(tran.CONTACTLESS), Cents(tran.AMOUNT), authAmount, tran.ORIGINALAPPROVAL, 0, avsResult, "", "", "",
          "", "", receipt, "", SwipeTrackData(tran.TRACK), tran.ACCOUNT, tran.EXPIRATION, cvvResult, "", "",
          ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, posEntryMode, acquirerRefData,
          marketData, merchantType, tran.CLERK, tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran);
  });
  return tran.RESULT_SUCCESS;
}

void TTWLRetailTransactions::ForceTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) {
  Guarded("ForceTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // A force that names no approval code looks its pre-authorisation up by
    // the receipt as sent and the amount; one that names it, by the code.
    const bool lookUp = tran.LOCATEPREAUTH && tran.ORIGINALAPPROVAL.empty();
    TOriginalAsk ask;
    ask[TOriginalKey::ApprovalCode] = tran.ORIGINALAPPROVAL;
    ask[TOriginalKey::Receipt] = tran.RECEIPT;
    ask[TOriginalKey::Amount] = tran.AMOUNT;
    TPreAuthorization pre;
    switch (FindPreAuthorization(lookUp ? TFollowUp::ForceLookup : TFollowUp::Completion, tran.ACCOUNT, ask,
                                 tran.MERCHANTID, tran.BANKID, pre)) {
      case TOriginalOutcome::Found:
      case TOriginalOutcome::Taken:
        if (!pre.APPROVALCODE.empty()) {
          tran.ORIGINALAPPROVAL = pre.APPROVALCODE;
          PreAuthCompletionTransaction(tran, isOverride, retail, &pre);
          return;
        }
        break;
      case TOriginalOutcome::Ambiguous:
        DeclineWithTrace(tran, kOriginalAmbiguous);
        return;
      case TOriginalOutcome::NotFound:
        break;
    }
    if (lookUp) {
      DeclineWithTrace(tran, kNoPreAuthApproval);
      return;
    }
    // An amount that cannot go stops the force here, before an earlier force is voided.
    (void)Cents(tran.AMOUNT);
    std::string replaced;
    if (!ReplaceEarlierForce(*this, tran, retail, replaced)) return;
    const auto force = [&](TQVTran& record) {
      return InternalForceTransaction(record, record.KEYED, retail, CardPresent(record), 0, "", "",
                                      HostReceipt(record.RECEIPT), "", "", "", "");
    };
    if (force(tran)) {
      SettleThePickedRow(tran, false);
      return;
    }
    // The earlier force voided and this one not made: the voice
    // authorisation would be left with no capture.
    if (!replaced.empty()) RestoreEarlierCapture(tran, replaced, "ForceTransaction", force);
  });
}

void TTWLRetailTransactions::AdjustmentTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("AdjustmentTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    TOriginalItem found;
    if (!TakeOriginalItem(tran, TFollowUp::Adjustment, found)) return;
    const ComLong newAmount = Cents(tran.AMOUNT2);
    const bool answered = Call(tran, retail, "CCAdjustmentReq", "CCAdjustmentReq return code: ", [&] {
      return RetailOf(retail).CCAdjustmentReq(Flag(tran.PURCHASECARD), tran.ACCOUNT, tran.EXPIRATION, newAmount,
                                              StrToLong(tran.ITEMNO), newAmount, "", "", ClerkId(tran.CLERK),
                                              tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, tran.CLERK, tran.RECEIPT,
                                              tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran);
  });
}

}  // namespace quorlen
