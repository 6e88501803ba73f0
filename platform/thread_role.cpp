/*
 * Counts how often each duty was noted on a thread of each role. The role is thread-local, while
 * the counts are one table of atomics for the whole process, indexed by duty and then role; the
 * misplaced list is built from that table.
 */
#include "platform/thread_role.h"

#include <atomic>

namespace quorlen {

namespace {

// Duties noted before the thread is marked count as Unmarked, which the misplaced list leaves out.
thread_local TThreadRole g_role = TThreadRole::Unmarked;
std::array<std::array<std::atomic<int>, kThreadRoleCount>, kThreadDutyCount> g_counts{};

std::size_t Index(TThreadDuty duty) { return static_cast<std::size_t>(duty); }
std::size_t Index(TThreadRole role) { return static_cast<std::size_t>(role); }

}  // namespace

void MarkThreadRole(TThreadRole role) { g_role = role; }

TThreadRole ThisThreadRole() { return g_role; }

const char* ThreadRoleName(TThreadRole role) {
  switch (role) {
    case TThreadRole::Work:
      return "the work thread";
    case TThreadRole::Window:
      return "the window's thread";
    default:
      return "an unmarked thread";
  }
}

const char* ThreadDutyName(TThreadDuty duty) {
  switch (duty) {
    case TThreadDuty::RequestLoop:
      return "the request loop";
    case TThreadDuty::LinkCall:
      return "a link call";
    case TThreadDuty::RequestWrite:
      return "a request's write";
    default:
      return "a window's opening";
  }
}

TThreadRole DutyRole(TThreadDuty duty) {
  return duty == TThreadDuty::WindowOpen ? TThreadRole::Window : TThreadRole::Work;
}

// Relaxed order is enough: no addition is lost, and no other data is published through the counts.
void NoteThreadDuty(TThreadDuty duty) { g_counts[Index(duty)][Index(g_role)].fetch_add(1, std::memory_order_relaxed); }

int ThreadDutyCount(TThreadDuty duty, TThreadRole role) {
  return g_counts[Index(duty)][Index(role)].load(std::memory_order_relaxed);
}

std::string MisplacedThreadDuties() {
  std::string lines;
  for (std::size_t d = 0; d < kThreadDutyCount; ++d) {
    const auto duty = static_cast<TThreadDuty>(d);
    for (const TThreadRole role : {TThreadRole::Work, TThreadRole::Window}) {
      if (role == DutyRole(duty)) continue;
      const int count = ThreadDutyCount(duty, role);
      if (count > 0) {
        // Two link calls noted on the window's thread give "a link call on the window's thread (2
        // times)".
        lines += std::string(ThreadDutyName(duty)) + " on " + ThreadRoleName(role) + " (" + std::to_string(count) +
                 " times)\n";
      }
    }
  }
  return lines;
}

void ClearThreadDuties() {
  for (auto& duties : g_counts) {
    for (auto& count : duties) count.store(0, std::memory_order_relaxed);
  }
}

}  // namespace quorlen
