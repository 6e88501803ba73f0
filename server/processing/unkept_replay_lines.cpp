/*
 * Puts replay lines that found no room in their .err file back into the offline file and tells the
 * caller whether they have a place. The order is fixed: the current line count is noted, then all
 * lines are appended in one write, and the caller drops the note after journalling the answers. A
 * failure on the way is caught, traced and turned into false, and a warning goes to the trace and
 * the audit in either case.
 */
#include "server/processing/unkept_replay_lines.h"

#include <exception>

#include "common/base/qv_exception.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/processing/offline_requests.h"
#include "server/processing/unkept_lines_note.h"

namespace quorlen {

namespace {

std::vector<std::string> UnkeptLineKeys(const std::vector<TUnkeptLine>& unkept) {
  std::vector<std::string> keys;
  for (const TUnkeptLine& line : unkept) {
    // Lines without a key are left out, so a result shorter than the input shows that not every
    // line can be noted.
    if (!line.key.empty()) keys.push_back(line.key);
  }
  return keys;
}

void SayReplayLines(const std::string& text, const std::string& named) {
  TransactLog(true, 0, "WARNING: " + text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", "Offline replay", text, named, -1, true);
}

}  // namespace

bool KeepUnkeptReplayLines(const std::vector<TUnkeptLine>& unkept, const std::string& request) {
  if (unkept.empty()) return true;
  std::vector<std::string> lines;
  for (const TUnkeptLine& line : unkept) lines.push_back(line.line);
  const std::vector<std::string> keys = UnkeptLineKeys(unkept);
  // Lines of a held request are noted first: a kill before their answers
  // are journalled leaves the start knowing they stand in the offline file.
  const bool noted = keys.size() == unkept.size();
  const std::string named = request.empty() ? std::string("the request") : request;
  const std::string which =
      std::to_string(lines.size()) + (lines.size() == 1 ? " line of " : " lines of ") + named +
      " (an offline replay) could not be kept in its .err file";
  try {
    if (noted) {
      std::vector<std::string> stored;
      // The count must be taken before the append, as the start compares against it; a missing
      // file counts as 0 lines.
      if (FileExists(OfflineRequestFilePath()) && !ReadStoredOfflineLines(stored)) {
        throw EQuorlenError("Unable to read " + OfflineRequestFilePath());
      }
      NoteUnkeptLines(keys, stored.size());
      TestStopPoint(kStepUnkeptLinesNoted);
    }
    try {
      AppendOfflineRequestLines(lines);
    } catch (const std::exception&) {
      // The write failed, so the entry goes at once: lines added later by others could raise the
      // count and make it look written.
      if (noted) ForgetUnkeptLines(keys);
      throw;
    }
    TestStopPoint(kStepUnkeptLinesKept);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: KeepUnkeptReplayLines- ") + e.what());
    SayReplayLines(which + " nor in " + OfflineRequestFilePath() +
                       ": none is lost; the replay stays held with them unanswered, and they are kept to be sent "
                       "at the next start or the next processing of offline transactions that finds room on the disk",
                   named);
    return false;
  }
  SayReplayLines(which + "; " + std::to_string(lines.size()) + " of them are put back in " + OfflineRequestFilePath() +
                     " to be sent with File, \"Process Offline Transaction File...\"",
                 named);
  return true;
}

void ForgetKeptReplayLines(const std::vector<TUnkeptLine>& lines) {
  const std::vector<std::string> keys = UnkeptLineKeys(lines);
  // The note was made only when every line had a key, so the same test decides whether there is
  // one to drop.
  if (!keys.empty() && keys.size() == lines.size()) ForgetUnkeptLines(keys);
}

}  // namespace quorlen
