#pragma once
// The process of a local server program, the same for KdrCom and FennickCom:
// its classes under their class ids, their registration with the program's
// own path, and the run of the process. It serves one call at a time on its
// main thread and ends 5 s after its clients released their last object.
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "platform/local_server/dispatch_object.h"
#include "platform/local_server/local_server.h"

namespace quorlen {

// Tests shorten the idle delay with this many milliseconds.
inline constexpr const char* kIdleDelayVariable = "QUORLEN_TEST_IDLE_MS";

struct TServerProgramClass {
  const char* ClassId;
  std::unique_ptr<TDispatchObject> (*CreateObject)();
};

struct TServerProgram {
  const char* ServerName;   // the layer's name of the server ("KdrCom")
  const char* EventSource;  // the audit entries' source
  std::span<const TServerProgramClass> Classes;
  // Runs once the server is up, before it serves its first call (the rows
  // its spool holds go into the database); may be null.
  void (*AtStart)() = nullptr;
  // The journal of the program's calls and its flush of the rows and calls
  // left: while the server serves, calls left are tried again on their own
  // (left_call_retry.h). Both or neither may be null.
  TCallJournal& (*Journal)() = nullptr;
  void (*RetryLeft)() = nullptr;
  // How many late answers of calls given up may still come (the host may
  // approve a sale after it answered the sale's reversal): the program, done
  // serving, waits for them before it ends, so that each is noted on its row
  // and the sale taken back; may be null.
  int (*LateAnswersOpen)() = nullptr;
};

std::vector<TLocalServerClass> ServedClasses(const TServerProgram& program);
std::vector<std::string> ServedClassIds(const TServerProgram& program);

// Writes every class id with the program's path; false, with a line on
// standard error for each, when one failed.
[[nodiscard]] bool RegisterServerClasses(const std::vector<std::string>& classIds, const std::string& programPath);
// Removes every class id that is registered; false, with a line on standard
// error for each, when one cannot be removed.
[[nodiscard]] bool UnregisterServerClasses(const std::vector<std::string>& classIds);

// 5 s, or the milliseconds of kIdleDelayVariable when it holds a positive number.
std::chrono::milliseconds LocalServerIdleDelay();

// The program: `arguments` without the program's own path. "RegServer" and
// "UnregServer" register or unregister `registered` (the program's classes
// when empty) and end (0, or 1 when it failed); otherwise it serves until
// idle (0), or ends with 1 when it cannot serve (another copy serves already).
// The database's busy rule and the audit writer are set for the whole run.
int RunServerProgram(const TServerProgram& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& registered = {});

}  // namespace quorlen
