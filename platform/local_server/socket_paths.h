#pragma once
// Where local servers listen: one socket per server program in a folder that
// only its user may enter. A class id names its server before
// the first dot ("KdrCom.Retail" is served by "KdrCom"), as program ids do.
#include <string>

namespace quorlen {

// The server part of a class id; empty when the class id is not of the form
// "<Server>.<Class>" with letters, digits and '_' in the server part.
std::string ServerNameOfClass(const std::string& classId);

// <root>/run/local_servers.<user id>
std::string LocalServerFolder();
// Creates the folder mode 0700 (and <root>/run by the root's folder mode,
// never tightened), or tightens the folder when it exists and is ours; false
// when it belongs to someone else or cannot be made private.
[[nodiscard]] bool EnsurePrivateLocalServerFolder();

// <folder>/<server name in lower case>.sock; names compare without case.
std::string LocalServerSocketPath(const std::string& serverName);
// The lock the running server of that name holds for its life.
std::string LocalServerLockName(const std::string& serverName);

}  // namespace quorlen
