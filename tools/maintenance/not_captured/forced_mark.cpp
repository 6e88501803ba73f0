/*
 * Writes the forced mark of one transaction row. Each function checks the id first, then opens its
 * own database object and makes its change in one write transaction. TakeForForce and
 * MarkForcedSince put the expected old mark in the where clause, so test and change are a single
 * statement; SetForcedMark overwrites whatever is there.
 */
#include "tools/maintenance/not_captured/forced_mark.h"

#include <algorithm>
#include <cctype>

#include "common/base/qv_exception.h"
#include "common/store/qv_database.h"

namespace quorlen {

namespace {

// A transaction id is a number; anything else names no row.
const std::string& CheckedId(const std::string& qvid) {
  // Eighteen digits are at most 999999999999999999, which fits a 64-bit integer, so std::stoll
  // cannot overflow on an accepted id.
  const bool digits = !qvid.empty() && qvid.size() <= 18 && std::all_of(qvid.begin(), qvid.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits) throw EQuorlenError("Not a transaction id: \"" + qvid + "\"");
  return qvid;
}

// None is stored as NULL, not 0, because TakeForForce looks for a null mark.
TQVParam MarkValue(TForcedMark mark) {
  return mark == TForcedMark::None ? TQVParam::Null() : TQVParam(static_cast<int>(mark));
}

}  // namespace

bool TakeForForce(const std::string& qvid) {
  const std::string id = CheckedId(qvid);
  TQVDatabase database;
  bool taken = false;
  database.RunWriteTransaction([&] {
    database.Exec("update qvtransaction set qvtranstatus = 1 where qvid = ? and qvtranstatus is null", {std::stoll(id)});
    // Counts the rows of the update just made, so it must follow it directly on the same
    // connection: 1 when the mark was free, 0 when it was set or the row does not exist.
    database.Exec("select changes() as N");
    taken = database.First() && database.FieldByName("N").AsString() == "1";
  });
  return taken;
}

void SetForcedMark(const std::string& qvid, TForcedMark mark) {
  const std::string id = CheckedId(qvid);
  TQVDatabase database;
  database.RunWriteTransaction(
      [&] { database.Exec("update qvtransaction set qvtranstatus = ? where qvid = ?", {MarkValue(mark), std::stoll(id)}); });
}

void MarkForcedSince(const std::string& qvid) {
  const std::string id = CheckedId(qvid);
  TQVDatabase database;
  database.RunWriteTransaction([&] {
    database.Exec("update qvtransaction set qvtranstatus = ? where qvid = ? and qvtranstatus = ?",
                  {MarkValue(TForcedMark::Forced), std::stoll(id), MarkValue(TForcedMark::Sent)});
  });
}

}  // namespace quorlen
