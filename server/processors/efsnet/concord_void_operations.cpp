// The EFSNet voids that name their transaction, and the searches among the
// stored EFSNet calls that find the transaction a void or a force refers to.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/original_rule.h"
#include "common/store/qv_database.h"
#include "common/store/report_utility.h"
#include "server/core/tran_utilities.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/efsnet/concord_operation.h"
#include "server/processors/efsnet/concord_store.h"

namespace quorlen {

namespace {

constexpr const char* kApproved = "00";
constexpr const char* kAuthorize = "CreditCardAuthorize";
constexpr const char* kSettle = "CreditCardSettle";
constexpr const char* kNotFound = "Void - Unable to locate TransactionID for item.  Void item using Quorlen Client";
constexpr int kVoidSearchDays = 3;
constexpr int kPreAuthApprovalDays = 60;

// "yymmdd" of today minus `days` (by the calendar, whatever the clock's hour).
std::string DayBefore(int days) {
  LocalDateTime day = LocalNow();
  day.day -= days;
  day.hour = 12;
  day.minute = day.second = day.millisecond = 0;
  return FormatDateTime("yymmdd", ToLocal(FromLocal(day)));
}

// An amount in exact cents: "12.5" and "12.50" are both 1250; 0 when it is
// not an amount.
int64_t Cents(const std::string& amount) {
  int64_t cents = 0;
  return ParseAmountToCents(amount, cents) ? cents : 0;
}

// A stored amount (whole cents as text); 0 when it is not a number.
int64_t StoredCents(const std::string& text) {
  int32_t value = 0;
  return TryTextToInt(text, value) ? value : 0;
}

bool IsApprovedOf(const TConcordLocalTransRptColumn& row, const std::string& method) {
  return row[cfRETURN_RESULTCODE] == kApproved && row[cfTRANSACTIONTYPE] == method;
}

constexpr const char* kVoidMethod = "Void";

void DeclineSecondVoid(TQVTran& tran, const std::string& transactionId) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE.clear();
  tran.RESULT_DESCRIPTION = kOriginalAlreadyVoided;
  TransactLog(false, 0, std::string("VoidTransaction- ") + kOriginalAlreadyVoided + " (transaction " + transactionId + ")");
}

// What the stored calls know of the transaction a void names: its amount,
// card, and whether an approved void of it is stored already.
struct TVoidedCall {
  std::string Amount;
  std::string Account;
  bool Voided = false;
};

TVoidedCall VoidedCall(const std::string& transactionId) {
  TVoidedCall call;
  if (Trim(transactionId).empty()) return call;
  TQVDatabase database;
  const TQVEncrypt decryptor;
  database.ExecWaiting("select count(*) as voids from qvtransaction where qvprocessor = 2 and trantype = 6"
                       " and resultcode = '00' and trim(origHostTransId) = ?",
                       {Trim(transactionId)});
  call.Voided = database.Next() && database.FieldByName("VOIDS").AsString() != "0";
  database.ExecWaiting("select amt, account from qvtransaction where qvprocessor = 2 and trantype != 6"
                       " and resultcode = '00' and trim(hostTransId) = ? order by qvid desc limit 1",
                       {Trim(transactionId)});
  if (database.Next()) {
    call.Amount = CentsAsDollars(Trim(database.FieldByName("AMT").AsString()));
    call.Account = decryptor.DecryptString(database.FieldByName("ACCOUNT").AsString());
  }
  return call;
}

}  // namespace

int TConcordStore::SearchLocal(const char* search, int days,
                               const std::function<bool(const TConcordLocalTransRptColumn&)>& matches,
                               TConcordLocalTransactions& list) {
  try {
    list.StartDate = DayBefore(days);
    list.EndDate = DayBefore(0);
    list.MerchantID.clear();
    if (!list.LoadTransactions()) return -1;
    for (int i = list.Count - 1; i >= 0; --i) {
      if (matches(list.GetItem(i))) return i;
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + search + "- " + e.what());
  }
  return -1;
}

bool TConcordStore::FindTransaction(S receipt, S account, S, S amount, S methods, std::string& transactionId) {
  TQVTran tran;
  return FindOriginalCall(tran, receipt, account, amount, methods, transactionId) == TOriginalOutcome::Found;
}

