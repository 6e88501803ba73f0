#pragma once
// The KdrCom program as a local server (server_program.h): the classes Retail
// and General, each under its two class ids.
#include <string>
#include <vector>

#include "KDRCom/com/general.h"
#include "linkservers/support/server_program.h"

namespace quorlen {

inline constexpr const char* kKdrComServerName = "KdrCom";
// The audit entries' source.
inline constexpr const char* kKdrComEventSource = "KdrCom";

const TServerProgram& KdrComProgram();
// The four class ids the switches register and unregister.
std::vector<std::string> KdrComClassIds();

// The program: `arguments` without the program's own path (RunServerProgram);
// `dialog` shows the settings dialog.
int RunKdrCom(const std::vector<std::string>& arguments, TConfigurationDialog dialog);

}  // namespace quorlen
