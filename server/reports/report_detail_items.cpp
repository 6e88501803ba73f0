/*
 * Builds the report's rows from one select over the transaction table joined to its processor,
 * entry and account-type tables. The constructor takes the merchant from the settings; a load
 * reads MerchantID again, so a caller can change it in between. The load clears the rows,
 * completes the fixed select text with the filter and merchant conditions, and turns each result
 * record into one row. Slots that it does not fill stay empty.
 */
#include "server/reports/report_detail_items.h"

#include <algorithm>
#include <cctype>

#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"

namespace quorlen {

namespace {

struct TTypeName {
  const char* Code;
  const char* Name;
};

// Codes are compared as whole text, so "1" never matches "100". The 300 to 302 names serve direct
// callers of TranTypeName, since the load's select stops at 299.
constexpr TTypeName kTypeNames[] = {
    {"1", "CC Purchase"},        {"2", "CC Purchase Override"}, {"3", "CC Force"},
    {"4", "CC Return"},          {"5", "CC Return Override"},   {"6", "CC Void"},
    {"7", "CC Pre-Auth"},        {"8", "CC Partial Reversal"},  {"9", "CC Adjustment"},
    {"12", "CC Pre-Auth Completion"}, {"100", "DB Purchase"},   {"101", "DB Return"},
    {"102", "DB Purchase Override"},  {"103", "DB Return Override"}, {"200", "CH Verification"},
    {"204", "eCheck Verify"},    {"205", "eCheck Override"},    {"206", "eCheck Void"},
    {"207", "eCheck Deposit"},   {"300", "Totals Review"},      {"301", "Force Balance"},
    {"302", "Balance Tran"},
};

// Where each filled slot comes from in the load's select.
struct TSlotSource {
  int Slot;
  const char* Column;
};

// Columns copied as trimmed text without conversion. A further one needs a slot number and a
// column name that kSelect returns.
constexpr TSlotSource kPlainSlots[] = {
    {rsActionCode, "RESULTCODE"}, {rsApprovalCode, "APPROVALCODE"}, {rsReceiptNo, "RECEIPTNO"},
    {rsMerchantID, "MERCHANTID"}, {rsBankID, "BANKID"},
};

// Ends in "where ", so the load must append a condition directly after it. The aliases are the
// names that FieldByName is asked for, and the joins between the four tables come with the
// conditions added later.
constexpr const char* kSelect =
    "select a.qvrecordversion as QVRECORDVERSION, a.account as ACCOUNT, a.trantype as TRANTYPE,"
    " a.resultcode as RESULTCODE, a.description as DESCRIPTION, a.itemno as ITEMNO, a.batchno as BATCHNO,"
    " a.accountx as ACCOUNTX, a.expyymm as EXPYYMM, a.amt as AMT, a.batchamt as BATCHAMT,"
    " a.merchantid as MERCHANTID, a.bankid as BANKID, a.date_time as DATE_TIME,"
    " a.date_time_local as DATE_TIME_LOCAL, a.approvalcode as APPROVALCODE, a.avsresult as AVSRESULT,"
    " a.cvvresult as CVVRESULT, a.clerk as CLERK, a.clerk_raw as CLERK_RAW, a.register_raw as REGISTER_RAW,"
    " a.receiptno as RECEIPTNO, a.receiptno_raw as RECEIPTNO_RAW, a.check_statecode as CHECK_STATECODE,"
    " a.authchar as AUTHCHAR, a.check_customerid as CHECK_CUSTOMERID, a.routingno as ROUTINGNO,"
    " a.authtransid as AUTHTRANSID, a.posentrymode as POSENTRYMODE, a.marketdata as MARKETDATA,"
    " a.merchanttype as MERCHANTTYPE, a.acquirerrefdata as ACQUIRERREFDATA, a.reversalno as REVERSALNO,"
    " a.check_micr as CHECK_MICR, a.check_accountno as CHECK_ACCOUNTNO,"
    " a.check_routingdata as CHECK_ROUTINGDATA, a.check_checkno, e.name as ACCOUNTTYPE,"
    " d.name as ACCOUNTENTRY"
    " from qvtransaction a, qvprocessor b, qvaccountentry d, qvaccounttype e where ";

// The four-iterator std::equal is false for texts of different length. The casts are needed
// because std::toupper is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

std::string SqlDate(const LocalDateTime& date, const char* time) {
  return TQVDatabase::QuotedStr(FormatDateTime("yyyy-mm-dd", date) + " " + time);
}

// Puts a comma before every item but the first: batches 12 and 13 give two quoted values with one
// comma between them. An empty vector gives an empty text.
std::string BatchList(const std::vector<std::string>& batches) {
  std::string list;
  for (const auto& batch : batches) list += (list.empty() ? "" : ",") + TQVDatabase::QuotedStr(batch);
  return list;
}

// A card number that does not decrypt to printable text is shown as zeros.
std::string ShownAccount(const TQVEncrypt& decryptor, const std::string& stored) {
  // Decrypting with the wrong key may give arbitrary bytes, which the range 32 to 125 keeps out of
  // the report. An empty result passes the test and is shown empty, not as zeros.
  const std::string account = decryptor.DecryptString(stored);
  const bool printable = std::all_of(account.begin(), account.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u <= 125;
  });
  return printable ? account : std::string(16, '0');
}

}  // namespace

