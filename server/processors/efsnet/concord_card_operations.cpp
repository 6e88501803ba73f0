// The EFSNet card operations of a store: one routine runs every operation
// from its description (method, result kind, inputs, what follows the call),
// and the time-out reversal that follows a call whose outcome is unknown.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/base/requests_first.h"
#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

constexpr const char* kCurrency = "USD";
constexpr const char* kNoCashback = "0.00";
constexpr const char* kTerminalId = "0";
constexpr const char* kTimeOutReversal = "TimeOutReversal";

// The audit entry of a call whose record could not be stored.
void AuditLostRecord(const TConcordCallRecord& record, const std::string& message) {
  TSysEventLog* audit = SysEventLog();
  if (audit == nullptr) return;
  const std::string text = "EFSNet call not stored: " + message + " (" + MaskAccount(record.AccountNumber) + " - " +
                           record.TransactionAmount + " - result " + record.ResultCode + " - transaction " +
                           record.TransactionID + ")";
  audit->ReportEvent(9, {audit->DefaultUser(), TSysEventLog::LoggedOnUserName(), record.MethodName, text,
                         "EFSNet store " + record.StoreID},
                     TEventType::Error);
}

// A call whose answer never came or could not be taken: the service may have
// acted on it. Its row says so, and the audit and the trace name it.
// `reversalNote`: the reversal the row is due, when it has one. `reported`:
// the audit and the trace named it already.
void MarkUnknownOutcome(TConcordCallRecord& record, const std::string& reason, const std::string& reversalNote,
                        bool reported = false) {
  record.ResultCode = kOutcomeUnknownCode;
  record.ResultMessage = UnknownOutcomeRow({}, reason, reversalNote).DESCRIPTION;
  if (reported) return;
  TQVTransactionValues shown;
  shown.ACCOUNT = record.AccountNumber;
  shown.AMT = record.TransactionAmount;
  shown.TRANTYPE = record.MethodName;
  TransactLog(true, 0, ReportUnknownOutcome(record.MethodName, shown,
                                            reversalNote.empty() ? reason : reason + "; " + reversalNote,
                                            EventSourceServer));
}

// Traced where a call is answered without anything sent to the service.
void TraceNotSent(const std::string& method, const TQVTran& tran) {
  TransactLog(true, 0, "ERROR: " + method + "- " + tran.RESULT_DESCRIPTION + "; not sent");
}

// Nothing of the call reached the service: the point of sale is told it was
// not sent, and why, so that it is told from a decline and from a call of
// unknown outcome; it may be sent again as it is.
void AnswerNotSent(const std::string& method, TQVTran& tran) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = WithNotSent(tran.RESULT_DESCRIPTION);
  TraceNotSent(method, tran);
}

}  // namespace

