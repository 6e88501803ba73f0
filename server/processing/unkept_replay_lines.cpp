#include "server/processing/unkept_replay_lines.h"

#include <exception>

#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "server/processing/offline_requests.h"

namespace quorlen {

namespace {

void SayReplayLines(const std::string& text, const std::string& named) {
  TransactLog(true, 0, "WARNING: " + text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", "Offline replay", text, named, -1, true);
}

}  // namespace

bool KeepUnkeptReplayLines(const std::vector<std::string>& lines, const std::string& request) {
  if (lines.empty()) return true;
  const std::string named = request.empty() ? std::string("the request") : request;
  const std::string which =
      std::to_string(lines.size()) + (lines.size() == 1 ? " line of " : " lines of ") + named +
      " (an offline replay) could not be kept in its .err file";
  try {
    AppendOfflineRequestLines(lines);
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

}  // namespace quorlen
