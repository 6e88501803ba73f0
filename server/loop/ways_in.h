#pragma once
// Every way the server's own thread is asked to begin work. The thread serves
// its window's events while a request is in hand (between the requests of a
// pass, and all the while a link call waits for its host), so each of these
// may come then; while anything is in hand (work_in_hand.h) each is kept out
// and does what its row says instead, so that no request begins inside
// another. One table, read by the guard and by its test: a way in without its
// row does not build, and a row its test does not ask fails.
#include <cstddef>

namespace quorlen {

enum class TWayIn : unsigned char {
  Tick,
  WakeUp,
  HoldLineReview,
  Shutdown,
  ConvertFiles,
  KeyChange,
  WindowCommand,
};

struct TWayInRow {
  TWayIn way;
  const char* name;
  // Kept out only while a request, the review or a call is being answered;
  // otherwise while anything at all is in hand.
  bool onlyWhileAnswering;
  // What it does instead.
  const char* meanwhile;
};

inline constexpr TWayInRow kWaysIn[] = {
    {TWayIn::Tick, "the request loop's timer", false, "nothing: the next tick takes what came"},
    {TWayIn::WakeUp, "a wake-up of the folder watch or the TCP intake", false,
     "noted: the loop runs again once what is in hand ends"},
    {TWayIn::HoldLineReview, "the hold-line keep-alive's review", false, "waits for its next time"},
    {TWayIn::Shutdown, "a stop, however asked", false,
     "said at once; taken once what is in hand is answered"},
    {TWayIn::ConvertFiles, "the window's conversion of the transaction files", false,
     "refused with a warning: try again"},
    {TWayIn::KeyChange, "the change of the card-data key", false, "refused with its reason: try again"},
    {TWayIn::WindowCommand, "a window command that opens a dialog or a box", true,
     "runs once the request in hand is answered"},
};

constexpr std::size_t kWayInCount = sizeof kWaysIn / sizeof kWaysIn[0];

constexpr const TWayInRow& WayInRow(TWayIn way) { return kWaysIn[static_cast<std::size_t>(way)]; }

// The table's rows stand in the order of the ways.
static_assert([] {
  for (std::size_t i = 0; i < kWayInCount; ++i) {
    if (static_cast<std::size_t>(kWaysIn[i].way) != i) return false;
  }
  return kWayInCount == static_cast<std::size_t>(TWayIn::WindowCommand) + 1;
}());

}  // namespace quorlen
