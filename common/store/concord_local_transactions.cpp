/*
 * Turns the texts of one EFSNet call into a transaction row and stores it when the settings ask
 * for it. CallRow copies the plain texts through a table of member pointers, then fills the
 * columns that need working out. SaveTransaction checks KeepsCalls first, builds the row, and
 * hands it to StoreHostOutcome together with the database, the row writer and a spool. A row that
 * ends up stored later is logged and still counts as saved.
 */
#include "common/store/concord_local_transactions.h"

#include <cstdint>

#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"
#include "common/settings/concord_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/row_spool.h"
#include "common/base/qv_constants.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

inline constexpr const char* kEfsNetProcessor = "2";

// One copy rule: the row's column and the record's text it comes from, as member pointers, so that
// a single loop in CallRow serves them all.
struct TCopiedColumn {
  std::string TQVTransactionValues::*Column;
  std::string TConcordCallRecord::*Text;
};

// The texts stored as they are; the worked-out columns follow in ToRow.
constexpr TCopiedColumn kCopiedColumns[] = {
    {&TQVTransactionValues::ACCOUNT, &TConcordCallRecord::AccountNumber},
    {&TQVTransactionValues::SALESTAXAMT, &TConcordCallRecord::SalesTaxAmount},
    {&TQVTransactionValues::RECEIPTNO, &TConcordCallRecord::ReferenceNumber},
    {&TQVTransactionValues::CLERK, &TConcordCallRecord::CashierNumber},
    {&TQVTransactionValues::CURRENCY, &TConcordCallRecord::Currency},
    {&TQVTransactionValues::CLIENTIPADDRESS, &TConcordCallRecord::ClientIPAddress},
    {&TQVTransactionValues::ORIGHOSTTRANSID, &TConcordCallRecord::OrigTransactionID},
    {&TQVTransactionValues::ORIGAMT, &TConcordCallRecord::OrigTransactionAmount},
    {&TQVTransactionValues::RESULTCODE, &TConcordCallRecord::ResultCode},
    {&TQVTransactionValues::DESCRIPTION, &TConcordCallRecord::ResultMessage},
    {&TQVTransactionValues::APPROVALCODE, &TConcordCallRecord::ApprovalNumber},
    {&TQVTransactionValues::AVSRESULT, &TConcordCallRecord::AVSResponseCode},
    {&TQVTransactionValues::CVVRESULT, &TConcordCallRecord::CVVResponseCode},
    {&TQVTransactionValues::HOSTTRANSID, &TConcordCallRecord::TransactionID},
    {&TQVTransactionValues::RECEIPTNO_RAW, &TConcordCallRecord::CustomRefNumber},
    {&TQVTransactionValues::CLERK_RAW, &TConcordCallRecord::CustomClerk},
    {&TQVTransactionValues::REGISTER_RAW, &TConcordCallRecord::CustomRegister},
    {&TQVTransactionValues::MERCHANTID, &TConcordCallRecord::StoreID},
};

// A balance the service gave in a form that is not an amount costs the row
// nothing but the balance itself.
std::string BalanceDigits(const std::string& balance) {
  // A blank balance is ordinary and gives an empty column without a log line.
  if (Trim(balance).empty()) return "";
  int64_t cents = 0;
  if (ParseAmountToCents(balance, cents)) return std::to_string(cents);
  TransactLog(true, 1, "SaveTransaction- balance not stored, not an amount: " + balance);
  return "";
}

}  // namespace

TQVTransactionValues TConcordLocalTransactions::CallRow(const TConcordCallRecord& record) {
  TQVTransactionValues row;
  // Columns not set here or below keep the values a new TQVTransactionValues starts with.
  for (const TCopiedColumn& copied : kCopiedColumns) row.*copied.Column = record.*copied.Text;
  row.QVPROCESSOR = kEfsNetProcessor;
  row.TRANTYPE = TQVDatabase::TranTypeCode(record.MethodName);
  row.ACCOUNTX = MaskAccount(record.AccountNumber);
  row.ACCOUNTTYPE = TQVDatabase::AccountTypeCode(record.AccountNumber);
  row.AMT = TQVDatabase::AmountDigits(record.TransactionAmount);
  // The year goes first: year "27" and month "05" give "2705".
  row.EXPYYMM = record.ExpirationYear + record.ExpirationMonth;
  row.GIFT_BALANCEAMT = BalanceDigits(record.BalanceAmount);
  row.ACCOUNTENTRY = TQVDatabase::AccountEntryCode(record.CCEntry);
  // Set before DATE_TIME, which falls back on it below.
  row.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow());
  // Every row has its date: the service's, or, where its answer has none (a
  // reversal's, a call of unknown outcome), the moment the row was written.
  row.DATE_TIME = TQVDatabase::HostDateTimeToSQL(record.TransactionDate, record.TransactionTime);
  if (row.DATE_TIME.empty()) row.DATE_TIME = row.DATE_TIME_LOCAL;
  return row;
}

bool TConcordLocalTransactions::KeepsCalls() { return TConcordINI().LocalTransactionFile; }

bool TConcordLocalTransactions::SaveTransaction(const TConcordCallRecord& record,
                                                std::string* storedId) const {
  // Emptied before the settings are looked at, so the caller's string never keeps an earlier id
  // when nothing is stored.
  if (storedId != nullptr) storedId->clear();
  // Calls that are not kept count as success, and neither the row nor the database object is made
  // for them.
  if (!KeepsCalls()) return true;
  const TQVTransactionValues row = CallRow(record);
  TQVDatabase database;
  TQVRowSpool spool = ServerSpool();
  // StoredLater is the one outcome handled apart, and it gets a log line. No outcome returns
  // false, so a caller learns of a failure by exception alone.
  if (StoreHostOutcome(database, row, ServerRowWriter(), spool, storedId) == TStoreOutcome::StoredLater) {
    TransactLog(true, 0, ReportStoredLater("SaveTransaction", row, EventSourceServer));
  }
  return true;
}

}  // namespace quorlen
