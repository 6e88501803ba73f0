#include "server/installation/startup_access.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/store/qv_database.h"
#include "platform/access_check.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kProgram = "Quorlen Server";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string SystemRootProblem() {
  const std::string root = QuorlenRoot();
  (void)ForceDirectories(root);
  return AccessProblemText("The system root", root, true, kProgram);
}

std::string DatabaseAccessProblem() {
  const std::string file = TQVDatabase::GetDatabasePath();
  const std::string folder = FolderOf(file);
  // A folder that cannot be made is named by the nearest one that exists.
  if (!ForceDirectories(folder)) {
    std::string existing = FolderOf(folder);
    while (existing != "/" && !DirectoryExists(existing)) existing = FolderOf(existing);
    if (std::string problem = AccessProblemText("The folder", existing, true, kProgram); !problem.empty())
      return problem;
  }
  if (std::string problem = AccessProblemText("The database folder", folder, true, kProgram); !problem.empty())
    return problem;
  // Anything at the file's place, a folder too, must be a file it can use.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return {};
  return AccessProblemText("The database file", file, false, kProgram);
}

}  // namespace quorlen
