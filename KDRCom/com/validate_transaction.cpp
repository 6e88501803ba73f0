#include "KDRCom/com/validate_transaction.h"

#include <string>

#include "KDRCom/storage/error_log.h"
#include "common/crypto/key_material.h"
#include "common/store/host_total_mark.h"
#include "common/store/unknown_outcome_row.h"
#include "linkservers/support/leading_integer.h"
#include "linkservers/support/videre_binding.h"

namespace quorlen {

namespace {

using TColumn = std::string TQVTransactionValues::*;

struct TReadColumn {
  const char* Name;
  TColumn Field;
  bool Encrypted;
};

#define QUORLEN_READ(NAME) {#NAME, &TQVTransactionValues::NAME, false}
#define QUORLEN_READ_ENCRYPTED(NAME) {#NAME, &TQVTransactionValues::NAME, true}

// The columns of the first schema that the check reads, ROUTINGNO aside; the
// account and check columns are stored encrypted.
constexpr TReadColumn kReadColumns[] = {
    QUORLEN_READ(QVID),
    QUORLEN_READ(QVPROCESSOR),
    QUORLEN_READ(QVVERSION),
    QUORLEN_READ(QVRECORDVERSION),
    QUORLEN_READ(QVTRANSTATUS),
    QUORLEN_READ(TRANTYPE),
    QUORLEN_READ_ENCRYPTED(ACCOUNT),
    QUORLEN_READ(ACCOUNTX),
    QUORLEN_READ(ACCOUNTTYPE),
    QUORLEN_READ(ACCOUNTENTRY),
    QUORLEN_READ(EXPYYMM),
    QUORLEN_READ(AMT),
    QUORLEN_READ(AMT2),
    QUORLEN_READ(BATCHAMT),
    QUORLEN_READ(CASHBACKAMT),
    QUORLEN_READ(ORIGAMT),
    QUORLEN_READ(SALESTAXAMT),
    QUORLEN_READ(MERCHANTID),
    QUORLEN_READ(BANKID),
    QUORLEN_READ(HOSTTRANSID),
    QUORLEN_READ(ORIGHOSTTRANSID),
    QUORLEN_READ(ITEMNO),
    QUORLEN_READ(BATCHNO),
    QUORLEN_READ(MERCHANTTYPE),
    QUORLEN_READ(DATE_TIME),
    QUORLEN_READ(DATE_TIME_LOCAL),
    QUORLEN_READ(ACQUIRERREFDATA),
    QUORLEN_READ(APPROVALCODE),
    QUORLEN_READ(AUTHCHAR),
    QUORLEN_READ(AUTHORIZATIONNO),
    QUORLEN_READ(AUTHTRANSID),
    QUORLEN_READ(AVSRESULT),
    QUORLEN_READ_ENCRYPTED(CHECK_ACCOUNTNO),
    QUORLEN_READ_ENCRYPTED(CHECK_CUSTOMERID),
    QUORLEN_READ_ENCRYPTED(CHECK_MICR),
    QUORLEN_READ_ENCRYPTED(CHECK_CHECKNO),
    QUORLEN_READ_ENCRYPTED(CHECK_ROUTINGDATA),
    QUORLEN_READ_ENCRYPTED(CHECK_STATECODE),
    QUORLEN_READ(CLERK),
    QUORLEN_READ(CLERK_RAW),
    QUORLEN_READ(CLIENTIPADDRESS),
    QUORLEN_READ(CURRENCY),
    QUORLEN_READ(CVVRESULT),
    QUORLEN_READ(DEBIT_ACCOUNTTYPE),
    QUORLEN_READ(DEBIT_REFERENCENO),
    QUORLEN_READ(DEBIT_TRACENO),
    QUORLEN_READ(DESCRIPTION),
    QUORLEN_READ(GIFT_BALANCEAMT),
    QUORLEN_READ(GIFT_PREVBALANCEAMT),
    QUORLEN_READ(MARKETDATA),
    QUORLEN_READ(POSENTRYMODE),
    QUORLEN_READ(RECEIPTNO),
    QUORLEN_READ(RECEIPTNO_RAW),
    QUORLEN_READ(REGISTER),
    QUORLEN_READ(REGISTER_RAW),
    QUORLEN_READ(RESULTCODE),
    QUORLEN_READ(REVERSALNO),
    QUORLEN_READ(TERMINALID),
    QUORLEN_READ(TRANSTATUS),
    QUORLEN_READ(SETTLE_BATCHCNT),
    QUORLEN_READ(SETTLE_CCPURCHASECNT),
    QUORLEN_READ(SETTLE_CCPURCHASEAMT),
    QUORLEN_READ(SETTLE_CCRETURNCNT),
    QUORLEN_READ(SETTLE_CCRETURNAMT),
    QUORLEN_READ(SETTLE_DBPURCHASECNT),
    QUORLEN_READ(SETTLE_DBPURCHASEAMT),
    QUORLEN_READ(SETTLE_DBRETURNCNT),
    QUORLEN_READ(SETTLE_DBRETURNAMT),
};

#undef QUORLEN_READ
#undef QUORLEN_READ_ENCRYPTED

static_assert(std::size(kReadColumns) == 68);

// The row of an unknown outcome holds no answer of the host: the check
// compares with the host's last answer before it.
const std::string kLastTranQuery =
    std::string("select * from qvtransaction \t\t\t\t\t\t\t  where qvid = (select max(qvid) from qvtransaction where "
                "\t\t\t\t\t\t\t                qvprocessor = 1 and ifnull(resultcode, '') <> '") +
    kOutcomeUnknownCode + "')";
constexpr const char* kLastApprovedTranQuery =
    "select * from qvtransaction \t\t\t\t\twhere \t\t\t\t\t\tqvid > (select max(qvid)-200 from qvtransaction) "
    "\t\t\t\t\t\tand qvprocessor = 1 \t\t\t\t\t\tand resultcode = '000' \t\t\t\t\torder by qvid desc "
    "\t\t\t\t\tlimit 1";

// How a transaction moves the host's batch total. The host's answer gives a
// credit's amount with its sign (a return's "-400"), so the kind, not the
// sign, says which way the amount moves the total: like is compared with like,
// and an ordinary return never reads as a total that lacks the sale before it.
enum class TBatchEffect { Raises, Lowers, Keeps, Ignored, None };

struct TTypeEffect {
  const char* TranType;
  TBatchEffect Effect;
};

// Every kind the link sends moves the total as the host moves it: purchases,
// forces, completions and debit purchases, overrides included, raise it;
// returns, debit returns and reversals lower it; a pre-authorisation holds
// funds outside the batch and keeps it; adjustments and partial reversals
// leave the check out. A completion sent as an override has no type of its
// own ("999", the type of every name the mapping lacks); among the kinds
// checked it is the only one. A void is worked out from its row (EffectOf).
constexpr TTypeEffect kTypeEffects[] = {
    {"1", TBatchEffect::Raises},   {"2", TBatchEffect::Raises},   {"3", TBatchEffect::Raises},
    {"11", TBatchEffect::Raises},  {"12", TBatchEffect::Raises},  {"999", TBatchEffect::Raises},
    {"100", TBatchEffect::Raises}, {"102", TBatchEffect::Raises}, {"4", TBatchEffect::Lowers},
    {"5", TBatchEffect::Lowers},   {"101", TBatchEffect::Lowers}, {"103", TBatchEffect::Lowers},
    {"104", TBatchEffect::Lowers}, {"7", TBatchEffect::Keeps},    {"8", TBatchEffect::Ignored},
    {"9", TBatchEffect::Ignored},
};

constexpr const char* kVoidType = "6";
constexpr const char* kApprovedVerbiages[] = {"AP", "APPROVED", "AP BATCH MISMATCH"};

// A void takes its item out of the batch: the void of a return raises the
// total by the return's amount, the void of a sale lowers it.
TBatchEffect EffectOf(const CTranData& row) {
  if (row.TRANTYPE == kVoidType) return row.IsReturnVoid ? TBatchEffect::Raises : TBatchEffect::Lowers;
  for (const TTypeEffect& type : kTypeEffects) {
    if (row.TRANTYPE == type.TranType) return type.Effect;
  }
  return TBatchEffect::None;
}

// A stored row keeps the host's verbiage before any note of ours.
bool IsApproved(const CTranData& row) {
  const std::string verbiage = HostVerbiage(row.DESCRIPTION);
  for (const char* approved : kApprovedVerbiages) {
    if (verbiage == approved) return true;
  }
  return false;
}

std::int64_t Amount(const std::string& text) { return LeadingIntegerOrZero(text); }

// An amount without its sign.
std::int64_t Unsigned(const std::string& text) {
  const std::int64_t amount = Amount(text);
  return amount < 0 ? -amount : amount;
}

// What an approved row did to the batch total; nothing for a row that moved
// it by nothing we can tell (declined, an adjustment, a kind of no effect).
std::optional<std::int64_t> MovedTotalBy(const CTranData& row) {
  if (!IsApproved(row)) return std::nullopt;
  switch (EffectOf(row)) {
    case TBatchEffect::Raises:
      return Unsigned(row.AMT);
    case TBatchEffect::Lowers:
      return -Unsigned(row.AMT);
    case TBatchEffect::Keeps:
    case TBatchEffect::Ignored:
    case TBatchEffect::None:
      break;
  }
  return std::nullopt;
}

}  // namespace

int CValidateTransaction::Validate(const CTranData& current, CTranData* lastRead) {
  CTranData last;
  (void)GetLastTran(last);
  if (lastRead != nullptr) *lastRead = last;
  // A void counts by what it cancelled, so its mark is worked out for the
  // answer being checked.
  CTranData checked = current;
  if (checked.TRANTYPE == kVoidType) {
    CQVDatabase database;
    checked.IsReturnVoid = IsVoidOfApprovedReturn(database, checked);
  }
  return CheckTransaction(last, checked);
}

bool CValidateTransaction::GetLastTran(CTranData& row) { return ReadRow(kLastTranQuery, row); }

bool CValidateTransaction::GetLastApprovedTran(CTranData& row) { return ReadRow(kLastApprovedTranQuery, row); }

bool CValidateTransaction::ReadRow(const std::string& query, CTranData& row) {
  CQVDatabase database;
  const CVIDere videre;
  const std::string passphrase = LocalServerPassPhrase();
  database.Exec(query);
  if (!database.First()) {
    row.Clear();
    return false;
  }
  for (const TReadColumn& column : kReadColumns) {
    const std::string value = database.FieldByName(column.Name).AsString();
    row.*column.Field = column.Encrypted ? videre.DecryptString(value, passphrase) : value;
  }
  row.IsReturnVoid = row.TRANTYPE == kVoidType && IsVoidOfApprovedReturn(database, row);
  return true;
}

bool CValidateTransaction::IsVoidOfApprovedReturn(CQVDatabase& database, const CTranData& row) {
  database.Exec(
      "select trantype from qvtransaction where qvprocessor = 1 and batchno = ? and itemno = ? and merchantid = ?"
      " and bankid = ? and trantype in (4, 5) and accountx = ? and resultcode = '000'",
      {row.BATCHNO, row.ITEMNO, row.MERCHANTID, row.BANKID, row.ACCOUNTX});
  return database.RecordCount() > 0;
}

int CValidateTransaction::CheckTransaction(const CTranData& last, const CTranData& current) {
  std::optional<std::int64_t> difference;
  const bool batchOk = ValidateBatchAmt(last, current, difference);
  const bool dupe = IsApDupe(current);
  if (!dupe && batchOk) return 0;
  if (IsPrevTranReversed(last, current, difference)) return kPreviousTranReversed;
  if (!dupe) return 0;
  if (IsDupeNotStored(last, current)) return kDupeNotStored;
  return 0;
}

bool CValidateTransaction::ValidateBatchAmt(const CTranData& last, const CTranData& current,
                                            std::optional<std::int64_t>& difference) {
  if (last.BATCHNO != current.BATCHNO) return true;
  std::int64_t expected = 0;
  bool ignored = false;
  RunGuarded("CValidateTransaction::ValidateBatchAmt", [&] {
    const std::int64_t lastTotal = Amount(last.BATCHAMT);
    const std::int64_t amount = IsApproved(current) ? Unsigned(current.AMT) : 0;
    switch (EffectOf(current)) {
      case TBatchEffect::Raises:
        expected = lastTotal + amount;
        break;
      case TBatchEffect::Lowers:
        expected = lastTotal - amount;
        break;
      case TBatchEffect::Keeps:
        expected = lastTotal;
        break;
      case TBatchEffect::Ignored:
        ignored = true;
        return;
      case TBatchEffect::None:
        break;
    }
    difference = expected - Amount(current.BATCHAMT);
  });
  if (ignored) return true;
  const std::int64_t reported = Amount(current.BATCHAMT);
  return expected == reported || reported == 0;
}

bool CValidateTransaction::IsApDupe(const CTranData& current) { return current.DESCRIPTION == "AP DUPE"; }

bool CValidateTransaction::IsPrevTranReversed(const CTranData& last, const CTranData& current,
                                              const std::optional<std::int64_t>& difference) {
  if (!difference.has_value() || *difference == 0 || last.BATCHNO != current.BATCHNO) return false;
  const std::optional<std::int64_t> moved = MovedTotalBy(last);
  return moved.has_value() && *moved == *difference;
}

bool CValidateTransaction::IsDupeNotStored(const CTranData& last, const CTranData& current) {
  CQVDatabase database;
  if (last.ITEMNO == current.ITEMNO && last.BATCHNO == current.BATCHNO) return false;
  if (last.DATE_TIME.size() < 10) return false;
  database.Exec(
      "select qvid from qvtransaction where date_time > ? and itemno = ? and batchno = ? and resultcode = '000'",
      {current.DATE_TIME.substr(0, 10), current.ITEMNO, current.BATCHNO});
  return database.RecordCount() == 0;
}

}  // namespace quorlen
