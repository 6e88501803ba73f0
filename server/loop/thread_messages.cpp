#include "server/loop/thread_messages.h"

#include <array>
#include <atomic>

#include "platform/thread_role.h"

namespace quorlen {

namespace {

std::array<std::atomic<int>, kThreadMessageCount> g_posts{};
std::array<std::atomic<int>, kThreadMessageCount> g_misplaced{};

}  // namespace

void NoteThreadMessage(TThreadMessage message) {
  const auto index = static_cast<std::size_t>(message);
  g_posts[index].fetch_add(1, std::memory_order_relaxed);
  const TThreadRole from = ThisThreadRole();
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

void ClearThreadMessages() {
  for (auto& count : g_posts) count.store(0, std::memory_order_relaxed);
  for (auto& count : g_misplaced) count.store(0, std::memory_order_relaxed);
}

}  // namespace quorlen
