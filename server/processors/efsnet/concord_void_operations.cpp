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

constexpr const char* kNotFound = "Void - Unable to locate TransactionID for item.  Void item using Quorlen Client";
constexpr const char* kOtherCardsItem =
    "Void - the transaction named is another card's.  Nothing was sent; void it by its own card.";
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

// Whether two card numbers name one card, however they are spaced.
bool SameCard(const std::string& one, const std::string& other) {
  return TConcordStore::StripSpaces(one) == TConcordStore::StripSpaces(other);
}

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

void TConcordStore::LoadChains(const char* search, int days, bool giftCalls, std::vector<TConcordChain>& chains) {
  TConcordLocalTransactions list;
  list.GiftCalls = giftCalls;
  std::vector<TConcordTexts> rows;
  SearchLocal(search, days, [&](const TConcordLocalTransRptColumn& row) {
    rows.push_back(row.Texts);
    return false;  // every row is weighed
  }, list);
  // The search walks the newest first; a chain is built from its first call on.
  std::reverse(rows.begin(), rows.end());
  chains = ConcordChains(rows);
}

bool TConcordStore::FindTransaction(S receipt, S account, S, S amount, S methods, std::string& transactionId) {
  TQVTran tran;
  return FindOriginalCall(tran, receipt, account, amount, methods, transactionId) == TOriginalOutcome::Found;
}

TOriginalOutcome TConcordStore::FindOriginalCall(const TQVTran& tran, S receipt, S account, S amount, S methods,
                                                  std::string& transactionId) {
  const TVoidChainMatch match = FindVoidChain(tran, receipt, account, amount, methods);
  if (match.Outcome == TOriginalOutcome::Found) transactionId = match.Target;
  return match.Outcome;
}

TConcordStore::TVoidChainMatch TConcordStore::FindVoidChain(const TQVTran& tran, S receipt, S account, S amount,
                                                            S methods) {
  std::vector<std::string> names;
  TReportUtility::SplitDelimited(methods, ',', names);
  for (std::string& name : names) name = Trim(name);
  std::vector<TConcordChain> chains;
  // A gift void looks for a gift charge; the method names choose the chains.
  LoadChains("FindTransaction", kVoidSearchDays, true, chains);
  TOriginalAsk ask;
  ask[TOriginalKey::TransactionId] = Trim(tran.ITEMNO);
  ask[TOriginalKey::ApprovalCode] = Trim(tran.ORIGINALAPPROVAL);
  ask[TOriginalKey::Receipt] = receipt;
  ask[TOriginalKey::Amount] = Trim(amount).empty() ? "" : std::to_string(Cents(amount));
  // The chains of the card the request names: those of the kinds the void
  // takes, and those it names but does not take (a return named by a void sale).
  std::vector<TOriginalCandidate> candidates;
  std::vector<const TConcordChain*> of;
  std::vector<TOriginalCandidate> others;
  std::vector<const TConcordChain*> ofOthers;
  bool gift = false;
  for (const TConcordChain& chain : chains) {
    if (chain.Account != account) continue;
    const bool named = std::find(names.begin(), names.end(), chain.Head().Method) != names.end();
    if (named && VoidTakesKind(tran.TRANSACTIONTYPE, *chain.Kind)) {
      candidates.push_back(chain.Candidate(ask, false));
      of.push_back(&chain);
      gift = gift || chain.Kind->VoidType == ttGiftVoid;
    } else if (IsChainVoid(tran.TRANSACTIONTYPE) && !VoidTakesKind(tran.TRANSACTIONTYPE, *chain.Kind)) {
      // Of a kind the void never takes, whatever became of it.
      TOriginalCandidate other = chain.Candidate(ask, false);
      other.Voided = false;
      others.push_back(std::move(other));
      ofOthers.push_back(&chain);
    }
  }
  const TFollowUp rule = gift ? TFollowUp::GiftVoid : TFollowUp::Void;
  TVoidChainMatch found;
  if (const TConcordChain* named = ChainOfId(chains, ask[TOriginalKey::TransactionId])) {
    found.ItemHeld = true;
    found.ItemOtherCard = !Trim(account).empty() && !SameCard(named->Account, account);
    const TConcordChainCall* target = named->VoidTarget();
    if (target != nullptr) found.ItemTarget = target->Id;
  }
  const TOriginalMatch match = FindOriginal(rule, ask, candidates);
  found.Outcome = match.Outcome;
  if (match.Outcome == TOriginalOutcome::Found) {
    found.Target = of[static_cast<size_t>(match.Index)]->VoidTarget()->Id;
  } else if (match.Outcome == TOriginalOutcome::NotFound) {
    const TOriginalMatch other = FindOriginal(rule, ask, others);
    if (other.Outcome == TOriginalOutcome::Found) found.OtherKind = ofOthers[static_cast<size_t>(other.Index)]->Kind;
  }
  return found;
}

