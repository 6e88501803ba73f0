// The reading side of the stored EFSNet transactions: the rows of a date
// range (and of one store) as the EFSNet list, its report and its searches
// read them.
#include <algorithm>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

// Indexed by TConcordField, so the order must follow that enum. The query to the server takes its
// packet field names from here by position.
constexpr std::array<const char*, cfFieldCount> kFieldNames = {
    "DATE", "TIME", "TRANSACTIONTYPE", "ACCOUNTNUMBER", "TRANSACTIONAMOUNT", "SALESTAXAMOUNT",
    "CASHBACKAMOUNT", "EXPIRATIONMONTH", "EXPIRATIONYEAR", "TERMINALID", "REFERENCENUMBER", "CASHIERNUMBER",
    "CURRENCY", "CLIENTIPADDRESS", "ORIGTRANSACTIONID", "ORIGTRANSACTIONAMOUNT", "ROUTINGNUMBER",
    "CHECKNUMBER", "MICR", "CUSTOMREFNUMBER", "CUSTOMCLERK", "CUSTOMREGISTER", "CUSTOM_FUTURE2",
    "CUSTOM_FUTURE3", "STOREID", "RETURN_RESULTCODE", "RETURN_RESULTMESSAGE", "RETURN_APPROVALNUMBER",
    "RETURN_AUTHORIZATIONNUMBER", "RETURN_TRANSACTIONDATE", "RETURN_TRANSACTIONTIME",
    "RETURN_GETERRORDESCRIPTION", "RETURN_AVSRESPONSECODE", "RETURN_CVVRESPONSECODE", "RETURN_TRANSACTIONID",
    "RETURN_BALANCEAMOUNT", "RETURN_PROCESSEDAMOUNT", "CCEntry", "QVID"};

// How a field is worked out from its column of the select.
enum class TRule { Copy, Empty, DatePart, TimePart, MethodName, CardNumber, Decrypted, ExpMonth, ExpYear };

// One entry ties a list field to the select column it comes from and the rule that converts it.
struct TLocalListField {
  TConcordField Field;
  const char* Column;  // the select's name; nullptr for a field without one
  TRule Rule;
};

