#include "linkservers/support/server_program.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "common/store/late_read_marks.h"
#include "common/system/program_threads.h"
#include "common/system/sys_event_log.h"
#include "linkservers/support/leading_integer.h"
#include "linkservers/support/left_call_retry.h"
#include "linkservers/support/local_database.h"
#include "linkservers/support/server_command_line.h"
#include "platform/capabilities.h"
#include "platform/clock.h"
#include "platform/local_server/class_registration.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "platform/test_stop_point.h"

namespace quorlen {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kIdleDelay = 5s;
// Each late read ends at its own receive time-out; past this the program
// ends whatever is still open.
constexpr std::chrono::milliseconds kLongestLateWait = 5min;
constexpr std::chrono::milliseconds kLateLook = 100ms;

// Done serving, the program stays while a late answer may still come on a
// call it gave up: ended now, the host's approval of a sale whose reversal
// it has answered would reach no one, and the sale would stand marked
// "reversed". Its link thread notes each on its row meanwhile.
void AwaitLateAnswers(const TServerProgram& program) {
  if (program.LateAnswersOpen == nullptr) return;
  const auto giveUp = MonotonicNow() + kLongestLateWait;
  bool said = false;
  while (program.LateAnswersOpen() > 0) {
    if (MonotonicNow() >= giveUp) {
      std::fprintf(stderr, "%s: a late answer of a call given up may still come; it ends without it\n",
                   program.ServerName);
      // Their sales' reversals go once more at the next start.
      KeepOwnLateReadMarks();
      return;
    }
    if (!std::exchange(said, true)) {
      std::fprintf(stderr, "%s: waits for the late answers of calls given up before it ends\n", program.ServerName);
    }
    std::this_thread::sleep_for(kLateLook);
  }
  // Every late read has ended: nothing is owed for them at the next start.
  CloseOwnLateReadMarks();
}

int Serve(const TServerProgram& program, int stopFd) {
  TLocalServerOptions options;
  options.idleDelay = LocalServerIdleDelay();
  options.stopFd = stopFd;
  TLocalServer server(program.ServerName, ServedClasses(program), options);
  std::string reason;
  if (!server.Start(reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  if (program.AtStart != nullptr) program.AtStart();
  // Ended with the serving, before the program ends.
  std::optional<TLeftCallRetry> retry;
  if (program.Journal != nullptr && program.RetryLeft != nullptr) retry.emplace(program.Journal(), program.RetryLeft);
  server.Run();
  retry.reset();
  AwaitLateAnswers(program);
  // The link's threads end before anything they use does: the objects of
  // the served classes, the audit writer, and with the exit the program's
  // static objects (the IP link library, its table of entry points). One
  // still running at its bound keeps them: the program ends without
  // releasing them.
  if (const std::vector<std::string> running = EndProgramThreads(program.ServerName); !running.empty()) {
    std::string names;
    for (const std::string& name : running) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "%s: its threads (%s) did not end in time; it ends without releasing what they use\n",
                 program.ServerName, names.c_str());
    EndWithoutStaticObjects(1);
  }
  TestStopPoint(kStepThreadsEnded);
  if (const int signal = stopFd >= 0 ? TakeStopSignal(stopFd) : 0; signal != 0) {
    std::fprintf(stderr, "%s: %s: the call in hand was answered and no other taken; ended\n", program.ServerName,
                 StopSignalName(signal));
  }
  return 0;
}

}  // namespace

std::vector<TLocalServerClass> ServedClasses(const TServerProgram& program) {
  std::vector<TLocalServerClass> classes;
  for (const TServerProgramClass& entry : program.Classes) classes.push_back({entry.ClassId, entry.CreateObject});
  return classes;
}

std::vector<std::string> ServedClassIds(const TServerProgram& program) {
  std::vector<std::string> ids;
  for (const TServerProgramClass& entry : program.Classes) ids.emplace_back(entry.ClassId);
  return ids;
}

bool RegisterServerClasses(const std::vector<std::string>& classIds, const std::string& programPath) {
  bool registered = true;
  for (const std::string& classId : classIds) {
    if (RegisterLocalServerClass(classId, programPath)) continue;
    std::fprintf(stderr, "Cannot register %s with %s\n", classId.c_str(), programPath.c_str());
    registered = false;
  }
  return registered;
}

bool UnregisterServerClasses(const std::vector<std::string>& classIds) {
  bool removed = true;
  for (const std::string& classId : classIds) {
    std::string path;
    // A class that is not registered has nothing to remove.
    if (!LookUpLocalServerClass(classId, path) || UnregisterLocalServerClass(classId)) continue;
    std::fprintf(stderr, "Cannot unregister %s\n", classId.c_str());
    removed = false;
  }
  return removed;
}

std::chrono::milliseconds LocalServerIdleDelay() {
  const char* text = std::getenv(kIdleDelayVariable);
  std::int32_t ms = 0;
  if (text != nullptr && LeadingInteger(text, ms) && ms > 0) return std::chrono::milliseconds(ms);
  return kIdleDelay;
}

int RunServerProgram(const TServerProgram& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& registered) {
  const TServerStart start = ScanServerCommandLine(arguments);
  // Before any thread starts: a signal (the end of the desktop session, the
  // service manager's kill of the unit) never cuts a call at its host, nor
  // a system call of the link on any thread; the server ends between calls.
  const int stopFd = start == TServerStart::Serve ? BlockStopSignalsIntoFd() : -1;
  // The link servers use no capability: whatever the starting server held
  // (its unit's, for ping and leases) is not theirs.
  (void)DropAllCapabilities();
  UseLocalServerBusyRule();
  TSysEventLog auditLog(program.EventSource);
  SetSysEventLog(&auditLog);
  const std::vector<std::string> classIds = registered.empty() ? ServedClassIds(program) : registered;
  int result = 0;
  switch (start) {
    case TServerStart::Register:
      result = RegisterServerClasses(classIds, OwnExecutablePath()) ? 0 : 1;
      break;
    case TServerStart::Unregister:
      result = UnregisterServerClasses(classIds) ? 0 : 1;
      break;
    case TServerStart::Serve:
      result = Serve(program, stopFd);
      break;
  }
  SetSysEventLog(nullptr);
  return result;
}

}  // namespace quorlen
