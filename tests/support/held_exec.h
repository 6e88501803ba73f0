#pragma once
// A real program watched from the first moment of its process, as another
// program on the machine that waits for its start would: a child is forked
// at once and waits, so the watcher can look at /proc/<pid> before the exec;
// released, it execs the program with the early constructor preloaded
// (early_constructor.c), which stops it before its main, after the loader
// has run the program's .preinit_array.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorlen::testing {

class THeldExec {
 public:
  // Forks the child of `argv` (its first a program's path), to be held in the
  // constructor of the program file `program` (argv's first, or a program it
  // replaces itself with). `commandLineFile`: where the constructor writes
  // the command line it sees there ("" for none).
  THeldExec(const std::vector<std::string>& argv, const std::string& program, const std::string& commandLineFile);
  // The child killed and waited for, when still there.
  ~THeldExec();
  THeldExec(const THeldExec&) = delete;
  THeldExec& operator=(const THeldExec&) = delete;

  pid_t Pid() const { return pid_; }
  // Lets the child exec the program.
  void Release();
  // Continues the program stopped in the constructor and waits for its
  // end: its exit status, or -1 when it ended by a signal or ran past `limit`.
  int ContinueToEnd(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// What /proc/<pid>/stat gives every account: the command's name (the
// program file's first 15 bytes from the exec on) and the state ('T' stopped).
struct TProcessState {
  std::string command;
  char state = '?';
};
bool ReadProcessState(pid_t pid, TProcessState& state);

// The name the kernel gives a process of the program file `name`.
std::string CommandName(const std::string& name);

}  // namespace quorlen::testing
