// The gift link's operations and their call frame.
#include "server/processors/gift/fz_transaction.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/settings/monitor_setup.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/system/transact_log.h"
#include "common/system/windows_integration.h"
#include "platform/ascii_text.h"
#include "platform/local_server/server_connection.h"
#include "server/core/tran_utilities.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/link_restart.h"
#include "server/processors/base/lost_link_calls.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/gift/gift_batch_totals.h"
#include "server/processors/gift/gift_voided_items.h"

namespace quorlen {

namespace {

using TOp = TFZStoreValueTransactions::TOperation;
using TArgs = TFZStoreValueTransactions::TGiftArgs;

// The calls that may move value name the row FennickCom journals them as.
constexpr TOp kIssue{"Gift Card Issue", "GiftIssueTransaction", "SVIssuanceReq", nullptr, "SV ISSUANCE"};
constexpr TOp kActivate{"Gift Card Activate", "GiftActivateTransaction", "SVActivationReq", nullptr, "SV ACTIVATION"};
constexpr TOp kPurchase{"Gift Card Purchase", "GiftPurchaseTransaction", "SVRedemptionReq", nullptr, "SV REDEMPTION"};
constexpr TOp kAdjust{"Gift Card Adjustment", "GiftAdjustTransaction", "SVAdjustmentReq", nullptr, "SV ADJUSTMENT"};
constexpr TOp kVoid{"Gift Card Void", "GiftQVVoidTransaction", "SVTranVoid", nullptr, "SV TRANSACTION VOID"};
constexpr TOp kReturn{"Gift Card Return", "GiftReturnTransaction", "SVMercRetIssuanceReq", nullptr,
                      "SV RETURN ISSUANCE"};
constexpr TOp kBalance{"Gift Card Balance Inquiry", "GiftBalanceTransaction", "SVBalInquiryReq", nullptr, nullptr,
                       "SV BALANCE INQUIRY"};
constexpr TOp kReplace{"Gift Card Replace Account", "GiftReplaceTransaction", "SVAccountReplaceReq", nullptr,
                       "SV ACCOUNT REPLACEMENT"};
constexpr TOp kCombine{"Gift Card Combine Accounts", "GiftCombineTransaction", "SVAccountCombinationReq", nullptr,
                       "SV ACCOUNT COMBINATION"};
constexpr TOp kMultiIssue{"Gift Card Multiple Issue With Value", "GiftMultiIssueWithValueTransaction",
                          "SVMultIssuanceValueReq", "Gift Card Multiple With Value Result :  ",
                          "SV MULTI ISSUANCE VALUE"};
constexpr TOp kBatchClose{"Gift Card Batch Closeout", "GiftBatchCloseoutTransaction", "SVBatchCloseOutReq", nullptr,
                          nullptr, "SV BATCH CLOSEOUT"};
constexpr TOp kQVVoid{"QV Gift Card Void", "GiftQVVoidTransaction", "SVTranVoid", nullptr, "SV TRANSACTION VOID"};

constexpr const char* kVoidNotFound =
    "Gift Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.";
constexpr const char* kVoidNotFoundCode = "0QV";
constexpr const char* kKeyed = "M";
constexpr const char* kCloseOutRegister = "QUORLEN";

// A void refused before anything is sent, and why.
void RefuseVoid(TQVTran& tran, const char* why) {
  TransactLog(false, 0, why);
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE = kVoidNotFoundCode;
  tran.RESULT_DESCRIPTION = why;
  TransactLog(false, 0, std::string("Result : ") + tran.RESULT_DESCRIPTION);
}

// The record's own values of a call (the batch counters and the recon pair
// are added by the frame).
TArgs RecordArgs(const TQVTran& tran) {
  TArgs a;
  a.Register = LastEightChars(tran.REGISTER);
  a.SalesPerson = LastTenChars(tran.CLERK);
  a.EntryType = TFZStoreValueTransactions::StrInputTypeLong(kKeyed);
  a.Account = tran.ACCOUNT;
  a.RegData = FirstSixteenChars(tran.RECEIPT);
  a.Cents = std::to_string(StrToPennies(tran.AMOUNT));
  a.User1 = tran.CLERK;
  a.User2 = tran.RECEIPT;
  a.User3 = tran.REGISTER;
  return a;
}

// The row FennickCom's journal entry holds of a call that may move value, as
// the server knows the call (and the server's own entry of one that moves none).
TQVTransactionValues LostGiftCallRow(const TOp& op, const TArgs& a) {
  TQVTransactionValues row;
  row.QVPROCESSOR = "3";
  row.TRANTYPE = TQVDatabase::TranTypeCode(op.MoneyRow != nullptr ? op.MoneyRow : op.ServerJournalRow);
  row.ACCOUNT = a.Account;
  row.ACCOUNTX = MaskAccount(a.Account);
  row.ACCOUNTENTRY = a.EntryType == 1 ? "S" : "K";
  row.AMT = a.Cents;
  row.REGISTER = a.Register;
  row.CLERK = a.SalesPerson;
  row.CLERK_RAW = a.User1;
  row.RECEIPTNO_RAW = a.User2;
  row.REGISTER_RAW = a.User3;
  return row;
}

const std::string kNone;

// The issuance shape (issue and merchant return): ten values, 17 empty
// customer fields, the three user texts.
template <auto Method>
HRESULT Issuance(IStoreValue& sv, const TArgs& a, std::string& out) {
  const std::string& e = kNone;
  return (sv.*Method)(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt, a.SalesPerson, a.EntryType,
                      a.Account, a.RegData, a.Cents, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, a.User1,
                      a.User2, a.User3, out);
}

// The short shape (redemption, balance inquiry) with its amount.
template <auto Method>
HRESULT Short(IStoreValue& sv, const TArgs& a, const std::string& amount, std::string& out) {
  return (sv.*Method)(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt, a.SalesPerson, a.EntryType,
                      a.Account, a.RegData, amount, a.User1, a.User2, a.User3, out);
}

// The account shape (replacement, combination): the second account.
template <auto Method>
TFZStoreValueTransactions::TMethod Accounts(const std::string& second) {
  return [second](IStoreValue& sv, const TArgs& a, std::string& out) {
    return (sv.*Method)(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt, a.SalesPerson,
                        a.EntryType, a.Account, a.RegData, "0", kKeyed, second, a.User1, a.User2, a.User3, out);
  };
}

TFZStoreValueTransactions::TMethod TranVoid(const std::string& batchNo, const std::string& batchRefNo,
                                            const std::string& transId) {
  return [=](IStoreValue& sv, const TArgs& a, std::string& out) {
    return sv.SVTranVoid(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt, a.SalesPerson,
                         a.EntryType, a.Account, a.RegData, batchNo, batchRefNo, transId, a.User1, a.User2,
                         a.User3, out);
  };
}

}  // namespace

ComLong TFZStoreValueTransactions::StrInputTypeLong(const std::string& inputType) {
  const std::string upper = UpperCase(inputType);
  if (upper == "S") return 1;
  if (upper == "M" || upper.empty()) return 2;
  return 0;
}

// ---- The call frame ---------------------------------------------------------

void TFZStoreValueTransactions::Guarded(const TOperation& op, TQVTran& tran, const std::function<void()>& body) {
  RunGuarded(op.TraceName, tran, body);
}

bool TFZStoreValueTransactions::Call(TQVTran& tran, const TOperation& op, const IStoreValueRef& storeValue,
                                     const TMethod& method, const std::function<void(TGiftArgs&)>& adjust) {
  if (!storeValue) throw EQuorlenError("The FennickCom StoreValue object is not available");
  std::string response;  // the call's output, never read
  TGiftArgs args = RecordArgs(tran);
  GetGiftReconValues(args.ReconTransID, args.ReconAmt);
  if (adjust) adjust(args);
  const std::string label = op.Label;
  TransactLog(false, 0, label + "- Contacting Processor...");
  args.BatchNo = GetGiftBatchNo();
  args.BatchRefNo = GetGiftBatchRefNo();

  // An inquiry or a close-out a point of sale waits on is journalled here
  // too, under the identity FennickCom's own entry and row carry
  // (ShareHandedIdentity): a stop during the call leaves one row, the host's
  // or one of unknown outcome, that answers it at the next start, and it is
  // never sent again after a stop.
  std::optional<TCallInFlight> inFlight;
  if (op.ServerJournalRow != nullptr && !CurrentRequestLine().empty()) ShareHandedIdentity(TLinkServer::FennickCom);
  if (op.ServerJournalRow != nullptr && !CurrentRequestLine().empty() &&
      !JournalCall(ServerCallJournal(), inFlight, LostGiftCallRow(op, args), op.Method, tran)) {
    DecrementGiftBatchRefNo();  // nothing was sent under it
    return false;
  }
  FMethod = op.Method;
  FBefore = MarkBeforeCall(TLinkServer::FennickCom);
  // The identity handed to FennickCom goes with its first journalled call.
  const std::string identity = op.MoneyRow != nullptr ? TakeHandedIdentity(TLinkServer::FennickCom) : std::string();
  IStoreValueRef target = storeValue;
  HRESULT result = S_OK;
  bool delivered = false;
  {
    TLinkServerCallMark reach;
    result = method(*target, args, response);
    reach.Returned(result);
    delivered = LastRequestDelivered();
    // A FennickCom that had ended before the call reached it never had the
    // request: the one started again gets it, once, under the same reference number.
    if (NeverReachedLink(result, delivered) && RestartForUnsentCall(target, op.Method)) {
      reach.Again();
      FBefore = MarkBeforeCall(TLinkServer::FennickCom);
      response.clear();
      result = method(*target, args, response);
      reach.Returned(result);
      delivered = LastRequestDelivered();
    }
  }
  if (delivered) NoteCallDelivered(TLinkServer::FennickCom);
  // FennickCom ended in the middle of a call that may move value (one it had
  // received): its journal entry becomes the row of unknown outcome, or the
  // server's copy does, kept before anything that may wait for the database.
  // One FennickCom had taken but ended before its first byte went, or
  // before it journalled the call at all: not sent.
  const bool neverSent = result == local_server_error::Disconnected && delivered &&
                         (LinkCallNeverSent(TLinkServer::FennickCom, identity) ||
                          (op.MoneyRow != nullptr && LinkEndedBeforeItsJournal(TLinkServer::FennickCom, FBefore)));
  if (result == local_server_error::Disconnected && op.MoneyRow != nullptr && delivered && !neverSent) {
    NoteLostLinkCall(TLinkServer::FennickCom, identity, LostGiftCallRow(op, args), op.Method);
  }
  if (delivered && !neverSent && LinkEndedAfterItsRow(TLinkServer::FennickCom, FBefore, FMethod, result)) {
    result = S_OK;
  }
  const std::string errorText = Failed(result) ? OleErrorText() : "";
  const std::string code = FormatKdrReturnCode(result, false);
  TransactLog(false, 1, label + " return code: " + code);
  if (Failed(result)) {
    // The link's text says when the request went out, whatever the code.
    const bool neverReached = NeverReachedLink(result, delivered);
    if (neverReached || neverSent || (NothingSent(result) && !SaysOutcomeUnknown(errorText))) {
      DecrementGiftBatchRefNo();
    } else {
      TransactLog(true, 0, label + "- the host's outcome is unknown (" + code + "); reference number " +
                               args.BatchRefNo + " of batch " + args.BatchNo + " stays used");
    }
    tran.RESULT_SUCCESS = false;
    tran.RESULT_APPROVALCODE = code;
    // Not sent, or of unknown outcome (FennickCom ended in the middle of the
    // call), as every link says it. FennickCom notes every stored-value
    // request that went out, so its plain time-out came before.
    tran.RESULT_DESCRIPTION = neverReached ? LinkEndedBeforeCallDescription()
                              : neverSent  ? LinkEndedBeforeSendingDescription()
                                           : FailedCallDescription(code, errorText, true);
  } else {
    GetGiftTranResultCode(tran);
  }
  const std::string resultLabel = op.ResultLabel != nullptr ? op.ResultLabel : label + " Result :  ";
  TransactLog(false, 0, resultLabel + tran.RESULT_APPROVALCODE + " - " + tran.RESULT_DESCRIPTION);
  return !Failed(result);
}

// ---- The operations ---------------------------------------------------------

void TFZStoreValueTransactions::GiftIssueTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kIssue, tran, [&] { Call(tran, kIssue, storeValue, Issuance<&IStoreValue::SVIssuanceReq>); });
}