TOriginalOutcome TConcordStore::FindOriginalCall(const TQVTran& tran, S receipt, S account, S amount, S methods,
                                                  std::string& transactionId) {
  std::vector<std::string> names;
  TReportUtility::SplitDelimited(methods, ',', names);
  for (std::string& name : names) name = Trim(name);
  TConcordLocalTransactions list;
  // A gift void looks for a gift charge; the method names choose the rows.
  list.GiftCalls = true;
  std::vector<TOriginalCandidate> candidates;
  std::vector<std::string> voided;
  bool gift = false;
  SearchLocal("FindTransaction", kVoidSearchDays, [&](const TConcordLocalTransRptColumn& row) {
    if (IsApprovedOf(row, kVoidMethod)) voided.push_back(row[cfORIGTRANSACTIONID]);
    if (row[cfACCOUNTNUMBER] != account || row[cfRETURN_RESULTCODE] != kApproved) return false;
    if (std::find(names.begin(), names.end(), row[cfTRANSACTIONTYPE]) == names.end()) return false;
    TOriginalCandidate candidate;
    candidate[TOriginalKey::TransactionId] = row[cfRETURN_TRANSACTIONID];
    candidate[TOriginalKey::ApprovalCode] = Trim(row[cfRETURN_APPROVALNUMBER]);
    candidate[TOriginalKey::Receipt] = row[cfCUSTOMREFNUMBER];
    candidate[TOriginalKey::Amount] = std::to_string(StoredCents(row[cfTRANSACTIONAMOUNT]));
    gift = gift || row[cfTRANSACTIONTYPE].starts_with("GiftCard");
    candidates.push_back(std::move(candidate));
    return false;  // every row is weighed
  }, list);
  for (TOriginalCandidate& candidate : candidates) {
    candidate.Voided = std::find(voided.begin(), voided.end(), candidate[TOriginalKey::TransactionId]) != voided.end();
  }
  TOriginalAsk ask;
  ask[TOriginalKey::TransactionId] = Trim(tran.ITEMNO);
  ask[TOriginalKey::ApprovalCode] = Trim(tran.ORIGINALAPPROVAL);
  ask[TOriginalKey::Receipt] = receipt;
  ask[TOriginalKey::Amount] = Trim(amount).empty() ? "" : std::to_string(Cents(amount));
  const TOriginalMatch match = FindOriginal(gift ? TFollowUp::GiftVoid : TFollowUp::Void, ask, candidates);
  if (match.Outcome == TOriginalOutcome::Found) {
    transactionId = candidates[static_cast<size_t>(match.Index)][TOriginalKey::TransactionId];
  }
  return match.Outcome;
}

TOriginalOutcome TConcordStore::FindPreAuthCall(TFollowUp kind, const TOriginalAsk& ask, S account, int days,
                                                std::string& amount, std::string& transactionId,
                                                std::string& approvalCode) {
  TConcordLocalTransactions list;
  std::vector<TOriginalCandidate> candidates;
  std::vector<std::string> amounts;
  std::vector<std::string> settled;
  SearchLocal("FindPreAuthTransaction", days, [&](const TConcordLocalTransRptColumn& row) {
    // A settle names the authorization it completed.
    if (IsApprovedOf(row, kSettle)) settled.push_back(row[cfORIGTRANSACTIONID]);
    if (row[cfACCOUNTNUMBER] != account || !IsApprovedOf(row, kAuthorize)) return false;
    TOriginalCandidate candidate;
    candidate[TOriginalKey::TransactionId] = row[cfRETURN_TRANSACTIONID];
    candidate[TOriginalKey::ApprovalCode] = Trim(row[cfRETURN_APPROVALNUMBER]);
    candidate[TOriginalKey::Receipt] = row[cfCUSTOMREFNUMBER];
    candidate[TOriginalKey::Amount] = std::to_string(StoredCents(row[cfTRANSACTIONAMOUNT]));
    std::string dollars = FormatPennies(row[cfTRANSACTIONAMOUNT]);
    std::erase(dollars, '$');
    amounts.push_back(std::move(dollars));
    candidates.push_back(std::move(candidate));
    return false;  // every row is weighed
  }, list);
  for (TOriginalCandidate& candidate : candidates) {
    const std::string& id = candidate[TOriginalKey::TransactionId];
    candidate.Completed = !id.empty() && std::find(settled.begin(), settled.end(), id) != settled.end();
  }
  TOriginalAsk asked = ask;
  asked[TOriginalKey::ApprovalCode] = Trim(asked[TOriginalKey::ApprovalCode]);
  if (!Trim(asked[TOriginalKey::Amount]).empty()) asked[TOriginalKey::Amount] = std::to_string(Cents(ask[TOriginalKey::Amount]));
  const TOriginalMatch match = FindOriginal(kind, asked, candidates);
  if (match.Index >= 0) {
    const TOriginalCandidate& found = candidates[static_cast<size_t>(match.Index)];
    amount = amounts[static_cast<size_t>(match.Index)];
    transactionId = found[TOriginalKey::TransactionId];
    approvalCode = found[TOriginalKey::ApprovalCode];
  }
  return match.Outcome;
}

