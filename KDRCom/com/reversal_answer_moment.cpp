/*
 * Keeps one moment for the whole process behind a mutex: a reversal clears it as it begins, sets
 * it once answered, and a reader takes it away as text.
 */
#include "KDRCom/com/reversal_answer_moment.h"

#include <mutex>
#include <utility>

#include "common/store/reversal_notes.h"

namespace quorlen {

namespace {

std::mutex reversalMomentMutex;
std::optional<TMoment> reversalMoment;

}  // namespace

void ForgetReversalAnswerMoment() {
  std::lock_guard lock(reversalMomentMutex);
  reversalMoment.reset();
}

void KeepReversalAnswerMoment(std::optional<std::chrono::steady_clock::time_point> came) {
  std::lock_guard lock(reversalMomentMutex);
  reversalMoment = came ? std::optional<TMoment>(MomentOf(*came)) : std::nullopt;
}

std::string TakeReversalAnswerMoment() {
  std::lock_guard lock(reversalMomentMutex);
  // Read and cleared under one lock, so two callers cannot both get it.
  const std::optional<TMoment> taken = std::exchange(reversalMoment, std::nullopt);
  return taken ? MomentText(*taken) : std::string();
}

}  // namespace quorlen