void TFZStoreValueTransactions::GiftReturnTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kReturn, tran, [&] { Call(tran, kReturn, storeValue, Issuance<&IStoreValue::SVMercRetIssuanceReq>); });
}

void TFZStoreValueTransactions::GiftActivateTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kActivate, tran, [&] {
    Call(tran, kActivate, storeValue, [](IStoreValue& sv, const TArgs& a, std::string& out) {
      const std::string& e = kNone;
      return sv.SVActivationReq(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt, a.SalesPerson,
                                a.EntryType, a.Account, a.RegData, a.Cents, e, e, e, e, e, e, e, e, e, e, e, e, e,
                                e, e, e, e, e, e, e, a.User1, a.User2, a.User3, out);
    });
  });
}

void TFZStoreValueTransactions::GiftPurchaseTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kPurchase, tran, [&] {
    Call(tran, kPurchase, storeValue, [](IStoreValue& sv, const TArgs& a, std::string& out) {
      return Short<&IStoreValue::SVRedemptionReq>(sv, a, a.Cents, out);
    });
  });
}

void TFZStoreValueTransactions::GiftBalanceTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kBalance, tran, [&] {
    Call(tran, kBalance, storeValue, [](IStoreValue& sv, const TArgs& a, std::string& out) {
      return Short<&IStoreValue::SVBalInquiryReq>(sv, a, "0", out);
    });
  });
}

