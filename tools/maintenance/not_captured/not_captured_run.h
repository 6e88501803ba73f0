#pragma once
// One run of the not-captured tool without its window: the load, the mark of
// each row whose Force of unknown outcome a Force approved since captured,
// the count and question, and the Force of each "0NC" row not forced yet,
// each under the tool's forced mark. The window gives the run its log, count, bar and
// message pump; tests give it stand-ins.
#include <functional>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "platform/clock.h"
#include "tools/maintenance/not_captured/forced_mark.h"
#include "tools/maintenance/not_captured/not_captured_force.h"
#include "tools/maintenance/not_captured/not_captured_list.h"

namespace quorlen {

inline constexpr const char* kNotCapturedCaption = "Quorlen \"AP NOT CAPTURED\" Utility";
inline constexpr const char* kNothingFound = "No \"AP NOT CAPTURED\" transactions found";
inline constexpr const char* kProcessingComplete = "Processing Complete.";
// After the line of a Force whose outcome nobody knows: the mark stays, and
// the owner checks the Force with the processor (the owner's guide says how).
inline constexpr const char* kLeftToCheck =
    "   not forced again: check this Force with the processor before anything else is done with it";
// A Force the server took whose answer could not be read.
inline constexpr const char* kAnswerUnreadable = "the answer to the Force could not be read";
inline constexpr const char* kTakenElsewhere = " - SKIPPED - another run is forcing this transaction";
// A row an earlier run left to be checked, named at the start of each run
// (before its count) and in the box that says nothing was found.
inline constexpr const char* kAwaitsCheck =
    " ? NOT FORCED AGAIN - an earlier Force of it has an unknown outcome; check it with the processor";

// What the tool does after each outcome of a Force, told in the system's
// words of that outcome (OutcomeWordsTable): the sign and the word of its
// log line and the row's mark after it. Every outcome has its row.
struct TForceOutcomeRule {
  TOutcome outcome;
  const char* sign;
  // The log's word; nullptr: the outcome's name in capitals.
  const char* word;
  TForcedMark markAfter;
};
// The rule of `outcome`; nullptr for an outcome without one.
const TForceOutcomeRule* ForceOutcomeRuleOf(TOutcome outcome);
// The outcome of a Force's wait: approved, declined, not sent and unknown as
// the system's table reads the answer's message; a request withdrawn before
// the server took it was not sent; no answer to a request the server took
// is an outcome unknown.
TOutcome ForceOutcomeOf(const TForceOutcome& outcome);
// The log line of that outcome: sign, word, " - " and the message.
std::string ForceResultText(TOutcome outcome, const std::string& message);

// A log line: the local time "mm-dd-yy hh:nn:ss", two blanks, the text as
// the one masker of the logs gives it.
std::string NotCapturedLogLine(const std::string& text);

// Writes the log's lines with CR LF as `path`, replacing the file, for its
// writer only and cut at the log's bound (logged_text.h); raises
// EQuorlenError when it cannot be written.
void SaveNotCapturedLog(const std::vector<std::string>& lines, const std::string& path);

struct TNotCapturedRunHooks {
  // Loads the rows of the range (LoadNotCapturedRows by default).
  std::function<std::vector<TNotCapturedRow>(const LocalDateTime&, const LocalDateTime&)> load =
      LoadNotCapturedRows;
  std::function<void(const std::string& text)> log;
  std::function<void(const std::string& text)> count;
  std::function<void(int position, int maximum)> progress;
  std::function<void()> pump;
  // Writes the Force request and gives the answer's path; then waits for it.
  std::function<std::string(const TForceValues&)> writeForce;
  std::function<TForceOutcome(const std::string& answerPath)> waitForce;
};

enum class TNotCapturedRunEnd { NothingFound, NotConfirmed, Complete };

// The run of the range. Questions and messages go through the process's
// prompt. An exception (the load, a mark that cannot be written, a request
// that cannot be written or an answer that cannot be read) ends the run and
// passes on; nothing after the failing row is forced.
TNotCapturedRunEnd RunNotCaptured(const LocalDateTime& start, const LocalDateTime& end,
                                  const TNotCapturedRunHooks& hooks);

}  // namespace quorlen
