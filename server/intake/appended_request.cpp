/*
 * Moves a request aside when TGivenAnswers finds the answer of its name still unread, then tells
 * the transaction log and, where there is one, the system event log. One folder object serves all
 * calls and is replaced when the installation directory changes. Exceptions from the move are
 * traced here and do not reach the caller.
 */
#include "server/intake/appended_request.h"

#include <exception>
#include <memory>
#include <mutex>

#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/intake/given_answers.h"
#include "server/intake/replay_folder.h"
#include "server/intake/set_aside_folder.h"
#include "server/intake/trace_once.h"

namespace quorlen {

bool SetAsideAsAppended(const std::string& requestPath, const std::string& answerPath, const std::string& location) {
  if (!TGivenAnswers::Unread(requestPath, answerPath)) return false;
  static std::mutex lock;
  static std::unique_ptr<TSetAsideFolder> folder;
  static std::string history;
  const std::string what = "Request file " + requestPath +
                           " was made while its name's request was answered, its answer not yet read (" + answerPath +
                           "), as more written into a request already taken";
  try {
    std::string destination;
    {
      // Held through the move as well, so no other thread replaces the folder while it is in use;
      // the logging comes after its release.
      const std::lock_guard<std::mutex> guard(lock);
      // The installation's, should the program be given another meanwhile.
      const std::string now = JoinPath(InstallDir(), "History");
      if (!folder || now != history) {
        // Made before its path is noted: if this throws, the old path stays and the next call
        // tries again.
        folder = std::make_unique<TSetAsideFolder>(now, "Set aside");
        history = now;
      }
      destination = folder->Move(requestPath, TSetAsideFolder::TContent::Request);
    }
    std::string text =
        what + "; it is not processed, so as not to answer in that answer's place: moved aside to " + destination;
    // A replay of offline transactions set aside is a spell that did not
    // reach the processor: never only an information.
    const bool replay = InLocalTran(requestPath);
    if (replay) text = "WARNING: " + text + ".  Its offline transactions were NOT sent to the processor";
    TransactLog(true, 0, text);
    if (TSysEventLog* audit = SysEventLog()) {
      audit->LogTransactionEvent("", "Request file", text, location, -1, replay);
    }
  } catch (const std::exception& e) {
    // The file may still stand here, yet the result stays true, as the unread answer still rules
    // out processing it.
    TraceOnce("appended", requestPath, what + "; it is not processed and cannot be moved aside: " + e.what());
  }
  return true;
}

}  // namespace quorlen
