/*
 * Runs the terminal's wait dialog for one Force and gathers what it reports through its reference
 * arguments into one TForceOutcome, whose defaults mean nothing found and nothing withdrawn.
 */
#include "tools/maintenance/not_captured/forms/force_wait.h"

#include "common/submission/forms/Fprocess.h"

namespace quorlen {

TForceOutcome WaitForForceAnswer(const std::string& answerPath, const TSubmissionServices& services) {
  TForceOutcome outcome;
  outcome.found = WaitForAnswerFile(answerPath, kForceWaitCaption, outcome.approved, outcome.message,
                                    outcome.avsResult, outcome.cvResult, outcome.answerLines, 0, services,
                                    &outcome.requestWithdrawn);
  return outcome;
}

}  // namespace quorlen
