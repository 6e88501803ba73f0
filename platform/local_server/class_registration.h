#pragma once
// Which program serves a class id, kept in the registry: the default value of
// HKEY_CLASSES_ROOT\<class id>\LocalServer32 is the program's full path. A
// server program registers its classes with its own path; creating an object
// looks the path up to start the server. Class ids compare without regard to
// case.
#include <string>

namespace quorlen {

// False when the class id has no server part, the path is not absolute, or
// the registration cannot be written.
[[nodiscard]] bool RegisterLocalServerClass(const std::string& classId, const std::string& programPath);
bool UnregisterLocalServerClass(const std::string& classId);
// False when the class id is not registered.
bool LookUpLocalServerClass(const std::string& classId, std::string& programPath);

}  // namespace quorlen
