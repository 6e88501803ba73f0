#include "server/processors/base/reversal_notes.h"

#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"

namespace quorlen {

std::string UnknownOutcomeRowAfter(int processor, int64_t newestBefore) {
  TQVDatabase database;
  database.ExecWaiting("select max(QVID) from QVTRANSACTION where QVPROCESSOR = ? and RESULTCODE = ? and QVID > ?",
                       {processor, kOutcomeUnknownCode, newestBefore});
  return database.Next() ? database.Column(1).AsString() : std::string();
}

bool ChangeReversalNote(const std::string& qvid, const std::string& due, const std::string& now) {
  const std::string tail = "; " + due;
  bool changed = false;
  TQVDatabase database;
  database.RunWriteTransaction([&] {
    database.Exec("select DESCRIPTION from QVTRANSACTION where QVID = ?", {qvid});
    if (!database.Next()) return;
    const std::string description = database.Column(1).AsString();
    if (!description.ends_with(tail)) return;
    const std::string changedText = description.substr(0, description.size() - due.size()) + now;
    database.Exec("update QVTRANSACTION set DESCRIPTION = ? where QVID = ?", {changedText, qvid});
    changed = true;
  });
  return changed;
}

}  // namespace quorlen