namespace {

struct TAuthorizationFound {
  std::string Amount;
  std::string Id;
  std::string Approval;
};

// The one authorization `value` names by `key`, completed or not.
bool FindAuthorizationAlone(TConcordStore& store, TFollowUp kind, TOriginalKey key, const std::string& value,
                            const std::string& account, int days, TAuthorizationFound& found) {
  if (Trim(value).empty()) return false;
  TOriginalAsk ask;
  ask[key] = value;
  const TOriginalOutcome outcome = store.FindPreAuthCall(kind, ask, account, days, found.Amount, found.Id,
                                                         found.Approval);
  return outcome == TOriginalOutcome::Found || (outcome == TOriginalOutcome::Taken && !found.Id.empty());
}

}  // namespace

bool TConcordStore::FindPreAuthTransaction(S approvalCode, S account, int days, std::string& amount,
                                           std::string& transactionId) {
  TAuthorizationFound found;
  if (!FindAuthorizationAlone(*this, TFollowUp::Completion, TOriginalKey::ApprovalCode, approvalCode, account, days,
                              found)) {
    return false;
  }
  amount = found.Amount;
  transactionId = found.Id;
  return true;
}

bool TConcordStore::FindPreAuthTransaction(S account, S receipt, std::string& approvalCode) {
  TAuthorizationFound found;
  if (!FindAuthorizationAlone(*this, TFollowUp::ForceLookup, TOriginalKey::Receipt, receipt, account,
                              kPreAuthApprovalDays, found)) {
    return false;
  }
  approvalCode = found.Approval;
  return true;
}

void TConcordStore::VoidTransaction(TQVTran& tran, S transactionId) { VoidByTransactionID(tran, transactionId); }

bool TConcordStore::VoidByTransactionID(TQVTran& tran, S transactionId) {
  // The void's row keeps what it voids: the original's id, amount and card,
  // so the look-ups, the terminal's lists and the reports see it voided.
  const TVoidedCall original = VoidedCall(transactionId);
  if (original.Voided) {
    DeclineSecondVoid(tran, transactionId);
    return false;
  }
  TCallValues values;
  values.voidedTransactionId = transactionId;
  values.origTransactionId = transactionId;
  values.origAmount = original.Amount;
  values.account = original.Account;
  const bool approved = Run(ConcordOperation(TConcordOp::Void), tran, std::move(values));
  // A service that says the transaction was voided before took no void now:
  // the clerk is told of a second void, never of an approval.
  if (approved && !tran.RESULT_SUCCESS) {
    DeclineSecondVoid(tran, transactionId);
    return false;
  }
  // Only a void the service took carries the code; a failed one keeps the
  // service's own, so no point of sale reads a failure as a void.
  if (approved && tran.RESULT_APPROVALCODE.empty()) tran.RESULT_APPROVALCODE = "VOIDED";
  return approved;
}

void TConcordStore::VoidTransactionWithSearch(TQVTran& tran, S receipt, S account, S, S amount, S methods) {
  try {
    std::string transactionId;
    switch (FindOriginalCall(tran, receipt, account, amount, methods, transactionId)) {
      case TOriginalOutcome::Found:
        tran.RESULT_SUCCESS = VoidByTransactionID(tran, transactionId);
        return;
      case TOriginalOutcome::Ambiguous:
        tran.RESULT_SUCCESS = false;
        tran.RESULT_DESCRIPTION = kOriginalAmbiguous;
        TransactLog(false, 0, std::string("VoidTransactionWithSearch- ") + kOriginalAmbiguous);
        return;
      case TOriginalOutcome::Taken:
        DeclineSecondVoid(tran, tran.ITEMNO);
        return;
      case TOriginalOutcome::NotFound:
        break;
    }
    // An id the point of sale names from beyond the stored days goes as named.
    if (!tran.ITEMNO.empty()) {
      tran.RESULT_SUCCESS = VoidByTransactionID(tran, tran.ITEMNO);
      return;
    }
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = kNotFound;
  } catch (const std::exception& e) {
    AnswerInnerError(tran, "VoidTransactionWithSearch", e.what());
  }
}

}  // namespace quorlen
