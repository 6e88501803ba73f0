/*
 * Starts programs by path, waits for them, gathers their output, and finds the running program's
 * own file. SpawnProcess, StartDetached and RunCaptured each build a SpawnSetup for one start; a
 * pid from SpawnProcess is then collected through WaitForProcess, while the other two collect
 * their child themselves. Waits that must keep windows responsive are cut into short polls with
 * PumpMessages between them. The pump and the folder set for tests are shared by the whole
 * process, each under its own mutex.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/program_trust.h"

extern char** environ;

namespace quorlen {

namespace {

std::mutex g_pumpMutex;
std::function<void()> g_pump;

// The file actions and attributes of one start. Spawn appends to the actions, so an object serves
// a single Spawn, and redirections made through Actions() must be added before it: actions run in
// order, and the closing of descriptors from 3 up has to come last.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
    // Blocked and ignored signals stay so across exec. The empty mask and the reset to default
    // keep the child from inheriting what the calling thread blocks or this program ignores.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGIO);  // the server ignores it for its file leases
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* Actions() { return &actions_; }

  // The change of folder happens in the child before the program is loaded, so a relative argv[0]
  // is looked up from `workingFolder`.
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& workingFolder, int& error,
              const std::vector<std::string>& added = {}) {
    if (argv.empty() || argv[0].empty()) {
      error = ENOENT;
      return -1;
    }
    if (!workingFolder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str());
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    std::vector<char*> environment = Environment(added);
    error = ::posix_spawn(&pid, argv[0].c_str(), &actions_, &attr_, args.data(),
                          added.empty() ? environ : environment.data());
    return error == 0 ? pid : -1;
  }

 private:
  // The caller's environment with `added` ("NAME=value") in place of an
  // entry of the same name.
  static std::vector<char*> Environment(const std::vector<std::string>& added) {
    // The pointers borrow from environ and `added`, so both must stay unchanged until posix_spawn
    // returns. With nothing added the list stays empty and Spawn passes environ itself.
    std::vector<char*> result;
    if (added.empty()) return result;
    // An entry without "NAME=" is none: it would match every entry of the caller's.
    const auto isEntry = [](const std::string& a) {
      const std::size_t name = a.find('=');
      return name != std::string::npos && name > 0;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const bool replaced = std::any_of(added.begin(), added.end(), [entry, &isEntry](const std::string& a) {
        // The "=" is part of the comparison: "LANG=C" compares five characters, so "LANG=de" is
        // replaced while "LANGUAGE=de" stays.
        return isEntry(a) && std::strncmp(*entry, a.c_str(), a.find('=') + 1) == 0;
      });
      if (!replaced) result.push_back(*entry);
    }
    for (const std::string& a : added) {
      if (isEntry(a)) result.push_back(const_cast<char*>(a.c_str()));
    }
    result.push_back(nullptr);
    return result;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// How long a waiting caller goes without its message pump.
constexpr long long kPumpStepMs = 20;

// Collects a child that has closed its output, waiting no later than
// `deadline`; false when it still runs then.
bool ReapBefore(pid_t pid, std::chrono::steady_clock::time_point deadline, bool pumpMessages, int& status) {
  for (;;) {
    // Asked before the deadline is tested, so a child that has already ended is collected even
    // when the time is up.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (MonotonicNow() >= deadline) return false;
    if (pumpMessages) PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The -1 left behind makes a second call do nothing and makes poll skip the entry.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writes to a helper's input pipe. A helper that ends without reading all of
// its input (lp refusing a queue) must not take this program down with
// SIGPIPE: the signal is blocked on this thread for the write, and one it
// raised is taken back before the mask is restored.
ssize_t WriteToPipe(int fd, const char* data, size_t size) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  // A SIGPIPE that was pending before the write is left alone: it does not queue, so taking it
  // back would lose the earlier one.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t n = ::write(fd, data, size);
  const int writeError = errno;
  if (n < 0 && writeError == EPIPE && !wasPending) {
    const timespec now{0, 0};
    while (::sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The caller tells a full pipe from a closed one by errno, which the signal calls may have
  // changed.
  errno = writeError;
  return n;
}

}  // namespace

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::string& workingFolder, int& error) {
  SpawnSetup setup;
  return setup.Spawn(argv, workingFolder, error);
}

int WaitForProcess(pid_t pid) {
  // waitpid reads 0 and negative numbers as groups of children, so the -1 of a failed start must
  // not reach it.
  if (pid <= 0) return -1;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return ExitCodeOf(status);
    if (done < 0 && errno != EINTR) return -1;
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder,
                   const std::vector<std::string>& addedEnvironment) {
  int error = 0;
  SpawnSetup setup;
  const pid_t pid = setup.Spawn(argv, workingFolder, error, addedEnvironment);
  if (pid < 0) return false;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

TCapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds limit, bool pumpMessages) {
  TCapturedRun run;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // Close-on-exec keeps these ends out of programs that other threads start meanwhile; the dup2
  // copies on 0, 1 and 2 do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    for (int* p : {in, out, err}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
    return run;
  }
  pid_t pid = -1;
  {
    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(setup.Actions(), in[0], 0);
    ::posix_spawn_file_actions_adddup2(setup.Actions(), out[1], 1);
    ::posix_spawn_file_actions_adddup2(setup.Actions(), err[1], 2);
    int error = 0;
    pid = setup.Spawn(argv, {}, error);
  }
  // The child's ends must be closed here too: while this process held a write end, reading the
  // output would never reach its end.
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (pid < 0) {
    CloseFd(in[1]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    return run;
  }
  run.started = true;
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t fed = 0;
  if (input.empty()) CloseFd(in[1]);
  const auto deadline = MonotonicNow() + limit;
  // Input and both outputs are served in one loop, since a helper may stop reading until its own
  // output is drained. The loop ends when both outputs are closed, not when the helper exits.
  while (out[0] >= 0 || err[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicNow());
    if (left.count() <= 0) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // With a pump, 500 ms left still means a wait of 20 ms; without one, the wait is the time
    // left, capped to what poll's int can hold.
    const long long wait = std::min<long long>(left.count(), pumpMessages ? kPumpStepMs : INT_MAX);
    const int ready = ::poll(fds, 3, static_cast<int>(wait));
    if (pumpMessages) PumpMessages();
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
      // The pipe is non-blocking, so a write may take only a part: after 4096 of 10000 bytes,
      // `fed` is 4096 and the next round offers the other 5904.
      const ssize_t n = WriteToPipe(in[1], input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      // Closing tells the helper its input is complete. A helper that stopped reading gives EPIPE,
      // which ends the feeding but not the collecting of its output.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || fed == input.size()) CloseFd(in[1]);
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) {
        char buffer[4096];
        // A hangup can arrive with data still in the pipe, so reading goes on round by round until
        // it returns 0.
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          CloseFd(i == 0 ? out[0] : err[0]);
        }
      }
    }
  }
  CloseFd(in[1]);
  CloseFd(out[0]);
  CloseFd(err[0]);
  int status = 0;
  // Closed outputs do not mean the helper has ended. The same deadline applies, so both phases
  // together stay within one `limit`.
  if (!run.timedOut && !ReapBefore(pid, deadline, pumpMessages, status)) {
    run.timedOut = true;
    ::kill(pid, SIGKILL);
  }
  // After SIGKILL a blocking wait is short, and it leaves no zombie. Output gathered before the
  // timeout stays in the result.
  if (run.timedOut) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  run.exitCode = run.timedOut ? -1 : ExitCodeOf(status);
  return run;
}

void SetMessagePump(std::function<void()> pump) {
  std::lock_guard<std::mutex> lock(g_pumpMutex);
  g_pump = std::move(pump);
}

void PumpMessages() {
  // Called on a copy outside the lock, so a pump may itself install another pump or pump again
  // without deadlock.
  std::function<void()> pump;
  {
    std::lock_guard<std::mutex> lock(g_pumpMutex);
    pump = g_pump;
  }
  if (pump) pump();
}

std::string OwnExecutablePath() {
  // The program of a process does not change: read once.
  static const std::string path = [] {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }();
  return path;
}

namespace {

std::mutex g_programFolderMutex;
std::string g_programFolderForTesting;

}  // namespace

void SetProgramFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_programFolderMutex);
  g_programFolderForTesting = folder;
}

std::string OwnExecutableFolder() {
  {
    std::lock_guard<std::mutex> lock(g_programFolderMutex);
    if (!g_programFolderForTesting.empty()) return g_programFolderForTesting;
  }
  const std::string path = OwnExecutablePath();
  // "/opt/app/run" gives "/opt/app" and "/run" gives "/"; an empty path has no slash and gives an
  // empty folder.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace quorlen
