#pragma once
// The wait's clock of the not-captured tool's tests: 60 times as fast as the
// real one (a second is a minute of the wait), except that it never runs
// ahead of the simulated server. While the server still has a step to take
// (a request it will take, an answer it is putting in place) the clock stops
// where the test says, so a server slowed by a loaded machine is never
// overtaken by the wait's own time-outs.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/submission/submission_services.h"
#include "platform/clock.h"

namespace quorlen::testing {

inline constexpr int kFastWaitSpeed = 60;

// `heldAt` answers, at each reading, how far the wait's time may go now
// (from the clock's start), or nothing when the clock may run on; the clock
// never goes back.
inline std::function<TSubmissionServices::TClock::time_point()> FastWaitClock(
    std::function<std::optional<std::chrono::nanoseconds>()> heldAt) {
  struct State {
    std::chrono::steady_clock::time_point start = MonotonicNow();
    std::chrono::steady_clock::time_point last = start;
    std::chrono::nanoseconds shown{0};
  };
  auto state = std::make_shared<State>();
  return [state, heldAt] {
    const auto real = MonotonicNow();
    std::chrono::nanoseconds next = state->shown + (real - state->last) * kFastWaitSpeed;
    state->last = real;
    if (const auto limit = heldAt()) next = std::min(next, std::max(state->shown, *limit));
    state->shown = next;
    return state->start + next;
  };
}

// Whether the folder holds a file whose name ends in `extension` (any case).
inline bool FolderHolds(const std::string& folder, const std::string& extension) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::string name = entry.path().filename().string();
    if (name.size() < extension.size()) continue;
    name = name.substr(name.size() - extension.size());
    if (std::equal(name.begin(), name.end(), extension.begin(), extension.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                               std::tolower(static_cast<unsigned char>(b)); })) {
      return true;
    }
  }
  return false;
}

// The server has written an answer and not yet put it in place (it deletes
// the hold file in between, which starts the wait's short answer gap).
inline bool AnswerBeingPlaced(const std::string& folder) { return FolderHolds(folder, ".qvh"); }

}  // namespace quorlen::testing