namespace {

TSoapTexts BuildInputs(const TConcordStore& store, const std::vector<TIn>& layout,
                       const TConcordStore::TCallValues& v) {
  TSoapTexts inputs;
  for (const TIn source : layout) {
    switch (source) {
      case TIn::Empty: inputs.emplace_back(); break;
      case TIn::Reference: inputs.push_back(v.reference); break;
      case TIn::Cashier: inputs.push_back(store.FmtClerk(v.clerk)); break;
      case TIn::Amount: inputs.push_back(TConcordStore::FmtAmt(v.amount)); break;
      case TIn::SalesTax: inputs.push_back(TConcordStore::FmtAmt(v.salesTax)); break;
      case TIn::Account: inputs.push_back(TConcordStore::StripSpaces(v.account)); break;
      case TIn::ExpMonth: inputs.push_back(store.ExpMonth(v.expiration)); break;
      case TIn::ExpYear: inputs.push_back(store.ExpYear(v.expiration)); break;
      case TIn::CardCode: inputs.push_back(v.cv); break;
      case TIn::Track1: inputs.push_back(v.track1); break;
      case TIn::Track2: inputs.push_back(v.track2); break;
      case TIn::Address: inputs.push_back(v.address); break;
      case TIn::Zip: inputs.push_back(v.zip); break;
      case TIn::VoiceCode: inputs.push_back(v.voiceCode); break;
      case TIn::OrigTransactionID: inputs.push_back(v.origTransactionId); break;
      case TIn::OrigAmount: inputs.push_back(TConcordStore::FmtAmt(v.origAmount)); break;
      case TIn::ClientAddress: inputs.push_back(v.clientAddress); break;
      case TIn::ReversalAmount: inputs.push_back(TConcordStore::FmtAmt(v.amount)); break;
      case TIn::VoidedTransactionID: inputs.push_back(v.voidedTransactionId); break;
      case TIn::CashBack: inputs.push_back(TConcordStore::FmtAmt(v.cashBack)); break;
      case TIn::GiftHead: inputs.push_back(store.GiftFieldHead(v.cv)); break;
      case TIn::GiftTail: inputs.push_back(store.GiftFieldTail(v.cv)); break;
      case TIn::PinBlock: inputs.push_back(v.pinBlock); break;
      case TIn::KeySerial: inputs.push_back(v.keySerial); break;
      case TIn::CheckAccount: inputs.push_back(v.account); break;
      case TIn::RoutingNumber: inputs.push_back(v.routingNumber); break;
      case TIn::CheckNumber: inputs.push_back(v.checkNumber); break;
      case TIn::Period: inputs.push_back(v.period); break;
    }
  }
  return inputs;
}

// The answer's twelve texts, in the record's order. A row always has its
// result code and description: an answer that fills neither output (a
// refusal of the method itself) is kept under its response code and the
// client's text of it.
void PutAnswer(TConcordCallRecord& record, const TConcordResult& r) {
  record.ResultCode = r.ResultCode.empty() && r.ResponseCode != 0 ? std::to_string(r.ResponseCode) : r.ResultCode;
  record.ResultMessage = r.ResultMessage.empty() ? r.ErrorDescription : r.ResultMessage;
  record.ApprovalNumber = r.ApprovalNumber;
  record.AuthorizationNumber = r.AuthorizationNumber;
  record.TransactionDate = r.TransactionDate;
  record.TransactionTime = r.TransactionTime;
  record.ErrorDescription = r.ErrorDescription;
  record.AVSResponseCode = r.AVSResponseCode;
  record.CVVResponseCode = r.CVVResponseCode;
  record.TransactionID = r.TransactionID;
  record.BalanceAmount = r.BalanceAmount;
  record.ProcessedAmount = r.ProcessedAmount;
}

// What the record of every call carries, whatever the operation.
TConcordCallRecord CallRecord(const char* method, const std::string& amount, const std::string& reference,
                              const std::string& clientAddress, const TConcordResult& answer,
                              const std::string& storeId) {
  TConcordCallRecord record;
  record.MethodName = method;
  record.TransactionAmount = amount;
  record.CashbackAmount = kNoCashback;
  record.TerminalID = kTerminalId;
  record.ReferenceNumber = reference;
  record.Currency = kCurrency;
  record.ClientIPAddress = clientAddress;
  PutAnswer(record, answer);
  record.CustomRefNumber = reference;
  record.StoreID = storeId;
  return record;
}

// The journal entry of a call: its row as it would be stored, marked with
// the time-out reversal it is due should the end of the program leave its
// outcome unknown.
TQVTransactionValues JournalRow(const TConcordCallRecord& record, bool reversed) {
  TQVTransactionValues row = TConcordLocalTransactions::CallRow(record);
  if (reversed) row.REVERSALNO = kTimeOutReversalDue;
  return row;
}

// The record of a card call: the arguments as given, the worked-out fields
// and the answer's texts in the store's result.
TConcordCallRecord CardRecord(const TConcordStore& store, const TConcordStore::TOperation& operation,
                              const TConcordStore::TCallValues& v) {
  TConcordCallRecord record = CallRecord(operation.StoredAs != nullptr ? operation.StoredAs : operation.Method,
                                         v.amount, v.reference, v.clientAddress, *store.Result,
                                         store.Concord->GetStoreID());
  record.AccountNumber = operation.AccountFromTrack ? v.trackAccount : v.account;
  record.SalesTaxAmount = v.salesTax;
  record.CashbackAmount = v.cashBack;
  record.ExpirationMonth = operation.AccountFromTrack ? v.trackMonth : store.ExpMonth(v.expiration);
  record.ExpirationYear = operation.AccountFromTrack ? v.trackYear : store.ExpYear(v.expiration);
  record.CashierNumber = store.FmtClerk(v.clerk);
  record.OrigTransactionID = v.origTransactionId;
  record.OrigTransactionAmount = v.origAmount;
  record.CustomRefNumber = v.receipt;
  record.CustomClerk = v.clerk;
  record.CCEntry = TConcordStore::EntryMode(v.track);
  return record;
}

TConcordStore::TCallValues CardValues(const std::string& receipt, const std::string& clerk, const std::string& amount,
                                      const std::string& salesTax, const std::string& account,
                                      const std::string& expiration, const std::string& zip,
                                      const std::string& address, const std::string& cv, const std::string& track) {
  TConcordStore::TCallValues v;
  v.receipt = receipt;
  v.clerk = clerk;
  v.amount = amount;
  v.salesTax = salesTax;
  v.account = account;
  v.expiration = expiration;
  v.zip = zip;
  v.address = address;
  v.cv = cv;
  v.track = track;
  return v;
}

// The amount inputs of a call, each with the value it sends and its name.
struct TAmountInput {
  TIn source;
  std::string TConcordStore::TCallValues::*value;
  const char* name;
};
constexpr TAmountInput kAmountInputs[] = {
    {TIn::Amount, &TConcordStore::TCallValues::amount, "amount"},
    {TIn::ReversalAmount, &TConcordStore::TCallValues::amount, "amount"},
    {TIn::SalesTax, &TConcordStore::TCallValues::salesTax, "sales tax"},
    {TIn::OrigAmount, &TConcordStore::TCallValues::origAmount, "original amount"},
    {TIn::CashBack, &TConcordStore::TCallValues::cashBack, "cash back"},
};

// The first amount input of a call that cannot be sent as the value it
// stands for (a fraction of a cent, or not a number), as "the <name> <text>".
// An empty amount goes as 0.00, as it always has.
std::optional<std::string> AmountNotSentExactly(const std::vector<TIn>& layout, const TConcordStore::TCallValues& v) {
  for (const TIn source : layout) {
    for (const TAmountInput& input : kAmountInputs) {
      if (input.source != source) continue;
      const std::string text = Trim(v.*input.value);
      int64_t cents = 0;
      if (!text.empty() && !ParseAmountToCents(text, cents)) return std::string("the ") + input.name + " " + text;
    }
  }
  return std::nullopt;
}

}  // namespace

