// Whether a line of an old history file is already stored.
#include <exception>

#include "common/base/qv_exception.h"
#include "common/store/qv_database.h"
#include "tools/converter/duplicate_query.h"
#include "tools/converter/tran_file_convert.h"

namespace quorlen {

namespace {

std::string OrDefault(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

// Numbers go into the statement only after they are checked as numbers.
std::string CheckedNumber(const std::string& text, const char* what) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  bool digits = i < text.size() && text.size() <= 19;
  for (; digits && i < text.size(); ++i) digits = text[i] >= '0' && text[i] <= '9';
  if (!digits) throw EQuorlenError("'" + text + "' is not a valid " + what);
  return text;
}

}  // namespace

std::string DuplicateQuerySql(const std::string& tranType, const std::string& accountX, const std::string& amount,
                              const std::string& dateTimeLocal, const std::string& hostTransId,
                              const std::string& approvalCode) {
  const std::string type = CheckedNumber(OrDefault(tranType, "0"), "transaction type");
  const std::string cents = CheckedNumber(OrDefault(amount, "0"), "amount");
  const std::string local = OrDefault(dateTimeLocal, "na");
  std::string sql = "select qvid from qvtransaction where               ifnull(trantype, 0) = " + type +
                    "               and ifnull(accountx,'na') = " + TQVDatabase::QuotedStr(OrDefault(accountX, "na")) +
                    "               and ifnull(amt, 0) = " + cents +
                    "               and ifnull(date_time_local, 'na') = " + TQVDatabase::QuotedStr(local) +
                    "               and ifnull(hosttransid, 'na') = " +
                    TQVDatabase::QuotedStr(OrDefault(hostTransId, "na")) +
                    "               and ifnull(approvalcode, 'na') = " +
                    TQVDatabase::QuotedStr(OrDefault(approvalCode, "na"));
  // The same conditions once more, in a form that the table's indexes serve
  // (a NULL column never equals a value), so the test does not read the whole
  // table for every line. A default value keeps only its ifnull term, which
  // matches NULL columns too.
  if (type != "0") sql += " and trantype = " + type;
  if (!accountX.empty()) sql += " and accountx = " + TQVDatabase::QuotedStr(accountX);
  if (cents != "0") sql += " and amt = " + cents;
  if (local != "na") sql += " and date_time_local = " + TQVDatabase::QuotedStr(local);
  return sql;
}

bool TTranFileConvert::IsDuplicate(TQVDatabase& database, const std::string& tranType, const std::string& accountX,
                                   const std::string& amount, const std::string& dateTimeLocal,
                                   const std::string& hostTransId, const std::string& approvalCode) {
  try {
    database.Exec(DuplicateQuerySql(tranType, accountX, amount, dateTimeLocal, hostTransId, approvalCode));
    return database.RecordCount() > 0;
  } catch (const std::exception& e) {
    LogError("IsDuplicate", e.what());
    duplicateTestFailed_ = true;
    return false;
  }
}

}  // namespace quorlen
