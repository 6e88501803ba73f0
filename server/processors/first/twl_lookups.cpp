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
#include "common/store/qv_database.h"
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

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

namespace {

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
// code that no void took back, in `batch` (any batch when empty) of the last
// `days` days: its item and its amount in dollars (that of a partial
// reversal stored right after it, where there is one). A completion row keeps
// the approval code it completed; a row stored before it did is known by
// its own approval code, as the host gave it then.
bool FindCompletion(TQVDatabase& database, const TQVEncrypt& decryptor, const std::string& account,
                    const std::string& approval, const std::string& merchantId, const std::string& bankId,
                    const std::string& batch, int days, std::string& itemNo, std::string& amount) {
  if (Trim(approval).empty()) return false;
  Select(database,
         "select * from qvtransaction where trantype in (12, 13) and accountx = ? and amt > 0"
         " and date_time_local > ? and hosttransid is null and resultcode = '000' and merchantid = ? and bankid = ?"
         " and (trim(origHostTransId) = ? or (ifnull(origHostTransId,'') = '' and trim(approvalcode) = ?))"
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
    return true;
  }
  return false;
}

}  // namespace

TOriginalOutcome FindOriginalItem(TFollowUp kind, const std::string& account, const TOriginalAsk& request,
                                  const std::string& merchantId, const std::string& bankId, TOriginalItem& found) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  constexpr int kDays = 2;
  TOriginalAsk ask = request;
  ask[TOriginalKey::Item] = ItemKey(ask[TOriginalKey::Item]);
  ask[TOriginalKey::ApprovalCode] = Trim(ask[TOriginalKey::ApprovalCode]);
  ask[TOriginalKey::Amount] = CentsKey(ask[TOriginalKey::Amount]);
  // Voids, pre-authorisations and settlements are no originals of a void.
  Select(database,
         "select qvid, itemno, batchno, account, trantype, posentrymode, approvalcode, receiptno_raw, amt"
         " from qvtransaction where date_time_local > ? and accountx = ? and merchantid = ? and bankid = ?"
         " and (itemno != '' or trantype = 8) and resultcode in ('000','0P1','006')"
         " and trantype not in (6, 7, 10) and (trantype < 100 or trantype >= 200)"
         " order by qvid desc",
         {DaysAgo(kDays), MaskAccount(account), merchantId, bankId});
  struct TRow {
    int64_t Id;
    bool Reversal;
    std::string PosEntryMode;
    TOriginalCandidate Candidate;
  };
  std::vector<TRow> rows;
  while (NextOfAccount(database, decryptor, account)) {
    TRow row{RowId(Field(database, "QVID")), Trim(Field(database, "TRANTYPE")) == "8",
             Trim(Field(database, "POSENTRYMODE")), {}};
    row.Candidate[TOriginalKey::Item] = ItemKey(Field(database, "ITEMNO"));
    row.Candidate[TOriginalKey::Reference] = Trim(Field(database, "BATCHNO"));
    row.Candidate[TOriginalKey::ApprovalCode] = Trim(Field(database, "APPROVALCODE"));
    row.Candidate[TOriginalKey::Receipt] = Field(database, "RECEIPTNO_RAW");
    row.Candidate[TOriginalKey::Amount] = Trim(Field(database, "AMT"));
    rows.push_back(std::move(row));
  }
  // A partial reversal stands for the row stored just before it: its item,
  // batch and approval, with the amount it was brought down to.
  for (TRow& row : rows) {
    if (!row.Reversal) continue;
    Select(database, "select itemno, batchno, posentrymode, approvalcode from qvtransaction where qvid = ?",
           {row.Id - 1});
    if (!database.Next()) continue;
    row.Candidate[TOriginalKey::Item] = ItemKey(Field(database, "ITEMNO"));
    row.Candidate[TOriginalKey::Reference] = Trim(Field(database, "BATCHNO"));
    row.Candidate[TOriginalKey::ApprovalCode] = Trim(Field(database, "APPROVALCODE"));
    row.PosEntryMode = Trim(Field(database, "POSENTRYMODE"));
  }
  // One item is one original: its newest row (a reduced completion's
  // reversal) speaks for it.
  const std::vector<std::string> voided = VoidedItems(database, merchantId, bankId, kDays + 1);
  std::vector<std::string> seen;
  std::vector<TOriginalCandidate> candidates;
  std::vector<const TRow*> of;
  for (const TRow& row : rows) {
    const std::string item = row.Candidate[TOriginalKey::Item] + "/" + row.Candidate[TOriginalKey::Reference];
    if (row.Candidate[TOriginalKey::Item].empty() || Contains(seen, item)) continue;
    seen.push_back(item);
    candidates.push_back(row.Candidate);
    candidates.back().Voided = Contains(voided, item);
    candidates.back()[TOriginalKey::Reference].clear();
    of.push_back(&row);
  }
  const TOriginalMatch match = FindOriginal(kind, ask, candidates);
  if (match.Outcome == TOriginalOutcome::Found) {
    const TRow& row = *of[static_cast<size_t>(match.Index)];
    found.ItemNo = row.Candidate[TOriginalKey::Item];
    found.BatchNo = row.Candidate[TOriginalKey::Reference];
    found.PosEntryMode = row.PosEntryMode;
  }
  return match.Outcome;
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
    rows.push_back(std::move(pre));
    candidates.push_back(std::move(candidate));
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

}  // namespace quorlen
