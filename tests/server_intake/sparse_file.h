#pragma once
// A file that says it holds `size` bytes and takes no room on the disk.
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace quorlen::testing {

inline bool MakeSparseFile(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (fd < 0) return false;
  const bool made = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return made;
}

}  // namespace quorlen::testing
