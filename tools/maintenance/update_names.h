#pragma once
// The names of the update web server: where a file of the update location is
// fetched from, and which names from a definition file may be used at all.
#include <string>

namespace quorlen {

inline constexpr const char* kUpdatePath = "/qvupdate";
inline constexpr const char* kDefinitionFileName = "QVUpgradeInfo.upd";
inline constexpr const char* kLocalDefinitionName = "qvupd.tmp";

// A name that stays in its folder, here and on the server: not empty, no "/"
// or "\", not "." or "..", no control characters.
bool IsPlainFileName(const std::string& name);

// The location (scheme and host), "/qvupdate/" and the name percent-encoded
// (everything but letters, digits and "-._~").
std::string UpdateAddress(const std::string& location, const std::string& name);

}  // namespace quorlen