bool TConcordStore::Run(const TOperation& operation, TQVTran& tran, TCallValues v) {
  const std::string method = operation.Method;
  Result->Clear();
  ResultKind = operation.Kind;
  lastEnd_ = TCallEnd::NotSent;
  // Sent as another value, an amount would move money the request did not
  // ask for: the call is refused before anything is drawn or sent.
  if (const auto inexact = AmountNotSentExactly(operation.Inputs, v)) {
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = "Invalid Amount: " + *inexact + " is not an amount in whole cents";
    TraceNotSent(method, tran);
    return false;
  }
  if (operation.SendsTracks) GetTrack1n2(v.track, v.track1, v.track2);
  // Drawn before the store is connected, so a reference number is used up
  // even when the service cannot be reached.
  if (operation.DrawsReference) v.reference = FmtRef(v.receipt);
  v.clientAddress = GetIPAddress();
  if (operation.AccountFromTrack) GetCCnExp(v.track, v.trackAccount, v.trackMonth, v.trackYear);
  // A call that moves value is journalled, synced, before it goes: a stop
  // in the middle leaves a row of unknown outcome at the next start, not
  // silence. Its own row, once stored, carries the entry's mark. So is any
  // call a point of sale waits on, stored rows or not: after a stop the
  // point of sale is answered from its row, and the request is never sent
  // again.
  TCallJournal& journal = ServerCallJournal();
  const bool journalled =
      (operation.MovesValue && TConcordLocalTransactions::KeepsCalls()) || !CurrentRequestLine().empty();
  std::optional<TCallInFlight> inFlight;
  bool approved = false;
  // The call came back from the service, answered or not.
  bool callEnded = false;
  // The error inside the server that broke the call off, if one did.
  std::string error;
  // Read after the call: only a call whose request reached the connection
  // may have been acted on (a store not connected sends none).
  Concord->RequestSent = false;
  try {
    if (InitConcord()) {
      if (journalled &&
          !JournalCall(journal, inFlight, JournalRow(CardRecord(*this, operation, v), operation.Reversal), method,
                       tran)) {
        return false;
      }
      TransactLog(false, 0, method + " - Contacting Processor...");
      approved = Concord->Call(method, BuildInputs(*this, operation.Inputs, v)) &&
                 (operation.ApprovedByCall || IsApproved(Concord->ResultCode));
      callEnded = true;
    }
    SetConcordResults(*Result, approved, tran);
    // After the record's words are written: only the stored row carries it.
    if (operation.VoiceApproval) Result->ApprovalNumber = v.voiceCode;
  } catch (const std::exception& e) {
    error = e.what();
  }
  lastReference_ = v.reference;
  if (!Concord->RequestSent) {
    // Nothing reached the service (the connection refused, its name not
    // found, TLS refused before the request went, or the store not
    // connected): there is no outcome to keep and nothing to reverse. The
    // point of sale is told it was not sent; it may be sent again.
    if (inFlight) inFlight->Answered();
    if (!error.empty()) {
      AnswerInnerError(tran, method, error, TCallReach::NotSent);
    } else {
      AnswerNotSent(method, tran);
    }
    return false;
  }
  const bool timedOut = IsTimeOut();
  // Went out with no usable answer, or an error inside the server broke the
  // call off after it went: the service may have acted on it. The row of
  // such a call that the time-out reversal takes back says it is due until
  // the service answers that reversal.
  const bool brokenOff = !error.empty();
  const bool unknown = (operation.MovesValue && timedOut) || brokenOff;
  const bool reversalDue = unknown && operation.MovesValue && operation.Reversal;
  // From here on an error leaves the call's entry, to be kept as its row.
  MarkCallMayHaveGone(reversalDue);
  if (inFlight) inFlight->Went();
  TConcordCallRecord record = CardRecord(*this, operation, v);
  if (brokenOff) {
    approved = false;
    AnswerInnerError(tran, method, error, TCallReach::MayHaveGone);
    MarkUnknownOutcome(record, kBrokenOffByError, reversalDue ? ReversalDueNote(kTimeOutReversalDue) : "", true);
  } else if (unknown) {
    MarkUnknownOutcome(record, Concord->FaultText, reversalDue ? ReversalDueNote(kTimeOutReversalDue) : "");
    tran.RESULT_DESCRIPTION = WithOutcomeUnknown(tran.RESULT_DESCRIPTION);
  } else if (timedOut && record.ResultCode.empty()) {
    // One that moves nothing (an inquiry, the totals) is kept under the
    // client's own code of a call that timed out, beside its reason.
    record.ResultCode = std::to_string(TConcord::kResponseTimedOut);
  }
  // A call that ended here owes no reversal unless one is due (its entry,
  // should it stay, becomes a row saying so).
  if (inFlight && callEnded && !reversalDue) inFlight->Answered();
  // An outcome no disk could keep leaves its entry, to be kept as unknown.
  lastEnd_ = unknown ? TCallEnd::Unknown : approved ? TCallEnd::Approved : TCallEnd::Declined;
  if (!Store(record, &tran) && inFlight) {
    // No approval is given that its row cannot say: the point of sale is
    // told the outcome is unknown, as the row will say, and the call's
    // reversal (where it has one) is owed as after a time-out. The row says
    // why, once the database takes it (tried again while the server runs).
    const char* cause = approved ? kApprovalNotKept : kAnswerNotKept;
    if (approved) {
      WithholdApproval(tran);
      inFlight->ReversalOwed();
      approved = false;
      lastEnd_ = TCallEnd::Unknown;
    }
    inFlight->Leave(cause);
  }
  if (reversalDue) ReverseUnknownOutcome(tran, v);
  return approved;
}

