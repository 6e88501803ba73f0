#pragma once
// For a reader that keeps settings objects and reads them again after each
// request: a settings file looked at by a pass of the request loop serves the
// passes that begin within a look's time (settings_pass.h), so reading them
// again sooner gives what the last read gave, unless a settings file changed
// in between (settings_changes.h).
#include <string>

namespace quorlen {

// False only when the reader named `key` looked in a pass on this thread that
// began within a look's time of the pass open now (the same pass included),
// and no settings file changed since (SettingsChanges); then its objects
// stand as they are. True otherwise (always outside a pass), and the look is
// remembered.
bool SettingsLookDue(const std::string& key);

}  // namespace quorlen