// Each entry names its own field, so lookups do not depend on the order here. A column may feed
// several fields: DATE_TIME_LOCAL gives both date and time, and AMT fills the transaction amount
// as well as the processed amount.
constexpr TLocalListField kSources[] = {
    {cfDATE, "DATE_TIME_LOCAL", TRule::DatePart},
    {cfTIME, "DATE_TIME_LOCAL", TRule::TimePart},
    {cfTRANSACTIONTYPE, "TRANTYPE", TRule::MethodName},
    {cfACCOUNTNUMBER, "ACCOUNT", TRule::CardNumber},
    {cfTRANSACTIONAMOUNT, "AMT", TRule::Copy},
    {cfSALESTAXAMOUNT, "SALESTAXAMT", TRule::Copy},
    {cfCASHBACKAMOUNT, "CASHBACKAMT", TRule::Copy},
    {cfEXPIRATIONMONTH, "EXPYYMM", TRule::ExpMonth},
    {cfEXPIRATIONYEAR, "EXPYYMM", TRule::ExpYear},
    {cfTERMINALID, "TERMINALID", TRule::Copy},
    {cfREFERENCENUMBER, "RECEIPTNO", TRule::Copy},
    {cfCASHIERNUMBER, "CLERK", TRule::Copy},
    {cfCURRENCY, "CURRENCY", TRule::Copy},
    {cfCLIENTIPADDRESS, "CLIENTIPADDRESS", TRule::Copy},
    {cfORIGTRANSACTIONID, "ORIGHOSTTRANSID", TRule::Copy},
    {cfORIGTRANSACTIONAMOUNT, "ORIGAMT", TRule::Copy},
    {cfROUTINGNUMBER, "ROUTINGDATA", TRule::Copy},
    {cfCHECKNUMBER, "CHECK_CHECKNO", TRule::Copy},
    {cfMICR, "CHECK_MICR", TRule::Decrypted},
    {cfCUSTOMREFNUMBER, "RECEIPTNO_RAW", TRule::Copy},
    {cfCUSTOMCLERK, "CLERK_RAW", TRule::Copy},
    {cfCUSTOMREGISTER, "REGISTER_RAW", TRule::Copy},
    {cfCUSTOM_FUTURE2, nullptr, TRule::Empty},
    {cfCUSTOM_FUTURE3, nullptr, TRule::Empty},
    {cfSTOREID, "MERCHANTID", TRule::Copy},
    {cfRETURN_RESULTCODE, "RESULTCODE", TRule::Copy},
    {cfRETURN_RESULTMESSAGE, "DESCRIPTION", TRule::Copy},
    {cfRETURN_APPROVALNUMBER, "APPROVALCODE", TRule::Copy},
    {cfRETURN_AUTHORIZATIONNUMBER, "AUTHORIZATIONNO", TRule::Copy},
    {cfRETURN_TRANSACTIONDATE, "DATE_TIME", TRule::DatePart},
    {cfRETURN_TRANSACTIONTIME, "DATE_TIME", TRule::TimePart},
    {cfRETURN_GETERRORDESCRIPTION, "DESCRIPTION", TRule::Copy},
    {cfRETURN_AVSRESPONSECODE, "AVSRESULT", TRule::Copy},
    {cfRETURN_CVVRESPONSECODE, "CVVRESULT", TRule::Copy},
    {cfRETURN_TRANSACTIONID, "HOSTTRANSID", TRule::Copy},
    {cfRETURN_BALANCEAMOUNT, "GIFT_BALANCEAMT", TRule::Copy},
    {cfRETURN_PROCESSEDAMOUNT, "AMT", TRule::Copy},
    {cfCCEntry, "ACCOUNTENTRY", TRule::Copy},
    {cfQVID, "QVID", TRule::Copy},
};
// This compares counts alone: a field listed twice while another is left out would still compile,
// and the omitted one would stay empty.
static_assert(std::size(kSources) == cfFieldCount);

// The aliases must match the column names in kSources, because the loader finds columns by them;
// ROUTINGNO, for one, is read as ROUTINGDATA. The text ends in "where ", so a condition has to be
// appended. Tables b and e supply no column, but joining them drops rows that have no partner
// there.
constexpr const char* kSelect =
    "select a.DATE_TIME_LOCAL as DATE_TIME_LOCAL, a.TRANTYPE as TRANTYPE, a.ACCOUNT as ACCOUNT, a.AMT as AMT,"
    " a.SALESTAXAMT as SALESTAXAMT, a.CASHBACKAMT as CASHBACKAMT, a.EXPYYMM as EXPYYMM,"
    " a.TERMINALID as TERMINALID, a.RECEIPTNO as RECEIPTNO, a.CLERK as CLERK, a.CURRENCY as CURRENCY,"
    " a.CLIENTIPADDRESS as CLIENTIPADDRESS, a.ORIGHOSTTRANSID as ORIGHOSTTRANSID, a.ORIGAMT as ORIGAMT,"
    " a.ROUTINGNO as ROUTINGDATA, a.CHECK_CHECKNO as CHECK_CHECKNO, a.CHECK_MICR as CHECK_MICR,"
    " a.RECEIPTNO_RAW as RECEIPTNO_RAW, a.CLERK_RAW as CLERK_RAW, a.REGISTER_RAW as REGISTER_RAW,"
    " a.MERCHANTID as MERCHANTID, a.RESULTCODE as RESULTCODE, a.DESCRIPTION as DESCRIPTION,"
    " a.APPROVALCODE as APPROVALCODE, a.AUTHORIZATIONNO as AUTHORIZATIONNO, a.DATE_TIME as DATE_TIME,"
    " a.AVSRESULT as AVSRESULT, a.CVVRESULT as CVVRESULT, a.HOSTTRANSID as HOSTTRANSID,"
    " a.GIFT_BALANCEAMT as GIFT_BALANCEAMT, d.NAME as ACCOUNTENTRY, a.QVID as QVID"
    " from QVTRANSACTION a, QVPROCESSOR b, QVACCOUNTENTRY d, QVACCOUNTTYPE e where ";