void TFZStoreValueTransactions::GiftAdjustTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kAdjust, tran, [&] {
    const std::string method = tran.GIFTADJUSTMETHOD;
    Call(tran, kAdjust, storeValue, [&method](IStoreValue& sv, const TArgs& a, std::string& out) {
      return sv.SVAdjustmentReq(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt, a.SalesPerson,
                                a.EntryType, a.Account, a.RegData, "0", a.Cents, method, a.User1, a.User2, a.User3,
                                out);
    });
  });
}

void TFZStoreValueTransactions::GiftReplaceTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kReplace, tran, [&] {
    Call(tran, kReplace, storeValue, Accounts<&IStoreValue::SVAccountReplaceReq>(tran.ACCOUNT_2ND));
  });
}

void TFZStoreValueTransactions::GiftCombineTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kCombine, tran, [&] {
    Call(tran, kCombine, storeValue, Accounts<&IStoreValue::SVAccountCombinationReq>(tran.ACCOUNT_2ND));
  });
}

void TFZStoreValueTransactions::GiftMultiIssueWithValueTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kMultiIssue, tran, [&] {
    const TQVTran& t = tran;
    Call(tran, kMultiIssue, storeValue, [&t](IStoreValue& sv, const TArgs& a, std::string& out) {
      const std::string& e = kNone;
      return sv.SVMultIssuanceValueReq(a.Register, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt,
                                       a.SalesPerson, a.EntryType, a.Account, a.RegData, e, e, e, e, e, e, e, e, e,
                                       e, e, e, e, e, e, e, e, e, t.GIFTMULTIRANGE, t.GIFTGROUPCOUNT,
                                       t.GIFTACCOUNTCOUNT, t.GIFTMULTIVALUE, t.ACCOUNT, kKeyed, a.User1, a.User2,
                                       a.User3, out);
    });
  });
}

