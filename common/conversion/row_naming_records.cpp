/*
 * Keeps what refers to a transaction row by its id pointing at the same transaction after the ids
 * change. The table of records drives both halves: within the renumbering's transaction
 * KeepRenumberedPairs updates the spool marks through it and stores old-to-new pairs for the
 * files, and after the commit RewriteRenumberedRecords moves the files by those pairs. The
 * QVRENUMBERED table is the only state the halves share, so a cut run can be taken up again.
 * RenumberedRecordsWait tells the caller that pairs are left, and a new renumbering must not start
 * until they are gone.
 */
#include "common/conversion/row_naming_records.h"

#include <utility>

#include "common/store/qv_database.h"

namespace quorlen {

namespace {

// The marks of spooled rows and of journalled calls' rows: a late answer's
// note, a restart's look-up of a call and the answer of a request line from
// its stored row find the row through them. A mark whose row is gone (the
// renumbering gives no id to it) keeps telling that its row was stored, and
// names none, so it can never name the row that takes its old id.
std::vector<std::string> RenumberSpoolMarks(TQVDatabase& database, int64_t first, int64_t shift) {
  database.Exec("select count(*) from pragma_table_info('QVSPOOLED') where upper(name) = 'QVID'");
  if (!database.Next() || database.Column(1).AsInteger() == 0) return {};
  // OLDQVID holds ids already moved up, while the marks still hold the ids from before. With first
  // 1000 and shift 2001, mark 5 is looked up as 2006 and mark 1500 as itself. An id without a row
  // gives null.
  constexpr const char* kNewId =
      "(select NEWQVID from temp.QVID_ORDER where OLDQVID = case when QVSPOOLED.QVID < ?1"
      " then QVSPOOLED.QVID + ?2 else QVSPOOLED.QVID end)";
  std::vector<std::string> said;
  // Counted before the update, because afterwards a lost mark is null like those that named no row
  // already.
  database.Exec(std::string("select count(*) from QVSPOOLED where QVID is not null and ") + kNewId + " is null",
                {first, shift});
  if (const int64_t lost = database.Next() ? database.Column(1).AsInteger() : 0; lost > 0) {
    said.push_back(std::to_string(lost) + " mark(s) of spooled rows named a row the table no longer holds;"
                                          " they name none now");
  }
  // This may run only once per renumbering, as a second pass would take new ids for old ones. The
  // surrounding transaction undoes it together with the rows.
  database.Exec(std::string("update QVSPOOLED set QVID = ") + kNewId + " where QVID is not null", {first, shift});
  return said;
}

// Callers go by the function pointers, not by the rewrite value, and finish is called untested
// wherever move is set, so those two go together. The first text is the key of the stored pairs:
// changing it would strand pairs still waiting, and RenumberedRecordsWait would then hold back
// every later renumbering.
constexpr TRowNamingRecord kRowNamingRecords[] = {
    {"marks of spooled rows (QVSPOOLED)", "the transaction database", TRowIdRewrite::WithTheRows,
     "each mark's QVID set to its row's new id in the renumbering's transaction", RenumberSpoolMarks, nullptr,
     nullptr, nullptr},
    {"kept reversal answer", "Journal/Reversals/<qvid>.rev of the installation folder", TRowIdRewrite::AfterTheRows,
     "written as the entry of the new id beside, synced, the old one removed, then put in place", nullptr,
     KeptReversalRowIds, MoveKeptReversalAside, PlaceMovedKeptReversals},
    {"journal entries of calls in flight", "Journal of the installation folder, TWL/Journal, FZ/Journal",
     TRowIdRewrite::NamesNoRow, "by the call's identity, which the row's mark carries", nullptr, nullptr, nullptr,
     nullptr},
    {"spooled rows", "Spool folders of the server and the link programs", TRowIdRewrite::NamesNoRow,
     "a row not stored yet has no id; found after by its identity's mark", nullptr, nullptr, nullptr, nullptr},
    {"late-request records of KdrCom", "KdrCom's memory, for a call it gave up", TRowIdRewrite::NamesNoRow,
     "by the call's identity, through its row's mark", nullptr, nullptr, nullptr, nullptr},
    {"marks of late reads", "TWL/Journal/<identity in hex>.lateread", TRowIdRewrite::NamesNoRow,
     "by the call's identity, through its row's mark, read again within the row's write", nullptr, nullptr, nullptr,
     nullptr},
    {"server's copies of calls a link program ended in, and the quarantine",
     "Lost calls/<link> and the Quarantine folders", TRowIdRewrite::NamesNoRow, "by the call's identity", nullptr,
     nullptr, nullptr, nullptr},
    {"record of the originals approved offline", "Offline/Offline.rec", TRowIdRewrite::NamesNoRow,
     "by card, receipt and amount", nullptr, nullptr, nullptr, nullptr},
    {"call marks", "the server's memory during one call", TRowIdRewrite::NamesNoRow,
     "the newest row id before a call, never kept past the call", nullptr, nullptr, nullptr, nullptr},
    {"host-total marks", "the row's own DESCRIPTION", TRowIdRewrite::NamesNoRow, "on the row itself", nullptr,
     nullptr, nullptr, nullptr},
    {"reversal claims and moments", "the row's own REVERSALNO", TRowIdRewrite::NamesNoRow,
     "\"<pid>@<seconds>\" and moments: on the row itself", nullptr, nullptr, nullptr, nullptr},
    {"not-captured tool's force marks", "the row's own QVTRANSTATUS", TRowIdRewrite::NamesNoRow, "on the row itself",
     nullptr, nullptr, nullptr, nullptr},
    {"columns of QVTRANSACTION", "the transaction database", TRowIdRewrite::NamesNoRow,
     "no column holds another row's id (ORIGHOSTTRANSID is the host's)", nullptr, nullptr, nullptr, nullptr},
    {"counter of the next id (QVTRANID)", "the transaction database", TRowIdRewrite::NamesNoRow,
     "set after the last row in the renumbering's transaction", nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

std::span<const TRowNamingRecord> RowNamingRecords() { return kRowNamingRecords; }

bool RenumberedRecordsWait(TQVDatabase& database) {
  database.ExecWaiting("select count(*) from sqlite_master where type = 'table' and name = ?", {kRenumberedTable});
  // The table is created by the first renumbering, and later only its rows are deleted, so both
  // its absence and its being empty mean that nothing waits.
  if (!database.Next() || database.Column(1).AsInteger() == 0) return false;
  database.ExecWaiting(std::string("select count(*) from ") + kRenumberedTable);
  return database.Next() && database.Column(1).AsInteger() > 0;
}

std::vector<TRecordNotRewritten> RewriteRenumberedRecords(TQVDatabase& database,
                                                          const std::function<void()>& afterEach) {
  std::vector<TRecordNotRewritten> left;
  database.ExecWaiting("select count(*) from sqlite_master where type = 'table' and name = ?", {kRenumberedTable});
  if (!database.Next() || database.Column(1).AsInteger() == 0) return left;
  for (const TRowNamingRecord& record : kRowNamingRecords) {
    if (record.move == nullptr) continue;
    const std::string name = record.record;
    std::vector<std::pair<std::string, std::string>> pairs;
    database.ExecWaiting(std::string("select OLDQVID, NEWQVID from ") + kRenumberedTable + " where RECORD = ?"
                                                                   " order by OLDQVID",
                         {name});
    // All pairs are read out before the first move, so no result is still open when afterEach uses
    // the database.
    while (database.Next()) {
      const std::string old = database.Column(1).AsString();  // the column object is shared: copy first
      pairs.emplace_back(old, database.Column(2).AsString());
    }
    bool othersToMove = false;
    for (const auto& [old, renumbered] : pairs) {
      const TKeptMove moved = record.move(old, renumbered);
      // One such entry ends the work on this record, with one message instead of one for each
      // pair.
      if (moved == TKeptMove::AnotherUsers) {
        // The pairs stay for the server's start, which runs as that user.
        left.push_back({name, "The " + name + " of row " + old +
                                  " is the server's user's: the server's next start rewrites it for its row's new id " +
                                  renumbered + "."});
        othersToMove = true;
        break;
      }
      // An unreadable entry does not stop the others, and its pair is deleted with theirs, so it
      // is not tried again.
      if (moved == TKeptMove::Unreadable) {
        left.push_back({name, "The " + name + " of row " + old + " could not be rewritten for its new id " +
                                  renumbered + "; it is left as it is."});
      }
      if (afterEach) afterEach();
    }
    // Skips the delete and finish too: entries already moved stay aside until the rest have
    // followed.
    if (othersToMove) continue;
    if (!pairs.empty()) {
      // The pairs must go before finish puts entries in place. With 5 to 7 and 7 to 9, a cut after
      // placing the new 7 would otherwise make the next run move it on to 9.
      database.RunWriteTransaction(
          [&] { database.Exec(std::string("delete from ") + kRenumberedTable + " where RECORD = ?", {name}); });
    }
    // Runs even without pairs, to complete a run cut between the delete and this step.
    for (const std::string& aside : record.finish()) {
      left.push_back({name, "The " + name + " " + aside + " could not be put in place; it is left where it is."});
    }
  }
  return left;
}

}  // namespace quorlen
