#pragma once
// Which of the server's two threads a thread is, and what each has done: the
// work thread answers requests, the window's thread shows them and opens every
// window. The request loop's entry, a link call, a request's database write
// and every window's opening note their duty here; a duty on the wrong thread
// is counted, for a test to read (and traced by nobody: the count is the
// check). A thread nobody marked (a test's, a tool's) may do either.
#include <array>
#include <cstddef>
#include <string>

namespace quorlen {

enum class TThreadRole : unsigned char { Unmarked, Work, Window };
inline constexpr std::size_t kThreadRoleCount = 3;

enum class TThreadDuty : unsigned char {
  RequestLoop,   // a pass of the request loop begins
  LinkCall,      // a call goes to a link program
  RequestWrite,  // a request's outcome is written
  WindowOpen,    // a dialog, a box or a window opens
};
inline constexpr std::size_t kThreadDutyCount = 4;

// Marks the calling thread (for as long as it runs).
void MarkThreadRole(TThreadRole role);
TThreadRole ThisThreadRole();
const char* ThreadRoleName(TThreadRole role);
const char* ThreadDutyName(TThreadDuty duty);

// The role a duty belongs to.
TThreadRole DutyRole(TThreadDuty duty);

// Notes that the calling thread does `duty`.
void NoteThreadDuty(TThreadDuty duty);
// How often `duty` was done on a thread of `role` since the last clear.
int ThreadDutyCount(TThreadDuty duty, TThreadRole role);
// Every duty done on a marked thread of the other role, as "duty on role"
// lines; empty when each stayed on its own thread.
std::string MisplacedThreadDuties();
void ClearThreadDuties();

}  // namespace quorlen
