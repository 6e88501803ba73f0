#pragma once
// "ModemSettings.mcf", the stored configuration of a local server's modem
// line, written by the modem set-up programs and read before every dial: a
// 4-byte little-endian length N, then N bytes of configuration, nothing
// after. On this system the configuration is the line's init string (the
// Hayes commands that set the modem up), in place of a device configuration
// of a telephony service.
#include <string>

namespace quorlen {

inline constexpr const char* kModemSettingsFileName = "ModemSettings.mcf";

enum class TModemSettingsRead {
  Read,
  NoFile,       // the file cannot be opened
  NoSize,       // fewer than 4 bytes
  ShortConfig,  // fewer bytes than the length says
};

// `path` as it is on this machine (MapPath first).
TModemSettingsRead ReadModemSettingsFile(const std::string& path, std::string& configuration);
// Written whole (temporary name, then rename). False when it could not be.
[[nodiscard]] bool WriteModemSettingsFile(const std::string& path, const std::string& configuration);

}  // namespace quorlen
