#include "common/store/due_reversal_rows.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>

#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

constexpr std::string_view kNextTry = "next@";
constexpr std::size_t kSecondsWidth = 10;
constexpr const char* kIndexName = "QVTRANSACTION_REVERSALS_OWED";
// The index of an earlier version, which held the declined rows too.
constexpr const char* kFormerIndexName = "QVTRANSACTION_REVERSALS_DUE";

// The rows the index holds: of unknown outcome, their notes speaking of a
// reversal still owed. A reversed row says "reversed"; a row whose reversal
// the host declined (and a refusal of an earlier version, "not approved"
// with the host's digits) is final and leaves it, so that no number of them
// stands in the way of one due. The query repeats these terms word for word,
// so that SQLite sees it may use the index.
std::string MayOweReversal() {
  return std::string("RESULTCODE = '") + kOutcomeUnknownCode +
         "' and DESCRIPTION like '%reversal%' and DESCRIPTION not like '%reversal declined (%' and "
         "DESCRIPTION not glob '*reversal not approved ([0-9]*'";
}

std::string Padded(std::chrono::seconds at) {
  std::string digits = std::to_string(at.count() < 0 ? 0 : at.count());
  if (digits.size() < kSecondsWidth) digits.insert(0, kSecondsWidth - digits.size(), '0');
  return digits;
}

}  // namespace

std::string ReversalNextTry(std::chrono::seconds at) { return std::string(kNextTry) + Padded(at); }

std::optional<std::chrono::seconds> ReadReversalNextTry(const std::string& reversalNo) {
  const std::string_view text = reversalNo;
  if (text.size() != kNextTry.size() + kSecondsWidth || text.substr(0, kNextTry.size()) != kNextTry) return {};
  long long seconds = 0;
  for (const char c : text.substr(kNextTry.size())) {
    if (c < '0' || c > '9') return {};
    seconds = seconds * 10 + (c - '0');
  }
  return std::chrono::seconds(seconds);
}

bool PrepareDueReversalRows(TQVDatabase& database) {
  database.ExecWaiting("select name from sqlite_master where name in ('QVTRANSACTION', ?, ?)",
                       {kIndexName, kFormerIndexName});
  bool table = false;
  bool index = false;
  bool former = false;
  while (database.Next()) {
    const std::string name = database.Column(1).AsString();
    table = table || name == "QVTRANSACTION";
    index = index || name == kIndexName;
    former = former || name == kFormerIndexName;
  }
  if (table && (!index || former)) {
    try {
      database.RunWriteTransaction([&] {
        database.Exec(std::string("drop index if exists ") + kFormerIndexName);
        database.Exec(std::string("create index if not exists ") + kIndexName +
                      " on QVTRANSACTION (QVPROCESSOR, REVERSALNO) where " + MayOweReversal());
      });
    } catch (const std::exception& e) {
      // The search finds the same rows without it, only slower; tried again next time.
      static std::atomic<bool> told{false};
      if (!told.exchange(true)) {
        TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- the index of the rows due cannot be made (") +
                                 e.what() + "); they are searched without it");
      }
    }
  }
  return table;
}

std::vector<std::int64_t> DueReversalRowIds(TQVDatabase& database, int processor, std::chrono::seconds now,
                                            std::chrono::seconds furthest, bool whateverTheNextTry, int limit) {
  // A row the owner settled has its settling note in place of the reversal
  // note, so it leaves the index by itself; one whose reason still speaks of
  // a reversal is passed over here by its mark, before the limit, so that it
  // takes no room in a pass. The mark, not the note: a host's text within the
  // reason could read like a note.
  std::string sql = "select QVID from QVTRANSACTION where QVPROCESSOR = ? and " + MayOweReversal() +
                    " and (REVERSALNO is null or REVERSALNO <> ?)";
  TQVParams params = {processor, kSettledReversalNo};
  if (whateverTheNextTry) {
    sql += " order by REVERSALNO, QVID limit ?";
  } else {
    // A mark at or before now sorts below the one just after now; every value
    // of a row not tried yet sorts below both. In the order of their next
    // try, those never tried first: the row waiting longest goes first.
    sql += " and (REVERSALNO is null or REVERSALNO < ? or REVERSALNO > ?) order by REVERSALNO, QVID limit ?";
    params.push_back(ReversalNextTry(now + std::chrono::seconds(1)));
    params.push_back(ReversalNextTry(now + furthest));
  }
  params.push_back(limit);
  database.ExecWaiting(sql, params);
  std::vector<std::int64_t> ids;
  while (database.Next()) ids.push_back(database.Column(1).AsInteger());
  return ids;
}

}  // namespace quorlen
