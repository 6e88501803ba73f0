#pragma once
// What the road to the server takes from the machine besides the files: the
// monotonic clock its waits are measured on, the way it waits (pumping the
// program's messages), the read of an answer file, and the lengths of its
// waits. Tests put their own clock and waits in; programs use the defaults.
#include <chrono>
#include <functional>
#include <string>

namespace quorlen {

// How a comma-separated answer is read: the terminal's way, or the first
// version's, which the not-captured tool keeps (AVS and CV by digit tests,
// only the "APPROVAL" entry set, an unreadable answer left in the folder).
enum class TAnswerRule { Terminal, FirstVersion };

struct TSubmissionServices {
  using TClock = std::chrono::steady_clock;

  std::function<TClock::time_point()> now;
  // Lets the program's windows run, then waits the time given.
  std::function<void(std::chrono::milliseconds)> wait;
  // The whole file; false when it cannot be read.
  std::function<bool(const std::string&, std::string&)> readFile;
  // Whether the server runs, asked before a request in local mode: the
  // terminal tests the server's lock; empty means that test.
  std::function<bool()> serverRunning;

  TAnswerRule answerRule = TAnswerRule::Terminal;

  // After the server program was started in local mode.
  std::chrono::milliseconds serverStartWait{3000};
  // Before the second and last read of an answer that could not be read.
  std::chrono::milliseconds answerReadRetry{3000};
  // Between two polls of a wait without a dialog.
  std::chrono::milliseconds queryPoll{500};
  // How long after the configured time-out a request the server still holds
  // is waited for.
  std::chrono::seconds holdCeiling{600};
  // How long an answer is waited for once the server's hold file is gone: it
  // deletes the hold file just before it renames the answer into place.
  std::chrono::seconds answerGap{5};
};

// The monotonic clock, a wait that pumps the messages once and sleeps, and
// the plain file read.
TSubmissionServices DefaultSubmissionServices();

}  // namespace quorlen
