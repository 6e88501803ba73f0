#include "platform/root_modes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorlen {

void KeepCreationMode(int fd, unsigned mode) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
}

}  // namespace quorlen
