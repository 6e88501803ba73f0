#pragma once
// Every way the server's work thread is asked to begin work. Its own timers
// and wake-ups, and the window's asks, may come while something is in hand
// (a pass, a review, a job of the tick); while anything is in hand
// (work_in_hand.h) each is kept out and does what its row says instead, so
// that no request begins inside another. The window's commands are no way in:
// they are posted (thread_messages.h) and taken between two requests. One table, read by the guard and by its test: a way in without its
// row does not build, and a row its test does not ask fails.
#include <cstddef>

namespace quorlen {

enum class TWayIn : unsigned char {
  Tick,
  WakeUp,
  HoldLineReview,
  Shutdown,
  Posted,
  KeyChange,
};

struct TWayInRow {
  TWayIn way;
  const char* name;
  // What it does instead.
  const char* meanwhile;
};

inline constexpr TWayInRow kWaysIn[] = {
    {TWayIn::Tick, "the request loop's timer", "nothing: the next tick takes what came"},
    {TWayIn::WakeUp, "a wake-up of the folder watch or the TCP intake",
     "noted: the loop runs again once what is in hand ends"},
    {TWayIn::HoldLineReview, "the hold-line keep-alive's review", "waits for its next time"},
    {TWayIn::Shutdown, "a stop, however asked",
     "said at once; taken once what is in hand is answered"},
    {TWayIn::Posted, "an ask of the window's thread (thread_messages.h)",
     "waits: taken once what is in hand ends, a pass putting back the requests it took behind it"},
    {TWayIn::KeyChange, "the change of the card-data key, from the window's thread",
     "refused with its reason: try again"},
};

constexpr std::size_t kWayInCount = sizeof kWaysIn / sizeof kWaysIn[0];

constexpr const TWayInRow& WayInRow(TWayIn way) { return kWaysIn[static_cast<std::size_t>(way)]; }

// The table's rows stand in the order of the ways.
static_assert([] {
  for (std::size_t i = 0; i < kWayInCount; ++i) {
    if (static_cast<std::size_t>(kWaysIn[i].way) != i) return false;
  }
  return kWayInCount == static_cast<std::size_t>(TWayIn::KeyChange) + 1;
}());

}  // namespace quorlen