// "yymmdd" (as 20yy) or "yyyymmdd" as "YYYY-MM-DD"; empty for another length.
std::string SqlDay(const std::string& date) {
  // Only the length is tested, not the digits: 240315 gives 2024-03-15.
  if (date.size() == 6) return "20" + date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4, 2);
  if (date.size() == 8) return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
  return "";
}

// Converts one column's text into the text shown for a field. The decryptor is passed in so that
// one instance serves the whole load.
std::string FieldText(TRule rule, const std::string& column, const TQVEncrypt& decryptor) {
  switch (rule) {
    case TRule::Copy: return column;
    case TRule::Empty: return "";
    case TRule::DatePart: return SqlDateToYYYYMMDD(column);
    case TRule::TimePart: return SqlDateToHHNNSS(column);
    case TRule::MethodName: return TQVDatabase::MethodNameOfTranType(column);
    case TRule::CardNumber: {
      const std::string account = decryptor.DecryptString(column);
      // An account that decrypts to unprintable characters is shown as sixteen zeros, which keeps
      // garbage out of the list and the report.
      return ContainsNonPrintable(account) ? std::string(16, '0') : account;
    }
    case TRule::Decrypted: return decryptor.DecryptString(column);
    // The column holds year then month, so 2709 gives month 09 and year 27. A text of three
    // characters gives its last one as the month, and a shorter one gives none.
    case TRule::ExpMonth: return column.size() >= 4 ? column.substr(2, 2) : column.size() > 2 ? column.substr(2) : "";
    case TRule::ExpYear: return column.substr(0, std::min<size_t>(2, column.size()));
  }
  return "";
}

}  // namespace

const std::array<const char*, cfFieldCount>& ConcordFieldNames() { return kFieldNames; }

// Packs the texts into one string and keeps where each ends, instead of holding a string per
// field. Texts "AB", "" and "CDE" become "ABCDE" with ends 2, 2 and 5.
ReportConcordLocalTransRecord::ReportConcordLocalTransRecord(const TConcordTexts& texts) {
  size_t size = 0;
  for (const std::string& t : texts) size += t.size();
  // Reserving the summed size first spares the appends below from reallocating.
  text_.reserve(size);
  for (size_t i = 0; i < texts.size(); ++i) {
    text_ += texts[i];
    ends_[i] = static_cast<std::uint32_t>(text_.size());
  }
}

// A field starts where the one before it ends, so with ends 2, 2 and 5 field 1 is empty and field
// 2 spans 2 to 5. The view points into this record and must not outlive it.
std::string_view ReportConcordLocalTransRecord::Field(TConcordField field) const {
  const size_t begin = field == 0 ? 0 : ends_[static_cast<size_t>(field) - 1];
  return std::string_view(text_).substr(begin, ends_[static_cast<size_t>(field)] - begin);
}

void TConcordLocalTransRptColumn::Clear() {
  for (std::string& t : Texts) t.clear();
}

void TConcordLocalTransRptColumn::Assign(const ReportConcordLocalTransRecord& row) {
  for (int i = 0; i < cfFieldCount; ++i) Texts[static_cast<size_t>(i)] = row.Field(static_cast<TConcordField>(i));
}

// The range defaults to today, in the six-digit form that SqlDay accepts.
TConcordLocalTransactions::TConcordLocalTransactions() {
  StartDate = FormatDateTime("yymmdd", LocalNow());
  EndDate = StartDate;
}

TConcordLocalTransactions::~TConcordLocalTransactions() { ClearRows(); }

// The settings are read afresh on each load, so a change applies from the next one. The database
// is read directly when UseLocalModem is set or the program is the server; otherwise the server is
// asked.
bool TConcordLocalTransactions::LoadTransactions() {
  TVSKKDRini settings;
  settings.Load();
  if (!settings.UseLocalModem && !IsServerProgram()) return LoadFromServer();
  return LoadFromDatabase();
}

