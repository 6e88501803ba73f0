/*
 * Finds the newest stored row of unknown outcome by its id and swaps the note that ends a row's
 * description, the check and the update sharing one write transaction.
 */
#include "server/processors/base/reversal_notes.h"

#include "common/store/call_journal.h"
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
  bool changed = false;
  TQVDatabase database;
  // A return in here leaves only the lambda: a missing row or an empty text from ChangedNote skips
  // the update, and the result stays false.
  database.RunWriteTransaction([&] {
    database.Exec("select DESCRIPTION from QVTRANSACTION where QVID = ?", {qvid});
    if (!database.Next()) return;
    const std::string changedText = ChangedNote(database.Column(1).AsString(), due, now);
    if (changedText.empty()) return;
    database.Exec("update QVTRANSACTION set DESCRIPTION = ? where QVID = ?", {changedText, qvid});
    changed = true;
  });
  return changed;
}

}  // namespace quorlen
