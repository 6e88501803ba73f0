/*
 * Turns journal entries of calls left without a stored outcome into database rows, at most one try
 * a pause, and traces only the change between failing and stored.
 */
#include "server/processing/left_server_calls.h"

#include <exception>
#include <string>
#include <utility>

#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

constexpr const char* kLeftCallsOperation = "FinishLeftCalls";

}  // namespace

bool TLeftServerCalls::Retry() {
  TCallJournal& journal = ServerCallJournal();
  if (!journal.HasLeft()) {
    failing_ = false;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < nextTry_) return false;
  // Set before the try, so that a try that throws is followed by the full pause as well.
  nextTry_ = now + kPause;
  std::string problem;
  int stored = 0;
  try {
    TQVDatabase database;
    TQVRowSpool spool = ServerSpool();
    stored = journal.ResolveLeft(database, spool, kLeftCallsOperation);
    if (journal.HasLeft()) problem = "the database keeps them out";
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (problem.empty()) {
    if (std::exchange(failing_, false)) TransactLog(false, 0, std::string(kLeftCallsOperation) + "- the calls left are stored");
  } else if (!std::exchange(failing_, true)) {
    TransactLog(true, 0, "ERROR: " + std::string(kLeftCallsOperation) + "- the rows of calls whose outcome could not be "
                         "stored wait (" + problem + "); tried again each second");
  }
  // True also when some rows went in and others are still left; a throw from ResolveLeft leaves
  // the count at 0.
  return stored > 0;
}

}  // namespace quorlen