void TFZStoreValueTransactions::GiftQVVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kQVVoid, tran, [&] {
    if (GiftTransactionVoided(tran.ITEMNO)) {
      RefuseVoid(tran, kOriginalAlreadyVoided);
      return;
    }
    Call(tran, kQVVoid, storeValue, TranVoid(tran.BATCHNO, tran.BATCHREFNO, tran.ITEMNO));
  });
}

void TFZStoreValueTransactions::GiftVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kVoid, tran, [&] {
    std::string batchNo;
    std::string itemNo;
    std::string transId;
    const TOriginalOutcome found =
        FindGiftItemForVoid(tran.ACCOUNT, tran.AMOUNT, tran.ORIGINALRECEIPT, batchNo, itemNo, transId);
    if (found != TOriginalOutcome::Found) {
      RefuseVoid(tran, found == TOriginalOutcome::Ambiguous ? kOriginalAmbiguous
                       : found == TOriginalOutcome::Taken   ? kOriginalAlreadyVoided
                                                            : kVoidNotFound);
      return;
    }
    Call(tran, kVoid, storeValue, TranVoid(batchNo, itemNo, transId));
  });
}

void TFZStoreValueTransactions::GiftBatchCloseoutTransaction(TQVTran& tran, IStoreValueRef storeValue) {
  Guarded(kBatchClose, tran, [&] {
    const TMonitorSetup setup;  // the batch number being closed
    TGiftBatchTotals totals;
    const bool answered = Call(
        tran, kBatchClose, storeValue,
        [&totals](IStoreValue& sv, const TArgs& a, std::string& out) {
          return sv.SVBatchCloseOutReq(kCloseOutRegister, a.BatchNo, a.BatchRefNo, a.ReconTransID, a.ReconAmt,
                                       a.SalesPerson, std::to_string(totals.Approved),
                                       std::to_string(totals.Declined), std::to_string(totals.CodeCount),
                                       totals.Codes, totals.Counts, totals.Amounts, a.User1, a.User2, a.User3, out);
        },
        [&totals](TArgs&) { totals = GiftBatchTotalsByCode(); });
    // Only the host's plain approval ("0045") closes the batch.
    if (answered && tran.RESULT_DESCRIPTION == "Approved") StartGiftBatch(setup.GiftBatchNo + 1);
  });
}

}  // namespace quorlen
