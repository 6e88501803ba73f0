/*
 * Remembers the device and inode a database path had when it was opened, and judges later whether
 * the path still leads to that file. NoteDatabaseOpened fills a map shared by the whole process,
 * and DatabaseIsTheRoots has Problem compare it with what is on disk now. The opening has to be
 * noted first, or only the type, permission and group checks apply. One atomic flag, shared by all
 * paths, keeps repeated refusals out of the log.
 */
#include "common/store/database_identity.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// By path: a process that works on two roots (tests, tools) keeps each apart.
struct TNoted {
  std::mutex mutex;
  std::map<std::string, std::pair<dev_t, ino_t>> files;
};

TNoted& Noted() {
  static TNoted noted;
  return noted;
}

// One episode of a replaced database is reported once, whichever thread meets it.
std::atomic<bool> replacedReported{false};

// Why the file at `path` is not the installation's database, or "".
std::string Problem(const std::string& path) {
  bool opened = false;
  std::pair<dev_t, ino_t> identity{};
  {
    // The lock covers just the lookup; the identity is copied out, so no thread waits on another's
    // file system calls.
    TNoted& noted = Noted();
    std::lock_guard<std::mutex> lock(noted.mutex);
    const auto it = noted.files.find(path);
    if (it != noted.files.end()) {
      opened = true;
      identity = it->second;
    }
  }
  // lstat looks at a link itself; stat would follow it, and the link test below could never
  // succeed.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Never opened here: nothing to compare with; its writes will say.
    return opened ? std::string("it cannot be found: ") + std::strerror(errno) : std::string();
  }
  if (S_ISLNK(st.st_mode)) return "a link stands at its place";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (opened && (st.st_dev != identity.first || st.st_ino != identity.second))
    return "another file has taken the place of the one opened";
  if ((st.st_mode & S_IWOTH) != 0) return "others may write it";
  struct stat root {};
  if (::stat(QuorlenRoot().c_str(), &root) == 0 && st.st_gid != root.st_gid)
    return "it is not of the group of the system root";
  return {};
}

}  // namespace

void NoteDatabaseOpened(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  TNoted& noted = Noted();
  std::lock_guard<std::mutex> lock(noted.mutex);
  // try_emplace leaves an existing entry alone, so opening the path again after a swap does not
  // make the new file the accepted one.
  noted.files.try_emplace(path, st.st_dev, st.st_ino);
}

void ForgetDatabaseOpened() {
  TNoted& noted = Noted();
  std::lock_guard<std::mutex> lock(noted.mutex);
  noted.files.clear();
  replacedReported.store(false);
}

bool DatabaseIsTheRoots(const std::string& path, const std::string& operation, const std::string& eventSource) {
  const std::string problem = Problem(path);
  if (problem.empty()) {
    // A passed check ends the episode, so a later replacement is reported again.
    replacedReported.store(false);
    return true;
  }
  // exchange sets the flag and returns its old value in one step, so of several threads refused
  // together one reports.
  if (!replacedReported.exchange(true)) {
    const std::string text = std::string(kDatabaseReplacedText) + " (" + path + ": " + problem +
                             "); requests that move money are declined until it is back";
    TransactLog(true, 0, "ERROR: " + operation + "- " + text);
    AuditHostOutcome(operation, text, eventSource, TEventType::Error);
  }
  return false;
}

bool DatabaseIsTheRoots(const std::string& operation, const std::string& eventSource) {
  return DatabaseIsTheRoots(TQVDatabase::GetDatabasePath(), operation, eventSource);
}

}  // namespace quorlen
