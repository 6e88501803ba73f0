#include "platform/local_server/socket_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

bool MakePrivate(const std::string& folder) {
  if (!ForceDirectories(folder, 0700)) return false;
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string ServerNameOfClass(const std::string& classId) {
  const auto dot = classId.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == classId.size()) return {};
  const std::string server = classId.substr(0, dot);
  for (char c : server) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
  }
  return server;
}

// One folder per user: the members of the root's group run the server in
// turn, and each one's local servers serve that user alone.
std::string LocalServerFolder() {
  return JoinPath(JoinPath(QuorlenRoot(), "run"), "local_servers." + std::to_string(::geteuid()));
}

// The run folder keeps the root's mode (its group takes the locks in it);
// only the user's own folder below it is made private.
bool EnsurePrivateLocalServerFolder() {
  return ForceDirectories(JoinPath(QuorlenRoot(), "run")) && MakePrivate(LocalServerFolder());
}

std::string LocalServerSocketPath(const std::string& serverName) {
  return JoinPath(LocalServerFolder(), LowerCase(serverName) + ".sock");
}

std::string LocalServerLockName(const std::string& serverName) {
  return "local_server_" + LowerCase(serverName);
}

}  // namespace quorlen
