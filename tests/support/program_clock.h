#pragma once
// The clock of the programs that an end-to-end test starts. A program cannot
// be handed a clock, so the test names a file in QUORLEN_TEST_CLOCK
// (platform/clock.h) before it starts them; the programs (and the test
// itself) then show the time the file holds, running forward at the real
// pace, and jump when the test sets another time. This keeps a test of a job
// that is due at a time of day, or two minutes after something, as short as
// the job itself. Waits and time-outs are unaffected: they run on the
// monotonic clock.
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

class ProgramClock {
 public:
  explicit ProgramClock(const TempRoot& root) : file_(root.File("test-clock")) {}
  ~ProgramClock() {
    ::unsetenv(kTestClockVariable);
    TestClockVariableChanged();
  }
  ProgramClock(const ProgramClock&) = delete;
  ProgramClock& operator=(const ProgramClock&) = delete;

  // From now on every clock of this process and of the programs it starts
  // shows `local`, running forward. The file is replaced whole, so a reader
  // never sees half of it and always notices the change.
  bool Set(const LocalDateTime& local) {
    const bool written = WriteFileAtomic(file_, FormatDateTime("yyyy-mm-dd hh:nn:ss", local) + "\n", 0600);
    ::setenv(kTestClockVariable, file_.c_str(), 1);
    TestClockVariableChanged();
    return written;
  }
  const std::string& File() const { return file_; }

 private:
  std::string file_;
};

}  // namespace quorlen::testing
