#pragma once
// A folder that no file may be made in, renamed in or deleted from, whoever
// asks: immutable for root (whom permissions do not stop), without write
// permission for any other user.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace quorlen::testing {

class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string path) : path_(std::move(path)) {}
  ~UnwritableFolder() { (void)Release(); }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  // False when this file system or user cannot make it so.
  bool Hold() {
    if (::geteuid() != 0) {
      held_ = ::chmod(path_.c_str(), 0555) == 0;
      return held_;
    }
    held_ = SetImmutable(true);
    return held_;
  }

  bool Release() {
    if (!held_) return true;
    held_ = false;
    if (::geteuid() != 0) return ::chmod(path_.c_str(), 0775) == 0;
    return SetImmutable(false);
  }

 private:
  bool SetImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::string path_;
  bool held_ = false;
};

}  // namespace quorlen::testing