// Builds the statement and replaces the contents of params. Values are bound in the order of their
// question marks, so a new condition must add its text and its parameter at the same place in the
// sequence.
std::string TConcordLocalTransactions::LocalSelect(const std::string& startDate, const std::string& endDate,
                                                   const std::string& merchantId, TQVParams& params,
                                                   bool giftCalls) {
  // The end bound reaches the last second of its day, so equal start and end dates cover that
  // whole day.
  params = {SqlDay(startDate) + " 00:00:00", SqlDay(endDate) + " 23:59:59"};
  std::string sql = std::string(kSelect) + "a.DATE_TIME_LOCAL >= ? and a.DATE_TIME_LOCAL <= ?";
  if (!merchantId.empty()) {
    // The stored side is uppercased as well as the parameter, so the store matches whatever its
    // letter case.
    sql += " and upper(a.MERCHANTID) = ?";
    params.emplace_back(UpperCase(merchantId));
  }
  // The gift calls are stored under codes of their own, 401 to 416.
  return sql + " and a.QVPROCESSOR = 2" +
         (giftCalls ? " and (a.TRANTYPE <= 299 or a.TRANTYPE between 401 and 416)" : " and a.TRANTYPE <= 299") +
         " and a.QVPROCESSOR = b.QVPROCESSOR"
         " and ifnull(a.ACCOUNTENTRY, '9') = d.ACCOUNTENTRY and ifnull(a.ACCOUNTTYPE, '999') = e.ACCOUNTTYPE"
         " order by a.DATE_TIME_LOCAL";
}

// Streams the rows and converts each as it arrives. Count is set after the last one, so an
// exception midway leaves it at zero and GetItem then gives blank fields.
bool TConcordLocalTransactions::LoadFromDatabase() {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  // The database and the decryptor are constructed before this, so a failure in either leaves the
  // previous list in place.
  ClearRows();
  std::array<int, cfFieldCount> columns{};
  bool named = false;
  TConcordTexts texts;
  std::string column;
  TQVParams params;
  const std::string sql = LocalSelect(StartDate, EndDate, MerchantID, params, GiftCalls);
  database.ForEachRow(sql, params, [&](const TQVStreamRow& result) {
    // Column positions are looked up on the first row and reused for the rest. With no rows the
    // names are not checked at all.
    if (!named) {
      for (const TLocalListField& source : kSources) {
        int& index = columns[static_cast<size_t>(source.Field)];
        // -1 marks a field that has no column by design, while a named column that is not found
        // raises the error below.
        index = source.Column == nullptr ? -1 : result.IndexOf(source.Column);
        if (source.Column != nullptr && index < 0)
          throw EQuorlenError(std::string("Invalid Field Name - ") + source.Column);
      }
      named = true;
    }
    for (const TLocalListField& source : kSources) {
      const int index = columns[static_cast<size_t>(source.Field)];
      column = index < 0 ? std::string() : std::string(result.Text(index));
      texts[static_cast<size_t>(source.Field)] = FieldText(source.Rule, column, decryptor);
    }
    rows_.push_back(std::make_unique<ReportConcordLocalTransRecord>(texts));
  });
  Count = static_cast<int>(rows_.size());
  // False means an empty range, not a failure; failures arrive as exceptions.
  return Count > 0;
}

// Gives a reference to one shared buffer that the next call overwrites, so a caller comparing two
// rows must copy the first. An index out of range gives blank fields instead of an error.
const TConcordLocalTransRptColumn& TConcordLocalTransactions::GetItem(int index) {
  if (index >= 0 && index < Count) {
    column_.Assign(*rows_[static_cast<size_t>(index)]);
  } else {
    column_.Clear();
  }
  return column_;
}

// Rows and Count are reset together because GetItem checks its index against Count before it
// touches the rows.
void TConcordLocalTransactions::ClearRows() {
  rows_.clear();
  Count = 0;
}

}  // namespace quorlen
