// Whether a line of an old history file is already stored.
#include <cstdint>
#include <exception>

#include "common/base/qv_exception.h"
#include "common/conversion/duplicate_query.h"
#include "common/conversion/tran_file_convert.h"
#include "common/store/qv_database.h"

namespace quorlen {

namespace {

std::string OrDefault(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

// The type code and amount are compared as numbers, so they must be ones.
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
                              const std::string& approvalCode, TQVParams& params) {
  const std::string type = CheckedNumber(OrDefault(tranType, "0"), "transaction type");
  const std::string cents = CheckedNumber(OrDefault(amount, "0"), "amount");
  const std::string local = OrDefault(dateTimeLocal, "na");
  const int64_t typeNumber = std::stoll(type);
  const int64_t centsNumber = std::stoll(cents);
  std::string sql =
      "select qvid from qvtransaction where ifnull(trantype, 0) = ? and ifnull(accountx,'na') = ?"
      " and ifnull(amt, 0) = ? and ifnull(date_time_local, 'na') = ? and ifnull(hosttransid, 'na') = ?"
      " and ifnull(approvalcode, 'na') = ?";
  params = {typeNumber, OrDefault(accountX, "na"), centsNumber, local, OrDefault(hostTransId, "na"),
            OrDefault(approvalCode, "na")};
  // The same conditions once more, in a form that the table's indexes serve
  // (a NULL column never equals a value), so the test does not read the whole
  // table for every line. A default value keeps only its ifnull term, which
  // matches NULL columns too.
  const auto also = [&](const char* condition, TQVParam value) {
    sql += condition;
    params.push_back(std::move(value));
  };
  if (typeNumber != 0) also(" and trantype = ?", typeNumber);
  if (!accountX.empty()) also(" and accountx = ?", accountX);
  if (centsNumber != 0) also(" and amt = ?", centsNumber);
  if (local != "na") also(" and date_time_local = ?", local);
  return sql;
}

bool TTranFileConvert::IsDuplicate(TQVDatabase& database, const std::string& tranType, const std::string& accountX,
                                   const std::string& amount, const std::string& dateTimeLocal,
                                   const std::string& hostTransId, const std::string& approvalCode) {
  try {
    TQVParams params;
    const std::string sql = DuplicateQuerySql(tranType, accountX, amount, dateTimeLocal, hostTransId, approvalCode,
                                              params);
    database.Exec(sql, params);
    return database.RecordCount() > 0;
  } catch (const std::exception& e) {
    LogError("IsDuplicate", e.what());
    duplicateTestFailed_ = true;
    return false;
  }
}

}  // namespace quorlen
