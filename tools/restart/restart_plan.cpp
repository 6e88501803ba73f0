/*
 * Turns the command line into a plan, polls until the old processes are gone, then spawns the
 * server with the switches it was given. Whether something still runs is judged afresh on each
 * poll from the server's state and the local servers' sockets and locks; nothing is remembered
 * between polls. The plan must be parsed before RunRestart, whose result serves as the exit
 * status.
 */
#include "tools/restart/restart_plan.h"

#include <dirent.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/system/system_helpers.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kLimitOption = "--limit-ms=";
constexpr const char* kSocketSuffix = ".sock";
constexpr std::chrono::milliseconds kStep{100};

void Log(TEventType type, const std::string& text) {
  static const TEventSource source(RestartEventSource);
  (void)source.Report(type, 0, 0, {text});
  // The event log's result is ignored, so the copy on stderr shows the step even when the report
  // fails.
  std::fprintf(stderr, "%s %s: %s\n", RestartEventSource, EventTypeName(type), text.c_str());
  std::fflush(stderr);
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

// What still runs, for the give-up entry.
std::string StillRunning() {
  std::vector<std::string> running;
  if (IsServerRunning()) running.push_back("the Quorlen Server");
  for (const std::string& name : RunningLocalServers()) running.push_back(name);
  return Joined(running);
}

}  // namespace

bool ParseRestartArguments(const std::vector<std::string>& arguments, TRestartPlan& plan, std::string& error) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind(kLimitOption, 0) != 0) {
      plan.switches.push_back(argument);
      continue;
    }
    const std::string number = argument.substr(std::strlen(kLimitOption));
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    // "5s" fails because end stops at the "s", and a value too large for long long fails through
    // errno. An empty number needs its own test, since end then already points at the terminator.
    // 0 is accepted.
    if (number.empty() || *end != '\0' || errno != 0 || value < 0) {
      error = "Invalid wait limit: " + argument;
      return false;
    }
    // A repeated limit replaces the earlier one; without the option the plan keeps its default.
    plan.limit = std::chrono::milliseconds(value);
  }
  return true;
}

std::vector<std::string> RunningLocalServers() {
  std::vector<std::string> running;
  DIR* folder = ::opendir(LocalServerFolder().c_str());
  // A folder that cannot be opened counts as no local server running.
  if (folder == nullptr) return running;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    const size_t suffix = std::strlen(kSocketSuffix);
    // "KdrCom.sock" has 11 characters, so the last 5 are compared and "KdrCom" remains. A bare
    // ".sock" is skipped, as it would leave an empty name.
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kSocketSuffix) != 0) continue;
    const std::string server = name.substr(0, name.size() - suffix);
    // A socket left by a server that died holds no key: only a held lock counts.
    if (TNamedLock::IsHeld(LocalServerLockName(server))) running.push_back(server);
  }
  ::closedir(folder);
  return running;
}

bool OldProcessesEnded() { return !IsServerRunning() && RunningLocalServers().empty(); }

int RunRestart(const TRestartPlan& plan) {
  const std::string server = plan.server.empty() ? ProgramPath("QorlnSrv") : plan.server;
  Log(TEventType::Information, "Waiting for the Quorlen Server and its local servers to end (system root " +
                                   QuorlenRoot() + ")");
  const auto deadline = std::chrono::steady_clock::now() + plan.limit;
  // The state is tested before the deadline, so a limit of 0 still starts the server when nothing
  // runs. With 250 ms the tests fall at about 0, 100, 200 and 300 ms, and the last one gives up.
  while (!OldProcessesEnded()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Log(TEventType::Error, "Gave up after " + std::to_string(plan.limit.count()) +
                                 " ms: still running: " + StillRunning() + ".  The Quorlen Server was not restarted.");
      return 1;
    }
    std::this_thread::sleep_for(kStep);
  }
  Log(TEventType::Information, "The Quorlen Server has ended");
  // The restarted server must use the data of the one that ended, whatever
  // root a missing variable would give it.
  ::setenv("QUORLEN_ROOT", QuorlenRoot().c_str(), 1);
  // The program path comes first, as argv[0], and the switches follow in the order given.
  std::vector<std::string> argv{server};
  argv.insert(argv.end(), plan.switches.begin(), plan.switches.end());
  int error = 0;
  if (SpawnProcess(argv, {}, error) < 0) {
    Log(TEventType::Error, "Unable to start " + server + ": " + std::strerror(error));
    return 1;
  }
  Log(TEventType::Information, "Started " + Joined(argv));
  return 0;
}

}  // namespace quorlen
