/*
 * Decides whether a program may be started by resolving its path to the real file, then checking
 * the owner and the write bits of that file and of the one folder that holds it; the answer is the
 * first objection found, or an empty text.
 */
#include "platform/program_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quorlen {

namespace {

// Empty when `st` is of root or of this user and not writable by others.
std::string WriterProblem(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by other users";
  return {};
}

}  // namespace

std::string UntrustedProgramReason(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr) {
    return path + " is not started: " + std::strerror(errno);
  }
  const std::string file = resolved;
  // At least one character is kept, so a file directly below the root, such as "/tool" with its
  // slash at 0, gives "/" and not an empty folder name.
  const std::string folder = file.substr(0, std::max<std::size_t>(file.find_last_of('/'), 1));
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(file.c_str(), X_OK) != 0) {
    return path + " is not started: it is not an executable file";
  }
  if (std::string problem = WriterProblem(st); !problem.empty()) return path + " is not started: it " + problem;
  if (::stat(folder.c_str(), &st) != 0) return path + " is not started: " + std::strerror(errno);
  if (std::string problem = WriterProblem(st); !problem.empty()) {
    return path + " is not started: its folder " + folder + " " + problem;
  }
  return {};
}

}  // namespace quorlen
