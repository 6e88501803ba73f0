#include "server/processors/first/twl_lookups.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/link_row_writers.h"
#include "common/store/transaction_chain.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/clock.h"
#include "server/core/tran_utilities.h"

namespace quorlen {

namespace {

// The local time `days` days ago, as the rows store it.
std::string DaysAgo(int days) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", ToLocal(Now() - std::chrono::hours(24 * days)));
}

std::string Field(TQVDatabase& database, const char* name) { return database.FieldByName(name).AsString(); }

// Reads wait under the busy rule: another program's write (KdrCom's row, the
// not-captured tool's mark) locks the database for a moment only, and must
// not fail the request.
void Select(TQVDatabase& database, const std::string& sql, const TQVParams& params = {}) {
  database.ExecWaiting(sql, params);
}

// A row id read back from the table; its neighbours are found by arithmetic.
int64_t RowId(const std::string& text) {
  const std::string trimmed = Trim(text);
  int64_t id = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), id);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size()) {
    throw EQuorlenError("the stored row id '" + text + "' is not a number");
  }
  return id;
}

// Moves to the next row of the result whose decrypted account is `account`.
bool NextOfAccount(TQVDatabase& database, const TQVEncrypt& decryptor, const std::string& account) {
  while (database.Next()) {
    if (decryptor.DecryptString(Field(database, "ACCOUNT")) == account) return true;
  }
  return false;
}

// Whether a return of unknown outcome may still have refunded: neither
// taken back nor settled by the owner.
bool UnknownRefundStands(const std::string& description) {
  const TUnknownOutcomeState state = UnknownOutcomeState(description);
  return state != TUnknownOutcomeState::Reversed && state != TUnknownOutcomeState::Settled;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

namespace {

// The returns by reference of the card that KdrCom has in hand and whose row
// is not in the table yet: a call in flight or left by an end, whose row
// waits in its spool or is still to be made one of unknown outcome. Its
// journal keeps each such call's request row, with the sale it refunds,
// until the row is in; each counts against its sale as a return of unknown
// outcome. An entry that cannot be read is left to its resolution.
std::vector<TChainRow> ReturnsInKdrComsHand(TQVDatabase& database, const std::string& account,
                                            const std::string& merchantId, const std::string& bankId) {
  std::vector<TChainRow> returns;
  const TQVRowSpool journal(JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom)), LinkRowWriter(TLinkServer::KdrCom));
  for (const std::string& name : journal.Files()) {
    TQVTransactionValues request;
    std::string identity;
    try {
      if (!journal.Read(name, request, &identity)) continue;
    } catch (const std::exception&) {
      continue;
    }
    int32_t type = 0;
    const TChainRowKind* kind = TryTextToInt(Trim(request.TRANTYPE), type) ? ChainRowKind(type) : nullptr;
    if (kind == nullptr || kind->Kind != TChainKind::Return || Trim(request.ORIGHOSTTRANSID).empty() ||
        request.ACCOUNTX != MaskAccount(account) || request.MERCHANTID != merchantId || request.BANKID != bankId) {
      continue;
    }
    // Its row came in a moment ago: the table's own counts it.
    std::string stored;
    if (!identity.empty() && database.SpooledRowId(identity, stored)) continue;
    TChainRow row;
    row.TranType = kind->TranType;
    row.Cents = request.AMT;
    row.Refunds = Trim(request.ORIGHOSTTRANSID);
    row.Unknown = true;
    returns.push_back(std::move(row));
  }
  return returns;
}

// Item numbers compare as numbers: the host answers "0012" for item 12.
std::string ItemKey(const std::string& item) {
  std::string text = Trim(item);
  const size_t digits = text.find_first_not_of('0');
  return digits == std::string::npos ? (text.empty() ? "" : "0") : text.substr(digits);
}

std::string CentsKey(const std::string& amount) {
  return Trim(amount).empty() ? "" : std::to_string(StrToPennies(amount));
}