// Index 0 is the first configured merchant. BankID is set here for readers before a load; the load
// replaces it.
TReportDetailItems::TReportDetailItems() {
  TVSKKDRini settings;
  settings.Load();
  MerchantID = settings.GetMerchantID(0);
  BankID = settings.GetBankID(0);
}

void TReportDetailItems::Load(const std::string& kind, const std::vector<std::string>& batches,
                              const LocalDateTime& startDate, const LocalDateTime& endDate) {
  LoadFromDatabase(kind, batches, startDate, endDate);
}

void TReportDetailItems::LoadFromDatabase(const std::string& kind, const std::vector<std::string>& batches,
                                          const LocalDateTime& startDate, const LocalDateTime& endDate) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  ClearRows();
  // The bank is looked up from the current MerchantID, so a BankID set by a caller is overwritten,
  // while a changed MerchantID gets its matching bank.
  BankID = BankIDOfMerchant(MerchantID);
  std::string sql = kSelect;
  // Any other kind selects by batch number and ignores both dates.
  if (SameText(kind, "Date Range")) {
    // Both bounds are inclusive, so the same start and end date covers that whole day up to its
    // last second.
    sql += "a.date_time_local >= " + SqlDate(startDate, "00:00:00") + " and a.date_time_local <= " +
           SqlDate(endDate, "23:59:59");
  } else {
    sql += "a.batchno in (" + BatchList(batches) + ")";
  }
  // The name tables are inner-joined, so a null entry or account type would drop the transaction
  // from the report; ifnull maps it to '9' or '999' to let it match a row with that code.
  sql += " and a.qvprocessor = 1 and a.trantype <= 299 and a.qvprocessor = b.qvprocessor"
         " and ifnull(a.accountentry, '9') = d.accountentry and ifnull(a.accounttype, '999') = e.accounttype"
         " and merchantid = " + TQVDatabase::QuotedStr(MerchantID) +
         " and bankid = " + TQVDatabase::QuotedStr(BankID) + " order by date_time_local";
  // The old rows are already gone at this point, so an error raised here leaves the list empty
  // instead of showing the previous result.
  database.Exec(sql);
  while (database.Next()) {
    auto row = std::make_unique<ReportRecord>();
    // Taken before the row is appended, so the first row gets 0 and RowNumber equals its index in
    // Row().
    row->RowNumber = Count();
    row->Slot(rsTranType) = TranTypeName(Trim(database.FieldByName("TRANTYPE").AsString()));
    row->Slot(rsAccount) = ShownAccount(decryptor, Trim(database.FieldByName("ACCOUNT").AsString()));
    for (const auto& source : kPlainSlots) row->Slot(source.Slot) = Trim(database.FieldByName(source.Column).AsString());
    rows_.push_back(std::move(row));
  }
}

std::string TReportDetailItems::TranTypeName(const std::string& code) {
  for (const auto& entry : kTypeNames) {
    if (code == entry.Code) return entry.Name;
  }
  return "";
}

}  // namespace quorlen