TOriginalOutcome TConcordStore::FindPreAuthCall(TFollowUp kind, const TOriginalAsk& ask, S account, int days,
                                                std::string& amount, std::string& transactionId,
                                                std::string& approvalCode, TConcordChainCall* capture) {
  std::vector<TConcordChain> chains;
  LoadChains("FindPreAuthTransaction", days, false, chains);
  TOriginalAsk asked = ask;
  asked[TOriginalKey::TransactionId] = Trim(asked[TOriginalKey::TransactionId]);
  asked[TOriginalKey::ApprovalCode] = Trim(asked[TOriginalKey::ApprovalCode]);
  if (!Trim(asked[TOriginalKey::Amount]).empty()) {
    asked[TOriginalKey::Amount] = std::to_string(Cents(ask[TOriginalKey::Amount]));
  }
  // A force by its code takes an authorization or a voice force; one by the
  // receipt, an authorization only.
  const bool byReceipt = kind == TFollowUp::ForceLookup;
  std::vector<TOriginalCandidate> candidates;
  std::vector<const TConcordChain*> of;
  for (const TConcordChain& chain : chains) {
    const TChainCompletion completion = chain.Kind->Completion;
    if (chain.Account != account || completion == TChainCompletion::None) continue;
    if (byReceipt && completion != TChainCompletion::ByCodeOrReceipt) continue;
    candidates.push_back(chain.Candidate(asked, true));
    of.push_back(&chain);
  }
  const TOriginalMatch match = FindOriginal(kind, asked, candidates);
  if (match.Index >= 0) {
    const TConcordChain& found = *of[static_cast<size_t>(match.Index)];
    std::string dollars = FormatPennies(std::to_string(found.Head().Cents));
    std::erase(dollars, '$');
    amount = dollars;
    transactionId = found.Head().Id;
    approvalCode = found.Head().Approval;
    if (capture != nullptr) {
      const TConcordChainCall* live = found.LiveCapture();
      *capture = live == nullptr ? TConcordChainCall{} : *live;
    }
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

void TConcordStore::VoidTransaction(TQVTran& tran, S transactionId) {
  // The id names a chain: the void takes back what it holds now (a
  // completion's capture when an authorization is named), or is refused
  // when all of it was taken back.
  std::vector<TConcordChain> chains;
  LoadChains("VoidTransaction", kVoidSearchDays, true, chains);
  if (const TConcordChain* chain = ChainOfId(chains, Trim(transactionId))) {
    if (!Trim(tran.ACCOUNT).empty() && !SameCard(chain->Account, tran.ACCOUNT)) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = kOtherCardsItem;
      TransactLog(false, 0, std::string("VoidTransaction- ") + kOtherCardsItem);
      return;
    }
    const TConcordChainCall* target = chain->VoidTarget();
    if (target == nullptr) {
      DeclineSecondVoid(tran, transactionId);
      return;
    }
    VoidByTransactionID(tran, target->Id);
    return;
  }
  VoidByTransactionID(tran, transactionId);
}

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
    const TVoidChainMatch match = FindVoidChain(tran, receipt, account, amount, methods);
    switch (match.Outcome) {
      case TOriginalOutcome::Found:
        tran.RESULT_SUCCESS = VoidByTransactionID(tran, match.Target);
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
    // What the void names is of a kind it does not take back (a return
    // named by a void sale): refused, nothing sent.
    if (match.OtherKind != nullptr) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = std::string("Void - the transaction named is a ") + match.OtherKind->Name +
                                ", which this void does not take back.";
      TransactLog(false, 0, "VoidTransactionWithSearch- " + tran.RESULT_DESCRIPTION);
      return;
    }
    if (!tran.ITEMNO.empty()) {
      // The service would void whatever the id names: another customer's
      // sale is refused, nothing sent.
      if (match.ItemOtherCard) {
        tran.RESULT_SUCCESS = false;
        tran.RESULT_DESCRIPTION = kOtherCardsItem;
        TransactLog(false, 0, std::string("VoidTransactionWithSearch- ") + kOtherCardsItem);
        return;
      }
      // One of the card's chains: what it holds now; an id the point of
      // sale names from beyond the stored days goes as named.
      if (match.ItemHeld && match.ItemTarget.empty()) {
        DeclineSecondVoid(tran, tran.ITEMNO);
        return;
      }
      tran.RESULT_SUCCESS = VoidByTransactionID(tran, match.ItemHeld ? match.ItemTarget : tran.ITEMNO);
      return;
    }
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = kNotFound;
  } catch (const std::exception& e) {
    AnswerInnerError(tran, "VoidTransactionWithSearch", e.what());
  }
}

}  // namespace quorlen
