#pragma once
// A point of sale that wrote into a new request file and still holds it open
// for writing.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/fd_io.h"

namespace quorlen::testing {

// Its descriptor, for the test to write more through and close; -1 when the
// file cannot be made or written.
inline int WriterHolding(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (fd >= 0 && !WriteAll(fd, bytes)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quorlen::testing
