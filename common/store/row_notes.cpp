/*
 * Changes a stored row's notes without locking the row while the new ones are worked out:
 * RewriteRowNotes reads, asks for the change, then lets ChangeRowNotes compare and update inside a
 * write transaction, starting over on a mismatch. The mutex guards only the test hold; the
 * database transaction keeps writers apart.
 */
#include "common/store/row_notes.h"

#include <mutex>
#include <utility>

#include "common/store/qv_database.h"
#include "platform/test_stop_point.h"

namespace quorlen {

namespace {

// Each retry follows another writer's whole write; there are only a few
// writers of one row, so this many means something keeps rewriting it.
constexpr int kRewriteTries = 8;

// NULL reads as empty text, so the comparison in ChangeRowNotes treats the two alike.
constexpr const char* kSelectNotes =
    "select DESCRIPTION, coalesce(REVERSALNO, '') from QVTRANSACTION where QVID = ?";

std::mutex holdMutex;
std::function<void(const char*)> testHold;

std::optional<TRowNotes> ReadCurrent(TQVDatabase& database, const std::string& qvid, bool waiting) {
  if (waiting) {
    database.ExecWaiting(kSelectNotes, {qvid});
  } else {
    database.Exec(kSelectNotes, {qvid});
  }
  if (!database.Next()) return std::nullopt;
  TRowNotes notes;
  notes.Description = database.Column(1).AsString();
  notes.ReversalNo = database.Column(2).AsString();
  return notes;
}

}  // namespace

std::optional<TRowNotes> ReadRowNotes(TQVDatabase& database, const std::string& qvid) {
  return ReadCurrent(database, qvid, true);
}

bool ChangeRowNotes(TQVDatabase& database, const std::string& qvid, const TRowNotes& read, const TRowNotes& next,
                    const std::function<void()>& also) {
  bool changed = false;
  database.RunWriteTransaction([&] {
    // A row that is gone gives an empty optional, which never equals `read`, so nothing is
    // updated.
    changed = ReadCurrent(database, qvid, false) == read;
    if (!changed) return;
    database.Exec("update QVTRANSACTION set DESCRIPTION = ?, REVERSALNO = ? where QVID = ?",
                  {next.Description, next.ReversalNo, qvid});
    if (also) also();
  });
  return changed;
}

TRowNotesWritten RewriteRowNotes(TQVDatabase& database, const std::string& qvid, const TRowNotesWriter& writer,
                                 const TRowNotesChange& change, TRowNotes* written,
                                 const std::function<void()>& also) {
  for (int tried = 0; tried < kRewriteTries; ++tried) {
    const std::optional<TRowNotes> now = ReadRowNotes(database, qvid);
    if (!now) return TRowNotesWritten::NoRow;
    // Called again on each pass, up to eight times, so it must work from `now` alone.
    const std::optional<TRowNotes> next = change(*now);
    if (!next) return TRowNotesWritten::LeftAsIs;
    HoldRowNotesWriter(writer.HoldStep);
    // A row deleted since the read fails here and the next pass returns NoRow; on the eighth pass
    // the result is Crossed.
    if (ChangeRowNotes(database, qvid, *now, *next, also)) {
      if (written != nullptr) *written = *next;
      return TRowNotesWritten::Written;
    }
  }
  return TRowNotesWritten::Crossed;
}

void HoldRowNotesWriter(const char* step) {
  TestStopPoint(step);
  std::function<void(const char*)> hold;
  {
    std::lock_guard lock(holdMutex);
    // Copied so that the call runs unlocked: a hold that runs another writer re-enters this
    // function and would deadlock on the mutex.
    hold = testHold;
  }
  if (hold) hold(step);
}

void SetRowNotesHoldForTesting(std::function<void(const char* step)> hold) {
  std::lock_guard lock(holdMutex);
  testHold = std::move(hold);
}

}  // namespace quorlen
