#include "server/processing/unkept_replay_lines.h"

#include <exception>

#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "server/processing/offline_requests.h"

namespace quorlen {

void KeepUnkeptReplayLines(const std::vector<std::string>& lines, const std::string& request) {
  if (lines.empty()) return;
  std::size_t kept = 0;
  for (const std::string& line : lines) {
    try {
      AppendOfflineRequestLine(line);
      ++kept;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: KeepUnkeptReplayLines- ") + e.what());
      break;
    }
  }
  const std::string named = request.empty() ? std::string("the request") : request;
  std::string text = std::to_string(lines.size()) + (lines.size() == 1 ? " line of " : " lines of ") + named +
                     " (an offline replay) could not be kept in its .err file";
  if (kept > 0) {
    text += "; " + std::to_string(kept) + " of them are put back in " + OfflineRequestFilePath() +
            " to be sent with File, \"Process Offline Transaction File...\"";
  }
  if (kept < lines.size()) {
    text += "; " + std::to_string(lines.size() - kept) +
            " of them could not be kept anywhere: they are lost to the replay and must be run again by hand";
  }
  TransactLog(true, 0, "WARNING: " + text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", "Offline replay", text, named, -1, true);
}

}  // namespace quorlen
