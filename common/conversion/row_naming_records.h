#pragma once
// Every record that outlives a program's run and could name a transaction
// row, and how the renumbering of a conversion keeps it naming the same
// transaction. One table: the renumbering walks it, and its tests read it.
//
// A record in the database is rewritten in the renumbering's own write
// transaction. A file cannot share that transaction: the old-to-new pairs of
// the ids its records name are committed with the rows (table QVRENUMBERED),
// and the files are rewritten from them after the commit, idempotently, and
// again at the next run after a cut; the pairs go once every file is
// rewritten. A record that cannot be rewritten is logged and stays as it is.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/store/kept_reversal_answers.h"

namespace quorlen {

class TQVDatabase;

enum class TRowIdRewrite {
  // It names rows by what stays (the call's identity, card and amount, its
  // own row) or holds an id only while its program runs, which a conversion
  // never does beside.
  NamesNoRow,
  WithTheRows,   // in the database, in the renumbering's transaction
  AfterTheRows,  // a file, from the pairs committed with the rows
};

struct TRowNamingRecord {
  const char* record;  // also its name in QVRENUMBERED and in the log
  const char* where;
  TRowIdRewrite rewrite;
  const char* how;
  // WithTheRows: rewrites the ids, the table's own ids below `first` being
  // moved up by `shift` in temp.QVID_ORDER; gives back what it logs.
  std::vector<std::string> (*withTheRows)(TQVDatabase& database, int64_t first, int64_t shift);
  // AfterTheRows: the ids the records name now (false: they cannot be
  // known, and the table is not renumbered); the move of the record of one
  // id to another; the last step once every record has moved, which gives
  // back the records it could not finish.
  bool (*namedIds)(std::vector<std::string>& ids);
  TKeptMove (*move)(const std::string& oldId, const std::string& newId);
  std::vector<std::string> (*finish)();
};

std::span<const TRowNamingRecord> RowNamingRecords();

// The table of the pairs committed with the rows.
inline constexpr const char* kRenumberedTable = "QVRENUMBERED";

struct TRecordNotRewritten {
  std::string record;
  std::string said;
};
// After the renumbering's commit, at the start of every conversion and at
// the server's start: each file record is rewritten from the pairs committed
// with the rows, `afterEach` called after each; the pairs of a record go once
// all its files are rewritten, so a cut anywhere here does the same again.
// Gives back the records that could not be rewritten (they stay as they are).
std::vector<TRecordNotRewritten> RewriteRenumberedRecords(TQVDatabase& database,
                                                          const std::function<void()>& afterEach = {});
// Whether pairs of a renumbering still wait for their records: the table is
// not renumbered again before they have followed (one map at a time).
bool RenumberedRecordsWait(TQVDatabase& database);

}  // namespace quorlen
