#pragma once
// Acting as another user of the machine, from a child that takes its ids
// (the tests run as root): what a local user can do to the system's
// programs, and what another process of a user can do to a process's
// memory (read it through /proc/<pid>/mem, attach to it with ptrace or seize
// it), which root always may.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace quorlen::testing {

// A user and group id from `from` on that no account or group holds. A user
// no account names counts as a member while any process of its id holds the
// group, and the tests run side by side: each test takes ids from a range of
// its own, so one test's member is never another's stranger.
inline unsigned MadeUpId(unsigned from) {
  unsigned id = from;
  while (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr) ++id;
  return id;
}

// Runs `body` in a child as `uid` with `groups` (the first its own group);
// the child's status, or -1.
template <typename Body>
int AsUser(uid_t uid, const std::vector<gid_t>& groups, Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(groups.front()) != 0 || ::setuid(uid) != 0)
      ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

enum class TMemoryReach { Read, Attach, Seize };
inline constexpr TMemoryReach kMemoryReaches[] = {TMemoryReach::Read, TMemoryReach::Attach, TMemoryReach::Seize};

inline const char* ReachName(TMemoryReach reach) {
  switch (reach) {
    case TMemoryReach::Read:
      return "read /proc/<pid>/mem";
    case TMemoryReach::Attach:
      return "PTRACE_ATTACH";
    case TMemoryReach::Seize:
      return "PTRACE_SEIZE";
  }
  return "?";
}

// 1 when the process of this child's user may do it to `pid` (a tracer lets
// go as the child ends), 0 when not.
inline int Reaches(pid_t pid, TMemoryReach reach) {
  if (reach == TMemoryReach::Attach) return ::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0 ? 1 : 0;
  if (reach == TMemoryReach::Seize) return ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 1 : 0;
  const std::string folder = "/proc/" + std::to_string(pid);
  std::ifstream maps(folder + "/maps");
  unsigned long start = 0;
  std::string line;
  if (!std::getline(maps, line) || std::sscanf(line.c_str(), "%lx-", &start) != 1) return 0;
  const int fd = ::open((folder + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char byte = 0;
  const bool read = ::pread(fd, &byte, 1, static_cast<off_t>(start)) == 1;
  ::close(fd);
  return read ? 1 : 0;
}

// Whether a process of `uid` (in `groups`) may do it to `pid`; -1 when the
// child could not take the ids.
inline int ReachesAs(uid_t uid, const std::vector<gid_t>& groups, pid_t pid, TMemoryReach reach) {
  return AsUser(uid, groups, [&] { return Reaches(pid, reach); });
}

}  // namespace quorlen::testing
