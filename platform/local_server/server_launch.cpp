#include "platform/local_server/server_launch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/clock.h"
#include "platform/log_batch.h"
#include "platform/program_trust.h"

extern char** environ;

namespace quorlen {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);
// How long to go on polling after the started program ended, for a copy that
// was already starting when it looked.
constexpr auto kGraceAfterExit = std::chrono::milliseconds(1000);

pid_t SpawnServer(const std::string& programPath) {
  // The registration lies in the root, which the group writes: whatever it
  // names is started only when nobody else could have put it there.
  if (!UntrustedProgramReason(programPath).empty()) return -1;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_init(&actions);
  // Its own session: the server outlives the client's terminal and signals.
  // SIGIO goes back to its default (a server ignores it for its file
  // leases); every other signal's setting passes on as it is.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGIO);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  // The client's other descriptors are none of the server's business.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string path = programPath;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return pid;
}

// The server lives on after the client stops waiting; someone must still
// collect its exit so it leaves no zombie behind.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

HRESULT ToResult(TServerConnection::TConnectResult result) {
  return result == TServerConnection::TConnectResult::Refused ? local_server_error::AccessDenied : S_OK;
}

}  // namespace

HRESULT ConnectOrLaunchServer(const std::string& programPath, const std::string& socketPath,
                              std::chrono::milliseconds limit,
                              std::shared_ptr<TServerConnection>& connection) {
  TLogLineBatch::Flush();
  auto result = TServerConnection::Connect(socketPath, connection);
  if (result != TServerConnection::TConnectResult::NoServer) return ToResult(result);

  const pid_t pid = SpawnServer(programPath);
  if (pid < 0) return local_server_error::ServerExecFailure;
  auto deadline = MonotonicNow() + limit;
  bool exited = false;
  for (;;) {
    result = TServerConnection::Connect(socketPath, connection);
    if (result != TServerConnection::TConnectResult::NoServer) break;
    int status = 0;
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      deadline = std::min(deadline, MonotonicNow() + kGraceAfterExit);
    }
    if (MonotonicNow() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  if (!exited) ReapInBackground(pid);
  if (result == TServerConnection::TConnectResult::NoServer) return local_server_error::ServerExecFailure;
  return ToResult(result);
}

}  // namespace quorlen
