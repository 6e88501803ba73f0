#include "server/processing/replay_answers.h"

#include <unistd.h>

#include <exception>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"
#include "server/intake/replay_folder.h"

namespace quorlen {

namespace {

constexpr const char* kAuditKind = "Offline replay";

// The sibling of a request file, whatever the case of its name.
std::string WithExtension(const std::string& path, const char* extension) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of("/\\");
  const std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
  return MapPath(base + "." + extension);
}

// The answer at `path` read back and told; false when it cannot be read.
bool TakeBack(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    TransactLog(true, 0, "ERROR: TakeBackReplayAnswers- cannot read " + path + "; it is left where it is");
    return false;
  }
  const std::string request = WithExtension(path, "req");
  const std::string kept = WithExtension(path, "err");
  int lines = 0;
  int approved = 0;
  int notSent = 0;
  std::vector<std::string> told;
  // Every answer begins with a double quote and Y or N; the other lines are
  // the requests it echoes (masked).
  for (const std::string& line : SplitTextLines(bytes)) {
    if (line.rfind("\"Y", 0) != 0 && line.rfind("\"N", 0) != 0) continue;
    ++lines;
    if (line[1] == 'Y') {
      ++approved;
      told.push_back("line " + std::to_string(lines) + ": approved " + line);
    } else {
      if (SaysNotSent(line)) ++notSent;
      told.push_back("line " + std::to_string(lines) + ": not approved " + line);
    }
  }
  const int waiting = lines - approved;
  std::string summary = "The answer " + path + " of the offline replay " + request + " is taken back: " +
                        std::to_string(lines) + (lines == 1 ? " line, " : " lines, ") + std::to_string(approved) +
                        " approved";
  if (waiting > 0) {
    summary += ", " + std::to_string(waiting) + " not approved (" + std::to_string(notSent) +
               " of them not sent), kept in " + kept +
               " to be sent again with File, \"Process Offline Transaction File...\"";
  }
  TransactLog(waiting > 0, 0, summary);
  for (const std::string& line : told) TransactLog(false, 0, "  " + line);
  if (TSysEventLog* audit = SysEventLog()) {
    std::string entry = summary;
    for (const std::string& line : told) entry += "\n" + line;
    audit->LogTransactionEvent("", kAuditKind, entry, request, -1, waiting > 0);
  }
  if (::unlink(path.c_str()) != 0) {
    TransactLog(true, 0, "ERROR: TakeBackReplayAnswers- cannot remove " + path);
    return false;
  }
  return true;
}

}  // namespace

void TakeBackReplayAnswers() {
  try {
    for (const std::string& request : OwnReplays()) {
      // Not taken yet, or in hand: its answer is still to come.
      if (FileExists(request) || FileExists(WithExtension(request, "hld"))) continue;
      const std::string answer = WithExtension(request, "ans");
      if (FileExists(answer) && !TakeBack(MapPath(answer))) continue;
      ForgetOwnReplay(request);
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: TakeBackReplayAnswers- ") + e.what());
  }
}

void TakeBackAnswerBefore(const std::string& requestPath) {
  try {
    const std::string answer = WithExtension(requestPath, "ans");
    if (FileExists(answer) && !FileExists(WithExtension(requestPath, "hld"))) (void)TakeBack(MapPath(answer));
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: TakeBackReplayAnswers- ") + e.what());
  }
}

}  // namespace quorlen
