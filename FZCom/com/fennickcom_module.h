#pragma once
// The FennickCom program as a local server (server_program.h): its classes
// under their class ids. The host engine is not started here: a client starts
// it through IGeneral.
#include <chrono>
#include <string>
#include <vector>

#include "linkservers/support/server_program.h"

namespace quorlen {

inline constexpr const char* kFennickComServerName = "FennickCom";
// The audit entries' source.
inline constexpr const char* kFennickComEventSource = "FennickCom";

// Each class under its two ids ("FennickCom.StoreValue" and
// "FennickCom.StoreValue.1", the same for Loyalty and General).
const TServerProgram& FennickComProgram();

inline std::chrono::milliseconds FennickComIdleDelay() { return LocalServerIdleDelay(); }

// The program: `arguments` without the program's own path (RunServerProgram).
int RunFennickCom(const std::vector<std::string>& arguments);

}  // namespace quorlen
