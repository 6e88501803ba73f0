#pragma once
// One run of the not-captured tool without its window: the load, the count
// and question, and the Force of each "0NC" row not forced yet, each under
// the tool's forced mark. The window gives the run its log, count, bar and
// message pump; tests give it stand-ins.
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/maintenance/not_captured/not_captured_force.h"
#include "tools/maintenance/not_captured/not_captured_list.h"

namespace quorlen {

inline constexpr const char* kNotCapturedCaption = "Quorlen \"AP NOT CAPTURED\" Utility";
inline constexpr const char* kNothingFound = "No \"AP NOT CAPTURED\" transactions found";
inline constexpr const char* kProcessingComplete = "Processing Complete.";
// A Force the server took without an answer, or with one that could not be
// read: it may have been approved, so the mark stays and the row is never
// forced again by the tool.
inline constexpr const char* kOutcomeUnknown =
    " ? OUTCOME UNKNOWN - the server took the Force but gave no answer; this transaction will not be forced again";
inline constexpr const char* kTakenElsewhere = " - SKIPPED - another run is forcing this transaction";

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
