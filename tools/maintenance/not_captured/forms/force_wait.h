#pragma once
// The wait for the answer to one Force, in the terminal's wait dialog
// captioned for the tool.
#include <string>
#include <vector>

#include "terminal/submission/submission_services.h"

namespace quorlen {

inline constexpr const char* kForceWaitCaption = "Quorlen AP NOT CAPTURED - Force";

struct TForceOutcome {
  bool found = false;
  bool approved = false;
  std::string message;
  std::string avsResult;
  std::string cvResult;
  std::vector<std::string> answerLines;
  // The wait deleted the request before the server took it (a cancel or a
  // time-out before the take): the Force never reached the server.
  bool requestWithdrawn = false;
};

// Waits as a classic request with the tool's services (NotCapturedServices).
// Raises when an answer cannot be read even on the second try; the answer
// then stays in the folder.
TForceOutcome WaitForForceAnswer(const std::string& answerPath, const TSubmissionServices& services);

}  // namespace quorlen
