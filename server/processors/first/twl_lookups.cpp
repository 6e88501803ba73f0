#include "server/processors/first/twl_lookups.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/reports/report_detail_items.h"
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

bool FindOriginalItem(const std::string& account, const std::string& amount, const std::string& receipt,
                      const std::string& merchantId, const std::string& bankId, std::string& itemNo,
                      std::string& posEntryMode) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  // The exact cents of the amount: "12.5" is 1250, as any other reading of it.
  Select(database,
         "select itemno, date_time_local, account, trantype, posentrymode, qvid"
         " from qvtransaction where date_time_local > ? and accountx = ? and amt = ?"
         " and ifnull(receiptno_raw,'') = ? and merchantid = ? and bankid = ?"
         " and (itemno != '' or trantype = 8)"
         " and resultcode in ('000','0P1','006')"
         " and (trantype < 100 or trantype >= 200)"
         " order by date_time_local desc",
         {DaysAgo(2), MaskAccount(account), std::to_string(StrToPennies(amount)), receipt, merchantId, bankId});
  if (!NextOfAccount(database, decryptor, account)) return false;
  if (Trim(Field(database, "TRANTYPE")) != "8") {
    itemNo = Trim(Field(database, "ITEMNO"));
    posEntryMode = Trim(Field(database, "POSENTRYMODE"));
    return true;
  }
  // A partial reversal: the item is that of the row stored just before it.
  const int64_t id = RowId(Field(database, "QVID"));
  Select(database, "select itemno, posentrymode from qvtransaction where qvid = ?", {id - 1});
  if (database.Next()) {
    itemNo = Trim(Field(database, "ITEMNO"));
    posEntryMode = Trim(Field(database, "POSENTRYMODE"));
  } else {
    itemNo.clear();
    posEntryMode.clear();
  }
  return true;
}

bool FindPreAuthorization(const std::string& account, const std::string& approval, const std::string& merchantId,
                          const std::string& bankId, TPreAuthorization& found) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  Select(database,
         "select * from qvtransaction where trantype = 7 and accountx = ? and amt != -1 and date_time_local > ?"
         " and hosttransid is null and approvalcode = ? and resultcode = '000' and merchantid = ? and bankid = ?"
         " order by qvid desc",
         {MaskAccount(account), DaysAgo(60), approval, merchantId, bankId});
  if (!NextOfAccount(database, decryptor, account)) return false;
  found.Swiped = Upper(Trim(Field(database, "ACCOUNTENTRY"))) == "S";
  found.AMT = Trim(Field(database, "AMT"));
  found.AUTHCHAR = Field(database, "AUTHCHAR");
  found.AUTHTRANSID = Field(database, "AUTHTRANSID");
  found.POSENTRYMODE = Field(database, "POSENTRYMODE");
  found.ACQUIRERREFDATA = Field(database, "ACQUIRERREFDATA");
  found.MARKETDATA = Field(database, "MARKETDATA");
  found.CVVRESULT = Field(database, "CVVRESULT");
  found.AVSRESULT = Field(database, "AVSRESULT");
  found.RECEIPTNO = Field(database, "RECEIPTNO");
  found.MerchantType.clear();
  return true;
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
  Select(database,
         "select * from qvtransaction where trantype = 12 and accountx = ? and amt > 0 and date_time_local > ?"
         " and hosttransid is null and approvalcode = ? and resultcode = '000' and merchantid = ? and bankid = ?"
         " and batchno = ? order by qvid desc limit 1",
         {MaskAccount(account), DaysAgo(2), approval, merchantId, bankId, batch});
  if (!database.Next() || decryptor.DecryptString(Field(database, "ACCOUNT")) != account) return false;
  const int64_t id = RowId(Field(database, "QVID"));
  const std::string completionItem = Field(database, "ITEMNO");
  const std::string completionBatch = Field(database, "BATCHNO");
  std::string cents = Trim(Field(database, "AMT"));
  // A partial reversal stored right after the completion gives its amount.
  Select(database, "select * from qvtransaction where QVID = ?", {id + 1});
  if (database.Next() && Trim(Field(database, "TRANTYPE")) == "8") cents = Trim(Field(database, "AMT"));
  Select(database,
         "select * from qvtransaction where QVID > ? and trantype = 6 and resultcode = '000' and accountx = ?"
         " and itemno = ? and batchno = ? and merchantid = ? and bankid = ?",
         {id, MaskAccount(account), completionItem, completionBatch, merchantId, bankId});
  if (NextOfAccount(database, decryptor, account)) return false;
  itemNo = Trim(completionItem);
  amount = CentsAsDollars(cents);
  return true;
}

bool FindPreAuthApproval(const std::string& account, const std::string& receipt, const std::string& merchantId,
                         const std::string& bankId, std::string& approval) {
  TReportDetailItems report;
  // The request's merchant: the load keeps only the rows of its merchant.
  report.MerchantID = merchantId;
  const LocalDateTime today = LocalNow();
  report.Load("Date Range", {}, ToLocal(Now() - std::chrono::hours(24 * 60)), today);
  for (int i = report.Count() - 1; i >= 0; --i) {
    const ReportRecord& row = report.Row(i);
    if (row.Slot(rsTranType) == "CC Pre-Auth" && row.Slot(rsActionCode) == "000" &&
        row.Slot(rsAccount) == account && row.Slot(rsReceiptNo) == receipt &&
        row.Slot(rsMerchantID) == merchantId && row.Slot(rsBankID) == bankId) {
      approval = row.Slot(rsApprovalCode);
      return true;
    }
  }
  return false;
}

}  // namespace quorlen
