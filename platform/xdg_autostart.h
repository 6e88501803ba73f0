#pragma once
// Programs that Windows starts at log-on from the registry's Run key are
// started by a Linux desktop session from its autostart folder, so the values
// of the Run key are mirrored there as desktop entries, one per value name.
#include <string>

namespace quorlen {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
std::string AutostartFolder();
// The desktop entry that mirrors the Run value `name`.
std::string AutostartEntryPath(const std::string& name);
// Writes (or replaces) the entry that starts `program` (the value's data, a
// program path) at log-on; false when it could not be written.
bool WriteAutostartEntry(const std::string& name, const std::string& program);
// Removes the entry; true when none is left.
bool RemoveAutostartEntry(const std::string& name);

}  // namespace quorlen
