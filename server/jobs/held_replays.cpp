/*
 * Finishes replays whose requests were left held, and tells which are still waiting.
 * HeldReplayRequests finds the holds in the local transaction folder and names each by its request
 * file; FinishHeldReplay takes such a name and either puts the answer in place, sends the request
 * back, or leaves it held. HeldReplayLines changes nothing and only counts the lines still
 * unanswered.
 */
#include "server/jobs/held_replays.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/replay_folder.h"
#include "server/loop/put_back_request.h"
#include "server/loop/stored_line_answers.h"
#include "server/loop/unbegun_requests.h"
#include "server/processing/unkept_lines_note.h"

namespace quorlen {

namespace {

// The held request of a replay's request file, read; false when none stands
// (or it is in hand: its request is there again).
bool ReadHeldReplay(const std::string& requestPath, THeldRequest& held) {
  const std::string hold = TQVTranFile::HoldPathOf(requestPath);
  if (hold.empty() || !FileExists(hold)) return false;
  return TQVTranFile::DescribeHeldRequest(hold, held) && held.format != nullptr;
}

}  // namespace

// True means nothing is left to finish here: no hold stands, its answer was put in place, or its
// request went back. False means it stays held or a step failed; exceptions are logged and end as
// false too.
bool FinishHeldReplay(const std::string& requestPath) {
  try {
    THeldRequest held;
    // A hold that stands but cannot be described gives false, so it is not mistaken for a finished
    // one.
    if (!ReadHeldReplay(requestPath, held)) return !FileExists(TQVTranFile::HoldPathOf(requestPath));
    TUnbegunRequests unbegun;
    const int rebuilt = AnswerStoredLines(held, kLineInFlightWait,
                                          [&](int index) { return unbegun.LineNeverWent(held, index); });
    // Without a journal path of its own, the hold's name gives one: "a1.hld" leads to "a1.qvh".
    if (held.unplacedLines > 0) {
      // What was kept now stays kept: the journal says so.
      const std::string journal = held.journalPath.empty()
                                      ? held.holdPath.substr(0, held.holdPath.find_last_of('.')) + ".qvh"
                                      : held.journalPath;
      // Written only when this call rebuilt a line; a failed write is logged and the replay stays
      // held either way.
      if (rebuilt > 0 && !WriteFileAtomic(journal, held.journal)) {
        TransactLog(true, 0, "ERROR: FinishHeldReplay- cannot write " + journal + ": " + std::strerror(errno));
      }
      TransactLog(true, 0, "WARNING: The replay " + held.holdPath + " still waits held: " +
                               std::to_string(held.unplacedLines) +
                               " of its lines have no room to be kept yet; nothing is put in its place");
      return false;
    }
    if (!held.answer.empty()) {
      if (!TRequestFile::PutHeldAnswerInPlace(held)) return false;
      // Forgotten only once the answer is in place, so a failed placing leaves the note standing.
      ForgetUnkeptLinesOf(held.fileKey);
      TransactLog(false, 0, "The replay " + held.holdPath + " held for want of room is finished: its answer is " +
                                held.answerPath);
      return true;
    }
    // Nothing of it went anywhere: it goes again as it was, under its name.
    if (rebuilt == 0 && unbegun.NeverBegun(held) && PutBackAsRequest(held)) return true;
    // Reached when a line was rebuilt without giving an answer, when the request may have begun,
    // or when putting it back failed. The tests come before the putting back, so a request that
    // may have gone out is not sent again.
    TransactLog(true, 0, "ERROR: FinishHeldReplay- the replay " + held.holdPath +
                             " cannot be answered now; it stays held for the next start");
    return false;
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: FinishHeldReplay- ") + e.what());
    return false;
  }
}

// A folder that cannot be opened gives an empty list. Sorting makes the order independent of the
// directory's.
std::vector<std::string> HeldReplayRequests() {
  std::vector<std::string> requests;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(LocalTranFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= 4 || ::strcasecmp(name.c_str() + name.size() - 4, ".hld") != 0 || !IsReplayFileName(name)) {
      continue;
    }
    // "a1.HLD" becomes "a1.req": the ending is matched in any case but replaced in lower case.
    const std::string request = entry.path().string().substr(0, entry.path().string().size() - 4) + ".req";
    if (IsOwnReplay(request)) requests.push_back(request);
  }
  std::sort(requests.begin(), requests.end());
  return requests;
}

std::vector<std::pair<std::string, int>> HeldReplayLines() {
  std::vector<std::pair<std::string, int>> waiting;
  for (const std::string& request : HeldReplayRequests()) {
    try {
      THeldRequest held;
      // A hold whose request file is there again is in hand, so its lines are not counted as
      // waiting.
      if (FileExists(request) || !ReadHeldReplay(request, held)) continue;
      // With 5 lines in all and 3 answered, the hold's path is listed with 2; a fully answered one
      // is left out.
      if (held.total > held.answered) waiting.emplace_back(held.holdPath, held.total - held.answered);
    } catch (const std::exception&) {
      // Unreadable now (no key): the start tells of it.
    }
  }
  return waiting;
}

}  // namespace quorlen
