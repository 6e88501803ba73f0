#pragma once
// The wait for the answer to one Force, in the terminal's wait dialog
// captioned for the tool.
#include <string>

#include "tools/maintenance/not_captured/not_captured_force.h"

namespace quorlen {

inline constexpr const char* kForceWaitCaption = "Quorlen AP NOT CAPTURED - Force";

// Waits as a classic request with the tool's services (NotCapturedServices).
// Raises when an answer cannot be read even on the second try; the answer
// then stays in the folder.
TForceOutcome WaitForForceAnswer(const std::string& answerPath, const TSubmissionServices& services);

}  // namespace quorlen
