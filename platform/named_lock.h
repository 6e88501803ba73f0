#pragma once
// Stand-in for the system's named mutexes ("Global\Quorlen Server Exclusive",
// "Global\Quorlen Security"): a lock file below <root>/run/, held by its owner
// for the life of the process and released by the kernel when the owner dies.
#include <string>

namespace quorlen {

class TNamedLock {
 public:
  explicit TNamedLock(std::string name);
  ~TNamedLock();
  TNamedLock(const TNamedLock&) = delete;
  TNamedLock& operator=(const TNamedLock&) = delete;

  // Takes the lock; false when another owner holds it (or the file cannot be made).
  [[nodiscard]] bool Acquire();
  enum class TResult { Taken, HeldElsewhere, Failed };
  // The same, telling another owner from a lock file this process cannot
  // make or open; `reason` then names the file and the system's reason.
  TResult TryAcquire(std::string& reason);
  void Release();
  bool Owned() const { return fd_ >= 0; }

  // Whether some process holds the named lock. Only asks: it never takes the
  // lock, even briefly, so a probe can never make a starting owner fail.
  static bool IsHeld(const std::string& name);
  static std::string LockFilePath(const std::string& name);

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace quorlen
