/*
 * Counts the posts of each thread message and notes those made from the wrong thread. A message
 * taken at the line also raises a hold count, which AskedSinceNow watches beside the stop count,
 * so its caller can poll for either without locks.
 */
#include "server/loop/thread_messages.h"

#include <array>
#include <atomic>

#include "platform/thread_role.h"
#include "server/loop/stop_ways.h"

namespace quorlen {

namespace {

std::array<std::atomic<int>, kThreadMessageCount> g_posts{};
std::array<std::atomic<int>, kThreadMessageCount> g_misplaced{};
// Lock-free, as the stop table's notes are.
std::atomic<unsigned> g_holds{0};
std::atomic<int> g_lastHold{-1};

}  // namespace

void NoteThreadMessage(TThreadMessage message) {
  const auto index = static_cast<std::size_t>(message);
  g_posts[index].fetch_add(1, std::memory_order_relaxed);
  if (ThreadMessageRow(message).taken == TAskTaken::AtTheLine) {
    // The name first, so that whoever sees the count change finds it.
    g_lastHold.store(static_cast<int>(index));
    g_holds.fetch_add(1);
  }
  const TThreadRole from = ThisThreadRole();
  // A message to the window is expected from the work thread, one of another way from the window
  // thread; an unmarked thread is not judged.
  const TThreadRole expected =
      ThreadMessageRow(message).way == TMessageWay::ToWindow ? TThreadRole::Work : TThreadRole::Window;
  if (from != TThreadRole::Unmarked && from != expected) g_misplaced[index].fetch_add(1, std::memory_order_relaxed);
}

int ThreadMessagePosts(TThreadMessage message) {
  return g_posts[static_cast<std::size_t>(message)].load(std::memory_order_relaxed);
}

std::string MisplacedThreadMessages() {
  std::string lines;
  for (const TThreadMessageRow& row : kThreadMessages) {
    const int count = g_misplaced[static_cast<std::size_t>(row.message)].load(std::memory_order_relaxed);
    if (count > 0) lines += std::string(row.name) + " posted from the wrong thread (" + std::to_string(count) + " times)\n";
  }
  return lines;
}

// The hold count and the last hold stay as they are, since functions given out by AskedSinceNow
// still compare against them.
void ClearThreadMessages() {
  for (auto& count : g_posts) count.store(0, std::memory_order_relaxed);
  for (auto& count : g_misplaced) count.store(0, std::memory_order_relaxed);
}

unsigned HoldsAsked() { return g_holds.load(); }

const char* LastHoldAsked() {
  const int hold = g_lastHold.load();
  return hold < 0 ? nullptr : kThreadMessages[static_cast<std::size_t>(hold)].ask;
}

// Both counts are taken here, not at the first poll: with 2 holds already noted, the result stays
// null until a third or a stop. A stop is told before a hold.
std::function<const char*()> AskedSinceNow() {
  return [stops = StopsAsked(), holds = HoldsAsked()]() -> const char* {
    if (StopsAsked() != stops) return "Stop";
    if (HoldsAsked() != holds) return LastHoldAsked();
    return nullptr;
  };
}

}  // namespace quorlen
