#pragma once
// The FennickCom program as a local server: the classes it serves under their
// class ids, their registration with the program's own path, and the run of
// the process. It serves one call at a time on its main thread and ends 5 s
// after its clients released their last object. The host engine is not
// started here: a client starts it through IGeneral.
#include <chrono>
#include <string>
#include <vector>

#include "platform/local_server/local_server.h"

namespace quorlen {

inline constexpr const char* kFennickComServerName = "FennickCom";
// The audit entries' source.
inline constexpr const char* kFennickComEventSource = "FennickCom";
// Tests shorten the idle delay with this many milliseconds.
inline constexpr const char* kIdleDelayVariable = "QUORLEN_TEST_IDLE_MS";

// Each class under its two ids ("FennickCom.StoreValue" and
// "FennickCom.StoreValue.1", the same for General).
std::vector<TLocalServerClass> FennickComClasses();
// Every class id of FennickComClasses.
std::vector<std::string> FennickComClassIds();

// Writes every class id with the program's path; false, with a line on
// standard error for each, when one failed.
[[nodiscard]] bool RegisterFennickCom(const std::string& programPath);
// Removes every class id that is registered; false, with a line on standard
// error for each, when one cannot be removed.
[[nodiscard]] bool UnregisterFennickCom();

// 5 s, or the milliseconds of kIdleDelayVariable when it holds a positive number.
std::chrono::milliseconds FennickComIdleDelay();

// The program: `arguments` without the program's own path. "RegServer" and
// "UnregServer" register or unregister and end (0, or 1 when it failed);
// otherwise it serves until idle (0), or ends with 1 when it cannot serve
// (another FennickCom serves already).
int RunFennickCom(const std::vector<std::string>& arguments);

}  // namespace quorlen