// The reversal goes from the call's row as every due one does (claimed,
// settled only by the service's answer), with the call's own reference
// number and amount. A row not in the database yet (spooled, or left to the
// journal) stays due and goes with the others once it is: never twice.
void TConcordStore::ReverseUnknownOutcome(TQVTran& tran, const TCallValues& v) {
  TDueReversalLink link = DueReversalLink();
  link.Operation = kTimeOutReversal;
  link.Send = [&, send = link.Send](TDueReversal& due) {
    due.Reference = v.reference;
    due.Call.AMOUNT = v.amount;
    return send(due);
  };
  const std::optional<TReversalTry> tried = ReverseDueRow(link, tran.QVID);
  if (!tried) {
    TransactLog(false, 0, std::string(kTimeOutReversal) + "- the call's row is not in the database or its reversal "
                          "is under way; it goes with the reversals due");
  }
  tran.RESULT_DESCRIPTION = WithReversalTried(tran.RESULT_DESCRIPTION, tried);
}

bool TConcordStore::Store(const TConcordCallRecord& record, TQVTran* tran) {
  std::string id;
  bool kept = true;
  try {
    LocalTransactions->SaveTransaction(record, &id);
  } catch (const std::exception& e) {
    // The answer stands as the service gave it; the lost record is told.
    id.clear();
    kept = false;
    TransactLog(true, 0, std::string("ERROR: SaveTransaction- ") + e.what());
    AuditLostRecord(record, e.what());
  }
  // The id of this call's own row, known only once it is stored.
  if (tran != nullptr) tran->QVID = id;
  return kept;
}

