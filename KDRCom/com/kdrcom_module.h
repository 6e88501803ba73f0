#pragma once
// The KdrCom program as a local server (server_program.h): the class General
// under its two class ids. Retail's two class ids are registered with the
// program too, as the processing server creates objects of both classes.
#include <string>
#include <vector>

#include "KDRCom/com/general.h"
#include "KDRCom/support/server_program.h"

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
