/*
 * Names the holder of a lock file from three sources in turn: the kernel's lock table, the
 * descriptors of the processes it can look into, and the number written in the file itself. The
 * first two look for the file's device and inode, not its path. The first usable process id
 * becomes a sentence built from that process's status; a source that gives none falls through to
 * the next, down to a fixed text.
 */
#include "platform/lock_holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/group_member.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kServerProgram = "QorlnSrv";

// The lock table's name of a file: "<major hex>:<minor hex>:<inode>".
std::string LockTableId(const struct stat& st) {
  char id[64];
  // Device numbers in hex with at least two digits, the inode in decimal: device 8:1 with inode
  // 1234 gives "08:01:1234". The spelling must be the kernel's own, because IdOnLine compares
  // whole words.
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return id;
}

bool IdOnLine(const std::string& line, const std::string& id) {
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    if (word == id) return true;
  }
  return false;
}

// The process ids /proc/locks gives for the file (-1 for an open-file lock).
std::vector<long> TableHolders(const std::string& locks, const std::string& id) {
  std::vector<long> pids;
  std::istringstream lines(locks);
  for (std::string line; std::getline(lines, line);) {
    if (!IdOnLine(line, id)) continue;
    std::istringstream words(line);
    std::string number, kind, mode, access, pid;
    // In "1: POSIX ADVISORY WRITE 1234 08:01:5678 0 EOF" the fifth word is the process id. A
    // waiter's line has an extra "->" after the number, so its fifth word is "WRITE", which atol
    // turns into 0 and LockHolderText skips.
    if (words >> number >> kind >> mode >> access >> pid) pids.push_back(std::atol(pid.c_str()));
  }
  return pids;
}

// One read of at most 4096 bytes; longer content is cut there and still counts as success.
bool ReadSmall(const std::string& path, std::string& text) {
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return false;
  char buffer[4096];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  text.assign(buffer, n);
  return true;
}

// Gives the first word after the colon: "Uid: 997 998 998 998" yields "997", the real user id.
// Empty when no line has the field.
std::string StatusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      std::istringstream value(line.substr(name.size() + 1));
      std::string first;
      value >> first;
      return first;
    }
  }
  return {};
}

// A process of the folder whose descriptor holds an open-file lock on the file: -1 when none can be seen.
long DescriptorHolder(const std::string& proc, const std::string& id) {
  DIR* processes = ::opendir(proc.c_str());
  if (processes == nullptr) return -1;
  long found = -1;
  while (dirent* entry = ::readdir(processes)) {
    const std::string pid = entry->d_name;
    // Process folders have all-digit names; others, such as "self", are skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string folder = JoinPath(JoinPath(proc, pid), "fdinfo");
    DIR* infos = ::opendir(folder.c_str());
    // Another user's process may refuse this, and a process may end during the walk; neither stops
    // the search.
    if (infos == nullptr) continue;
    while (dirent* info = ::readdir(infos)) {
      std::string text;
      if (info->d_name[0] == '.' || !ReadSmall(JoinPath(folder, info->d_name), text)) continue;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("lock:", 0) == 0 && IdOnLine(line, id)) found = std::atol(pid.c_str());
      }
      if (found >= 0) break;
    }
    ::closedir(infos);
    if (found >= 0) break;
  }
  ::closedir(processes);
  return found;
}

std::string ProcessText(const std::string& proc, long pid, const std::string& how) {
  std::string status;
  if (!ReadSmall(JoinPath(JoinPath(proc, std::to_string(pid)), "status"), status)) {
    return "process " + std::to_string(pid) + how + ", which this user cannot see";
  }
  const std::string name = StatusField(status, "Name");
  const std::string uid = StatusField(status, "Uid");
  return "process " + std::to_string(pid) + " (" + name + ") of " +
         (uid.empty() ? std::string("an unknown user") : UserText(static_cast<uid_t>(std::atol(uid.c_str())))) + how +
         (name == kServerProgram ? ", a Quorlen server" : kNotAServer);
}

}  // namespace

std::string LockHolderText(const std::string& lockFile, const std::string& locks, const std::string& proc) {
  struct stat st {};
  if (::stat(lockFile.c_str(), &st) != 0) return "a process that cannot be found (the lock file is gone)";
  const std::string id = LockTableId(st);
  for (const long pid : TableHolders(locks, id)) {
    // An open-file lock shows -1 here, which names nobody and leaves the search to the
    // descriptors.
    if (pid > 0) return ProcessText(proc, pid, "");
  }
  if (const long pid = DescriptorHolder(proc, id); pid > 0) return ProcessText(proc, pid, "");
  // The number a server wrote into the file when it took the lock: taken
  // only when that process runs and is a server (a number left by one that
  // ended, or written by anyone else, names nobody).
  std::string written;
  std::string status;
  if (ReadSmall(lockFile, written)) {
    // Text that does not begin with a number gives 0, which the next check rejects.
    const long pid = std::atol(written.c_str());
    if (pid > 0 && ReadSmall(JoinPath(JoinPath(proc, std::to_string(pid)), "status"), status) &&
        StatusField(status, "Name") == kServerProgram) {
      return ProcessText(proc, pid, " (by the lock file)");
    }
  }
  return "a process of another user, which this user cannot see";
}

std::string LockHolderText(const std::string& lockFile) {
  // A table that cannot be read leaves the text empty, so the search goes on with the descriptors.
  std::ifstream table("/proc/locks");
  std::stringstream locks;
  locks << table.rdbuf();
  return LockHolderText(lockFile, locks.str(), "/proc");
}

}  // namespace quorlen
