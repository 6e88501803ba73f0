#include "server/processing/replay_answers.h"

#include <unistd.h>

#include <exception>
#include <set>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"
#include "server/intake/err_line_marks.h"
#include "server/intake/replay_folder.h"
#include "server/intake/replay_line_places.h"
#include "server/intake/request_file.h"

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

// The lines that stand in a replay's ".err" file: what "kept in" may say.
int LinesKeptIn(const std::string& path) {
  std::string bytes;
  if (!FileExists(path) || !ReadWholeFile(path, bytes)) return 0;
  int kept = 0;
  for (const std::string& line : SplitTextLines(bytes)) {
    if (!Trim(line).empty()) ++kept;
  }
  return kept;
}

std::string Lines(int n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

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
  int toSendAgain = 0;
  int notSent = 0;
  int withRow = 0;
  std::vector<std::string> told;
  // The lines the file holds by its marks: one a start answered again as of
  // unknown outcome stays counted where the run that sent it kept it.
  const std::set<std::string> standing = ErrLinesStanding(kept);
  const std::string fileKey =
      standing.empty() ? std::string() : standing.begin()->substr(0, standing.begin()->rfind('-'));
  // Every answer begins with a double quote and Y or N; the other lines are
  // the requests it echoes (masked).
  for (const std::string& line : SplitTextLines(bytes)) {
    const TReplayLineRule* rule = ReplayLineRuleOfAnswer(line);
    if (rule == nullptr) continue;
    ++lines;
    if (rule->place == TReplayLinePlace::StaysWithRow && !fileKey.empty() &&
        standing.count(HeldLineKey(fileKey, lines - 1)) != 0) {
      ++toSendAgain;
      told.push_back("line " + std::to_string(lines) + ": " + rule->told + ", " + kKeptSinceReversedText + " " + line);
      continue;
    }
    switch (rule->place) {
      case TReplayLinePlace::Answered: ++approved; break;
      case TReplayLinePlace::KeptToSendAgain:
        ++toSendAgain;
        if (rule->outcome == TOutcome::NotSent) ++notSent;
        break;
      case TReplayLinePlace::StaysWithRow: ++withRow; break;
    }
    std::string entry = "line " + std::to_string(lines) + ": " + rule->told;
    if (rule->place == TReplayLinePlace::StaysWithRow) entry += std::string(", ") + kStaysWithRowText;
    told.push_back(entry + " " + line);
  }
  std::string summary = "The answer " + path + " of the offline replay " + request + " is taken back: " +
                        Lines(lines) + ", " + std::to_string(approved) + " approved";
  if (toSendAgain > 0) {
    summary += ", " + std::to_string(toSendAgain) + " not approved (" + std::to_string(notSent) + " of them not sent)";
    // Said kept only once the file is seen to hold them.
    const int standing = LinesKeptIn(kept);
    if (standing >= toSendAgain) {
      summary += ", kept in " + kept + " to be sent again with File, \"Process Offline Transaction File...\"";
    } else {
      summary += ", of which " + kept + " holds only " + Lines(standing) +
                 ": the others could not be written there (the trace says where they are)";
    }
  }
  if (withRow > 0) {
    summary += ", " + std::to_string(withRow) + " of unknown outcome, " + kStaysWithRowText;
  }
  const bool warns = toSendAgain > 0 || withRow > 0;
  TransactLog(warns, 0, summary);
  for (const std::string& line : told) TransactLog(false, 0, "  " + line);
  if (TSysEventLog* audit = SysEventLog()) {
    std::string entry = summary;
    for (const std::string& line : told) entry += "\n" + line;
    audit->LogTransactionEvent("", kAuditKind, entry, request, -1, warns);
  }
  if (::unlink(path.c_str()) != 0) {
    TransactLog(true, 0, "ERROR: TakeBackReplayAnswers- cannot remove " + path);
    return false;
  }
  // Every line answered: no start answers one of them again.
  (void)::unlink(ErrLineMarksPath(kept).c_str());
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
