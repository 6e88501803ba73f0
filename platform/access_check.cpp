/*
 * Checks a path's kind first and its permissions second, and turns the first failure into a
 * sentence; the empty text that means no problem is passed on as it is, so a caller needs to test
 * only the result.
 */
#include "platform/access_check.h"
#include "platform/user_name.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorlen {

std::string ReadWriteProblem(const std::string& path, bool folder) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  // The access check below would accept a folder in place of a file, so the kind is compared here.
  if (folder && !S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (!folder && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  // The effective ids decide what the process may do; a program started by
  // a service manager under its own user has no others.
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK | (folder ? X_OK : 0), AT_EACCESS) != 0)
    return std::strerror(errno);
  return {};
}

std::string ProcessUserName() { return UserNameOf(::geteuid()); }

std::string UserNameOf(unsigned uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings lie in buffer, so the name is copied into the result before buffer goes. A
  // failed look-up is treated like a missing entry: user 1001 becomes "1001".
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

std::string AccessProblemText(const std::string& what, const std::string& path, bool folder,
                              const std::string& program) {
  const std::string reason = ReadWriteProblem(path, folder);
  if (reason.empty()) return {};
  return what + " " + path + " cannot be read or written: " + reason + " (" + program + " runs as the user " +
         ProcessUserName() + ").";
}

}  // namespace quorlen
