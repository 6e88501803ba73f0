/*
 * Forks a child that waits at a pipe before its exec, then runs a program with a preloaded library
 * that stops it early. The constructor prepares arguments and environment and forks; Release sends
 * the byte that lets the child exec; ContinueToEnd resumes the stopped program and reaps it.
 * ReadProcessState tells the caller when the stop has come. The destructor ends whatever child is
 * left.
 */
#include "tests/support/held_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/system_root.h"

extern char** environ;

namespace quorlen::testing {

namespace {

// The test's environment, the constructor's asks added. A sanitizer's
// runtime, where the program has one, would refuse a library preloaded
// ahead of it.
std::vector<std::string> EarlyEnvironment(const std::string& program, const std::string& commandLineFile) {
  std::vector<std::string> environment;
  std::string sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Entries set below are dropped here first, so that no name stands twice in the child's
    // environment.
    if (text.rfind("LD_PRELOAD=", 0) == 0 || text.rfind("QUORLEN_TEST_EARLY_", 0) == 0) continue;
    if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
      sanitizer = text + ":verify_asan_link_order=0";
      continue;
    }
    environment.push_back(text);
  }
  environment.push_back(sanitizer);
  environment.push_back(std::string("LD_PRELOAD=") + QUORLEN_EARLY_CONSTRUCTOR);
  environment.push_back("QUORLEN_TEST_EARLY_STOP=" + program);
  if (!commandLineFile.empty()) environment.push_back("QUORLEN_TEST_EARLY_COMMAND_LINE=" + commandLineFile);
  return environment;
}

// The pointers lead into `texts`, which must outlive them unchanged; the closing null ends the
// list for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

THeldExec::THeldExec(const std::vector<std::string>& argv, const std::string& program,
                     const std::string& commandLineFile) {
  // Everything the child needs is made before the fork: between the fork
  // and the exec it only waits and replaces itself.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = EarlyEnvironment(program, commandLineFile);
  const std::vector<char*> argumentPointers = Pointers(arguments);
  const std::vector<char*> environmentPointers = Pointers(environment);
  int gate[2];
  // Close-on-exec keeps the gate out of the program. On failure both members stay -1, and the
  // other methods do nothing.
  if (::pipe2(gate, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(gate[1]);
    char go = 0;
    // End of file instead of a byte means the gate was closed without a release: the child exits
    // and never execs.
    if (::read(gate[0], &go, 1) != 1) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
    ::_exit(127);
  }
  ::close(gate[0]);
  release_ = gate[1];
}

THeldExec::~THeldExec() {
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void THeldExec::Release() {
  if (release_ < 0) return;
  const char go = 1;
  (void)!::write(release_, &go, 1);
  ::close(release_);
  release_ = -1;
}

// SIGCONT is sent once, so the program must already be stopped: sent earlier it has no effect, and
// the later stop lasts until `limit`. After a timeout `pid_` is kept, for the destructor to kill
// the child.
int THeldExec::ContinueToEnd(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGCONT);
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ReadProcessState(pid_t pid, TProcessState& state) {
  std::string stat;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  const std::size_t open = stat.find('(');
  // The last ") " ends the name, which may hold one itself: "7 (a) b) T 1" gives "a) b" and 'T'.
  const std::size_t close = stat.rfind(") ");
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return false;
  state.command = stat.substr(open + 1, close - open - 1);
  state.state = stat[close + 2];
  return true;
}

std::string CommandName(const std::string& name) { return name.substr(0, 15); }

}  // namespace quorlen::testing