void TConcordStore::CreditCardCharge(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                                     S expiration, S zip, S address, S cv, S track) {
  Run(ConcordOperation(TConcordOp::Charge), tran, CardValues(receipt, clerk, amount, salesTax, account, expiration, zip, address, cv, track));
}

void TConcordStore::CreditCardAuthorize(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                                        S expiration, S zip, S address, S cv, S track) {
  Run(ConcordOperation(TConcordOp::Authorize), tran, CardValues(receipt, clerk, amount, salesTax, account, expiration, zip, address, cv, track));
}

bool TConcordStore::CreditCardVoiceAuthorize(TQVTran& tran, S reference, S clerk, S amount, S salesTax,
                                             S account, S expiration, S zip, S address, S cv, S track,
                                             S voiceCode) {
  TCallValues values = CardValues(reference, clerk, amount, salesTax, account, expiration, zip, address, cv, track);
  values.voiceCode = voiceCode;
  return Run(ConcordOperation(TConcordOp::VoiceAuthorize), tran, std::move(values));
}

bool TConcordStore::CreditCardSettle(TQVTran& tran, S reference, S clerk, S amount, S salesTax, S account,
                                     S expiration, S authorizationId, S authorizationAmount) {
  TCallValues values = CardValues(reference, clerk, amount, salesTax, account, expiration, "", "", "", "");
  values.origTransactionId = authorizationId;
  values.origAmount = authorizationAmount;
  return Run(ConcordOperation(TConcordOp::Settle), tran, std::move(values));
}

bool TConcordStore::TimeOutReversal(TQVTran&, S reference, S amount) {
  Result->Clear();
  TCallValues v;
  v.reference = reference;
  v.amount = amount;
  bool approved = false;
  Concord->RequestSent = false;
  try {
    TransactLog(false, 0, std::string(kTimeOutReversal) + " - Contacting Processor...");
    approved = Concord->Call(kTimeOutReversal, BuildInputs(*this, ReversalInputs(), v)) &&
               IsApproved(Concord->ResultCode);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + kTimeOutReversal + "- " + e.what());
    // An answer the server broke off taking is no answer: never read as a
    // refusal, the reversal stays due and goes again.
    approved = false;
    Concord->ResultCode.clear();
    Concord->ResponseCode = 0;
  }
  // The reversal's own outputs, straight from the client.
  TConcordResult outputs;
  CopyClientOutputs(*Concord, outputs);
  outputs.ErrorDescription = Concord->GetResultText();
  if (outputs.ResultCode.empty() && outputs.ResponseCode == 0) {
    // Not answered: no row says what nobody knows. A reversal due stays so
    // on its call's row and goes again until the service answers it.
    TransactLog(true, 0, std::string(kTimeOutReversal) + "- " +
                             (Concord->RequestSent ? "sent, no answer from the service" : "not sent") +
                             " (reference " + reference + ", amount " + amount + "): " + outputs.ErrorDescription);
    return approved;
  }
  // The entry code of an empty entry text marks the reversal's row.
  const TConcordCallRecord record =
      CallRecord(kTimeOutReversal, amount, reference, GetIPAddress(), outputs, Concord->GetStoreID());
  // The reversed call's record keeps its own id.
  (void)Store(record, nullptr);
  return approved;
}

bool TConcordStore::ReverseDueCalls(const std::atomic<bool>* stopping) {
  return quorlen::ReverseDueCalls(DueReversalLink(), stopping);
}

TDueReversalLink TConcordStore::DueReversalLink() {
  return {.Operation = "ReverseDueCalls",
       .Kind = "call",
       .Processor = kEFSNetLink,
       .Merchant = StoreID,
       .DefaultType = kTimeOutReversalDue,
       .CanReverse = true,
       .Send =
           [this](TDueReversal& due) {
             TReversalTry answer;
             // Connected on the first try only: nothing due, no connection.
             if (!InitConcord()) {
               answer.Code = "not connected";
               return answer;
             }
             answer.Reversed = TimeOutReversal(due.Call, due.Reference, due.Call.AMOUNT);
             // Only an answer of the service carries a result code.
             answer.Code = Trim(Concord->ResultCode);
             answer.Answered = !answer.Code.empty();
             answer.Sent = answer.Answered || Concord->RequestSent;
             if (!answer.Answered) answer.Code = Concord->GetResultText();
             return answer;
           }};
}

}  // namespace quorlen
