#pragma once
// Changes to settings files as the system's change notifications report
// them, so that a pass of the request loop can take what an earlier pass
// found (settings_pass.h) without a look at the disk and still see an edit
// that came before its request: the settings program saves, then a request
// arrives, and that request is processed under the saved settings. The
// notifications are read at most once per pass. A folder whose notifications
// cannot be had (the system's limit of watches reached) is bounded by the
// look's time alone.
#include <cstdint>
#include <string>

namespace quorlen {

// Watches the settings file (a path of this machine) for changes from now
// on: its folder, or the nearest folder above it that exists while it does
// not. Cheap once the file is watched.
void WatchSettingsFile(const std::string& path);

// A count that grows with every change reported to a watched settings file
// or its folders (and with lost notifications) and with every settings file
// this process writes. Within a pass, reads the notifications that came the
// first time it is asked in that pass; outside a pass, reads none.
std::uint64_t SettingsChanges();

}  // namespace quorlen
