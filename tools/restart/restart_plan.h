#pragma once
// RivuvirUR: starts the processing server again once the server that ran has
// ended, so that a new card-data key is fetched by every program. It waits
// until no process can still hold the old key: the server's single-instance
// lock is free and no local server (KdrCom, FennickCom) is running, that is,
// none keeps both its socket below <root>/run/local_servers.<uid> and its lock.
// Then it starts QorlnSrv from beside its own file, under the same system
// root, with the switches the server had, and ends. Every step, and a give-up,
// goes to the event log under the source "RivuvirUR".
//
//   RivuvirUR [--limit-ms=N] [server switches...]
#include <chrono>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* RestartEventSource = "RivuvirUR";
inline constexpr std::chrono::milliseconds RestartDefaultLimit{60000};

struct TRestartPlan {
  // Passed on to the server as they are ("/T" keeps it in training mode).
  std::vector<std::string> switches;
  // How long the old processes may take to end before the program gives up.
  std::chrono::milliseconds limit = RestartDefaultLimit;
  // The program to start; empty: QorlnSrv beside this program.
  std::string server;
};

// The plan of a command line (program path first). False, with `error`, for a
// limit that is not a whole number of milliseconds.
[[nodiscard]] bool ParseRestartArguments(const std::vector<std::string>& arguments, TRestartPlan& plan,
                                         std::string& error);

// Local servers still running: their names, from the sockets whose lock is held.
std::vector<std::string> RunningLocalServers();

// True once neither the server nor a local server runs.
bool OldProcessesEnded();

// Waits (in short steps, at most plan.limit) and starts the server. 0 once the
// server is started; 1 when the wait gave up or the start failed.
int RunRestart(const TRestartPlan& plan);

}  // namespace quorlen
