#pragma once
// Another process holding a database's lock ("BEGIN EXCLUSIVE": no reader,
// no writer) from its readiness signal until it is told to let go, as an
// outside sqlite3 shell would.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/store/qv_database.h"

namespace quorlen::testing {

class HeldDatabaseLock {
 public:
  // `begin` "BEGIN IMMEDIATE" holds out writers only: readers still read.
  explicit HeldDatabaseLock(const std::string& path, const char* begin = "BEGIN EXCLUSIVE") {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int code = 0;
      try {
        TQVDatabase database(path);
        // A writer of the system under test may hold it this instant: wait
        // for it as any other writer would.
        database.ExecWaiting(begin);
        (void)!::write(ready[1], "L", 1);
        char byte = 0;
        (void)!::read(release[0], &byte, 1);
        database.Exec("COMMIT");
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    // The readiness signal: the lock is held from here on.
    if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("the lock holder did not start");
    ::close(ready[0]);
  }
  ~HeldDatabaseLock() { Release(); }
  void Release() {
    if (pid_ <= 0) return;
    (void)!::write(release_, "U", 1);
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

}  // namespace quorlen::testing
