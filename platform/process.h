#pragma once
// Starting programs. A program is always started by its path with an argument
// vector: no shell sees a command line, so no text of a setting or a request
// can become a command.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorlen {

// Starts argv[0] (a path; no search of $PATH) with the arguments, in
// `workingFolder` when it is not empty, with the caller's environment and no
// descriptors beyond standard input, output and error. -1 and `error` (an
// errno value) when it could not be started.
pid_t SpawnProcess(const std::vector<std::string>& argv, const std::string& workingFolder, int& error);

// Waits for a started process. Between short polls it runs the message pump,
// so the caller's windows stay responsive. The exit code, or -1 when the
// process was killed by a signal.
int WaitForProcess(pid_t pid);

// Starts a program and lets it run on its own; its exit is collected in the
// background so it leaves no zombie. `addedEnvironment` ("NAME=value") goes
// into its environment over the caller's. False when it could not be started.
bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder,
                   const std::vector<std::string>& addedEnvironment = {});

struct TCapturedRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 when killed by a signal or not started
  std::string out;
  std::string err;
};

// Runs a helper program to its end, feeding `input` to its standard input and
// collecting its output; a helper still running after `limit` is killed, also
// one that has closed its output and goes on. With `pumpMessages` the message
// pump runs between short polls, so the caller's windows stay responsive
// while it waits.
TCapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds limit, bool pumpMessages = false);

// The message pump of the program's windows, run while it waits for a child
// (forms install one; the core alone has none).
void SetMessagePump(std::function<void()> pump);
void PumpMessages();

// The running program's own file and folder.
std::string OwnExecutablePath();
std::string OwnExecutableFolder();

}  // namespace quorlen