// The items approved voids took back in the last `days` days, as "item/batch".
std::vector<std::string> VoidedItems(TQVDatabase& database, const std::string& merchantId, const std::string& bankId,
                                     int days) {
  Select(database,
         "select itemno, batchno from qvtransaction where trantype = 6 and resultcode = '000'"
         " and merchantid = ? and bankid = ? and date_time_local > ?",
         {merchantId, bankId, DaysAgo(days)});
  std::vector<std::string> voided;
  while (database.Next()) voided.push_back(ItemKey(Field(database, "ITEMNO")) + "/" + Trim(Field(database, "BATCHNO")));
  return voided;
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The newest approved completion of the pre-authorisation with this approval
// code that no void took back (or the force that stands for one: a reduced
// completion the host would not bring down is voided and forced instead),
// in `batch` (any batch when empty) of the last `days` days: its item and
// its amount in dollars (that of a partial
// reversal stored right after it, where there is one). A completion row keeps
// the approval code it completed; a row stored before it did is known by
// its own approval code, as the host gave it then.
bool FindCompletion(TQVDatabase& database, const TQVEncrypt& decryptor, const std::string& account,
                    const std::string& approval, const std::string& merchantId, const std::string& bankId,
                    const std::string& batch, int days, std::string& itemNo, std::string& amount,
                    int64_t* rowId = nullptr) {
  if (Trim(approval).empty()) return false;
  Select(database,
         "select * from qvtransaction where trantype in (3, 11, 12, 13) and accountx = ? and amt > 0"
         " and date_time_local > ? and hosttransid is null and resultcode = '000' and merchantid = ? and bankid = ?"
         " and (trim(origHostTransId) = ?"
         " or (trantype in (12, 13) and ifnull(origHostTransId,'') = '' and trim(approvalcode) = ?))"
         " and (? = '' or batchno = ?) order by qvid desc",
         {MaskAccount(account), DaysAgo(days), merchantId, bankId, Trim(approval), Trim(approval), batch, batch});
  struct TCompletion {
    int64_t Id;
    std::string Item;
    std::string Batch;
    std::string Cents;
  };
  std::vector<TCompletion> completions;
  while (NextOfAccount(database, decryptor, account)) {
    completions.push_back({RowId(Field(database, "QVID")), Field(database, "ITEMNO"), Field(database, "BATCHNO"),
                           Trim(Field(database, "AMT"))});
  }
  for (TCompletion& completion : completions) {
    Select(database,
           "select * from qvtransaction where QVID > ? and trantype = 6 and resultcode = '000' and accountx = ?"
           " and itemno = ? and batchno = ? and merchantid = ? and bankid = ?",
           {completion.Id, MaskAccount(account), completion.Item, completion.Batch, merchantId, bankId});
    if (NextOfAccount(database, decryptor, account)) continue;
    // A partial reversal stored right after the completion gives its amount.
    Select(database, "select * from qvtransaction where QVID = ?", {completion.Id + 1});
    if (database.Next() && Trim(Field(database, "TRANTYPE")) == "8") completion.Cents = Trim(Field(database, "AMT"));
    itemNo = Trim(completion.Item);
    amount = CentsAsDollars(completion.Cents);
    if (rowId != nullptr) *rowId = completion.Id;
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The merchant's newest approved balance or force balance at the first
// processor: the rows stored before it belong to settled batches.
int64_t LastSettle(TQVDatabase& database, const std::string& merchantId, const std::string& bankId) {
  Select(database,
         "select ifnull(max(qvid), -1) as SETTLED from qvtransaction where qvprocessor = 1 and trantype in (301, 302)"
         " and resultcode = '000' and ifnull(merchantid, '') in ('', ?) and ifnull(bankid, '') in ('', ?)",
         {merchantId, bankId});
  return database.Next() ? RowId(Field(database, "SETTLED")) : -1;
}

// The stored kinds a chain of items holds, for the look-up's query.
std::string ItemChainTypes() {
  std::string types;
  for (const TChainRowKind& kind : kChainRows) {
    if (kind.Kind == TChainKind::PreAuthorization) continue;
    types += (types.empty() ? "" : ", ") + std::to_string(kind.TranType);
  }
  return types;
}

// Whether the open batch holds item `item` (of batch `batch`, when named)
// for a card other than `account`, or `batch` names a batch other than the
// open one: a void or an adjustment sent as named would reach another
// transaction than the point of sale meant (the host takes an item number
// as one of its open batch).
bool HeldForAnother(TQVDatabase& database, const TQVEncrypt& decryptor, const std::string& account,
                    const std::string& item, const std::string& batch, const std::string& merchantId,
                    const std::string& bankId, int64_t settled, bool returning) {
  Select(database,
         "select account, itemno, batchno from qvtransaction where qvprocessor = 1 and qvid > ?"
         " and ifnull(itemno, '') <> '' and ifnull(batchno, '') <> '' and resultcode in ('000','0P1','006')"
         " and merchantid = ? and bankid = ? order by qvid",
         {settled, merchantId, bankId});
  std::string open;
  bool another = false;
  while (database.Next()) {
    open = HostNumberKey(Field(database, "BATCHNO"));
    if (HostNumberKey(Field(database, "ITEMNO")) != item) continue;
    if (decryptor.DecryptString(Field(database, "ACCOUNT")) != account) another = true;
  }
  const bool otherBatch = !batch.empty() && !open.empty() && batch != open;
  // A return goes to the card presented whatever batch its sale was in: only
  // another card's item of the open batch is no sale of its.
  if (returning) return another && !otherBatch;
  return otherBatch || another;
}

}  // namespace

TItemOutcome FindOriginalItem(TFollowUp kind, const std::string& account, const TOriginalAsk& request,
                              const std::string& merchantId, const std::string& bankId, TOriginalItem& found) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  constexpr int kDays = 2;
  TOriginalAsk ask = request;
  // "item/batch" where the point of sale names the batch too.
  std::string& askedItem = ask[TOriginalKey::Item];
  const size_t slash = askedItem.find('/');
  const std::string item = HostNumberKey(askedItem.substr(0, slash));
  const std::string batch = slash == std::string::npos ? "" : HostNumberKey(askedItem.substr(slash + 1));
  askedItem = item.empty() ? "" : (batch.empty() ? item : item + "/" + batch);
  ask[TOriginalKey::ApprovalCode] = Trim(ask[TOriginalKey::ApprovalCode]);
  ask[TOriginalKey::Amount] = CentsKey(ask[TOriginalKey::Amount]);
  if (!ask[TOriginalKey::Amount].empty() && ask[TOriginalKey::Amount].front() == '-') {
    ask[TOriginalKey::Amount].erase(0, 1);
  }
  // A return of unknown outcome counts against the sale it names until it
  // is settled.
  Select(database,
         "select qvid, trantype, itemno, batchno, account, posentrymode, approvalcode, origHostTransId,"
         " acquirerrefdata, receiptno_raw, amt, resultcode, description from qvtransaction"
         " where date_time_local > ? and accountx = ? and merchantid = ? and bankid = ?"
         " and (resultcode in ('000','0P1','006')"
         " or (resultcode = ? and trantype in (4, 5) and ifnull(origHostTransId, '') <> ''))"
         " and trantype in (" + ItemChainTypes() + ") order by qvid",
         {DaysAgo(kDays), MaskAccount(account), merchantId, bankId, std::string(kOutcomeUnknownCode)});
  std::vector<TChainRow> rows;
  while (NextOfAccount(database, decryptor, account)) {
    if (IsUnknownOutcome(Trim(Field(database, "RESULTCODE"))) && !UnknownRefundStands(Field(database, "DESCRIPTION"))) {
      continue;
    }
    TChainRow row;
    row.Unknown = IsUnknownOutcome(Trim(Field(database, "RESULTCODE")));
    row.Id = RowId(Field(database, "QVID"));
    row.TranType = static_cast<int>(RowId(Field(database, "TRANTYPE")));
    row.ItemNo = Field(database, "ITEMNO");
    row.BatchNo = Field(database, "BATCHNO");
    row.ApprovalCode = Field(database, "APPROVALCODE");
    row.Completed = Field(database, "ORIGHOSTTRANSID");
    row.Refunds = Trim(row.Completed);
    row.Receipt = Field(database, "RECEIPTNO_RAW");
    row.Cents = Field(database, "AMT");
    row.PosEntryMode = Field(database, "POSENTRYMODE");
    // A partial reversal the issuer refused left the amount where it was.
    const std::string issuer = LetterCodedField(Field(database, "ACQUIRERREFDATA"), 'e');
    row.Refused = row.TranType == 8 && !issuer.empty() && issuer != "00";
    rows.push_back(std::move(row));
  }
  const std::vector<TChainRow> inHand = ReturnsInKdrComsHand(database, account, merchantId, bankId);
  rows.insert(rows.end(), inHand.begin(), inHand.end());
  std::vector<TItemChain> chains = ItemChains(rows);
  // A void of the item under another card's row takes it back too.
  const std::vector<std::string> voided = VoidedItems(database, merchantId, bankId, kDays + 1);
  std::vector<TOriginalCandidate> candidates;
  for (TItemChain& chain : chains) {
    chain.Candidate.Voided =
        chain.Candidate.Voided || Contains(voided, HostNumberKey(chain.ItemNo) + "/" + Trim(chain.BatchNo));
    candidates.push_back(chain.Candidate);
  }
  const int64_t settled = LastSettle(database, merchantId, bankId);
  const TOriginalMatch match = FindOriginal(kind, ask, candidates);
  switch (match.Outcome) {
    case TOriginalOutcome::Found: {
      const TItemChain& chain = chains[static_cast<size_t>(match.Index)];
      // A settled batch's item number is another item of the open batch now.
      if (kind != TFollowUp::ReturnByReference && chain.FirstId < settled) return TItemOutcome::Closed;
      // Its item number names a later transaction at the host now.
      if (chain.Renumbered) return TItemOutcome::HeldForAnother;
      found.ItemNo = chain.ItemNo;
      found.BatchNo = chain.BatchNo;
      found.PosEntryMode = chain.PosEntryMode;
      found.Cents = chain.Cents;
      found.RefundedCents = RefundedCents(chains, chain);
      found.UnknownRefundCents = chain.UnknownRefundCents;
      return TItemOutcome::Found;
    }
    case TOriginalOutcome::Ambiguous:
      return TItemOutcome::Ambiguous;
    case TOriginalOutcome::Taken:
      return TItemOutcome::Taken;
    case TOriginalOutcome::NotFound:
      break;
  }
  for (TOriginalCandidate& candidate : candidates) candidate.Kind = TChainKind::Unknown;
  if (FindOriginal(kind, ask, candidates).Outcome != TOriginalOutcome::NotFound) return TItemOutcome::OtherKind;
  if (!item.empty() && HeldForAnother(database, decryptor, account, item, batch, merchantId, bankId, settled,
                                       kind == TFollowUp::ReturnByReference)) {
    return TItemOutcome::HeldForAnother;
  }
  return TItemOutcome::NotFound;
}

void NameRefundedSale(const std::string& qvid, const std::string& sale) {
  if (Trim(qvid).empty() || sale.empty()) return;
  TQVDatabase database;
  database.ExecWaiting(
      "update qvtransaction set ORIGHOSTTRANSID = ? where QVID = ? and trantype in (4, 5)"
      " and ifnull(ORIGHOSTTRANSID, '') = ''",
      {sale, RowId(qvid)});
}

TOriginalOutcome FindPreAuthorization(TFollowUp kind, const std::string& account, const TOriginalAsk& request,
                                      const std::string& merchantId, const std::string& bankId,
                                      TPreAuthorization& found) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  TOriginalAsk ask = request;
  ask[TOriginalKey::ApprovalCode] = Trim(ask[TOriginalKey::ApprovalCode]);
  ask[TOriginalKey::Amount] = CentsKey(ask[TOriginalKey::Amount]);
  Select(database,
         "select * from qvtransaction where trantype = 7 and accountx = ? and amt != -1 and date_time_local > ?"
         " and hosttransid is null and resultcode = '000' and merchantid = ? and bankid = ?"
         " order by qvid desc",
         {MaskAccount(account), DaysAgo(60), merchantId, bankId});
  std::vector<TPreAuthorization> rows;
  std::vector<TOriginalCandidate> candidates;
  while (NextOfAccount(database, decryptor, account)) {
    TPreAuthorization pre;
    pre.Swiped = Upper(Trim(Field(database, "ACCOUNTENTRY"))) == "S";
    pre.AMT = Trim(Field(database, "AMT"));
    pre.AUTHCHAR = Field(database, "AUTHCHAR");
    pre.AUTHTRANSID = Field(database, "AUTHTRANSID");
    pre.POSENTRYMODE = Field(database, "POSENTRYMODE");
    pre.ACQUIRERREFDATA = Field(database, "ACQUIRERREFDATA");
    pre.MARKETDATA = Field(database, "MARKETDATA");
    pre.CVVRESULT = Field(database, "CVVRESULT");
    pre.AVSRESULT = Field(database, "AVSRESULT");
    pre.RECEIPTNO = Field(database, "RECEIPTNO");
    pre.APPROVALCODE = Trim(Field(database, "APPROVALCODE"));
    TOriginalCandidate candidate;
    candidate[TOriginalKey::ApprovalCode] = pre.APPROVALCODE;
    // The first processor's pre-authorisation row keeps the receipt only as
    // the point of sale sent it.
    candidate[TOriginalKey::Receipt] = Field(database, "RECEIPTNO_RAW");
    candidate[TOriginalKey::Amount] = pre.AMT;
    candidate.Kind = TChainKind::PreAuthorization;
    rows.push_back(std::move(pre));
    candidates.push_back(std::move(candidate));
  }
  // Its completions are of its chain: the approval code the host gave each
  // (told to the point of sale) names the pre-authorisation too.
  Select(database,
         "select trantype, account, approvalcode, origHostTransId from qvtransaction"
         " where trantype in (3, 11, 12, 13)"
         " and accountx = ? and date_time_local > ? and resultcode = '000' and merchantid = ? and bankid = ?"
         " and ifnull(origHostTransId, '') <> ''",
         {MaskAccount(account), DaysAgo(60), merchantId, bankId});
  while (NextOfAccount(database, decryptor, account)) {
    const TChainRowKind* kind = ChainRowKind(static_cast<int>(RowId(Field(database, "TRANTYPE"))));
    const std::string code = Trim(Field(database, "APPROVALCODE"));
    if (kind == nullptr || !kind->TellsApproval || code.empty()) continue;
    const std::string completed = Trim(Field(database, "ORIGHOSTTRANSID"));
    for (TOriginalCandidate& candidate : candidates) {
      if (candidate[TOriginalKey::ApprovalCode] == completed) {
        candidate.Chain[static_cast<size_t>(TOriginalKey::ApprovalCode)].push_back(code);
      }
    }
  }
  // Completed: an approved completion that keeps its approval code, which no
  // void took back since.
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string item;
    std::string amount;
    candidates[i].Completed = FindCompletion(database, decryptor, account, rows[i].APPROVALCODE, merchantId, bankId,
                                             "", 60, item, amount);
  }
  const TOriginalMatch match = FindOriginal(kind, ask, candidates);
  if (match.Index >= 0) found = rows[static_cast<size_t>(match.Index)];
  return match.Outcome;
}

bool FindCompletionInBatch(const std::string& account, const std::string& approval, const std::string& merchantId,
                           const std::string& bankId, std::string& itemNo, std::string& amount) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  // The merchant's own batch at the first processor: another merchant's or
  // processor's newer row belongs to another batch.
  Select(database,
         "select batchno, qvid from qvtransaction where batchno is not null and resultcode = '000'"
         " and qvprocessor = 1 and merchantid = ? and bankid = ? order by qvid desc limit 1",
         {merchantId, bankId});
  const std::string batch = database.Next() ? Field(database, "BATCHNO") : "";
  if (batch.empty()) return false;
  return FindCompletion(database, decryptor, account, approval, merchantId, bankId, batch, 2, itemNo, amount);
}

bool CompletedInClosedBatch(const std::string& account, const std::string& approval, const std::string& merchantId,
                            const std::string& bankId) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  std::string itemNo;
  std::string amount;
  int64_t id = -1;
  if (!FindCompletion(database, decryptor, account, approval, merchantId, bankId, "", 60, itemNo, amount, &id)) {
    return false;
  }
  return id < LastSettle(database, merchantId, bankId);
}

}  // namespace quorlen
