#pragma once
// For a reader that keeps settings objects and reads them again after each
// request: within one pass of the request loop a settings file is looked at
// once anyway (settings_pass.h), so a second read in the same pass gives what
// the first gave, unless this process wrote a settings file in between.
#include <string>

namespace quorlen {

// False only when the reader named `key` looked already in the pass open on
// this thread and no settings file was written by this process since; then
// its objects stand as they are. True otherwise (always outside a pass), and
// the look is remembered for the rest of the pass.
bool SettingsLookDue(const std::string& key);

}  // namespace quorlen
