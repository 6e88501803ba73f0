#pragma once
// Every thread a program of the system starts besides its main thread, one
// row each, and how each ends before the program does. A program's exit
// destroys its static objects; a thread still running then reads freed
// memory. The rows that say BeforeExit are what a program's end stops and
// joins, in the table's order (EndProgramThreads): a thread that calls into
// another's objects comes before it, so that nothing starts a new one behind
// the end. Their threads name themselves with the row's name, which is how
// the end checks them and a test finds them in /proc/<pid>/task.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

// The names of the threads the link programs' ends stop.
inline constexpr const char* kHostLinkThread = "host link";
inline constexpr const char* kLateAnswerThread = "late answer";

enum class TThreadEnd : std::uint8_t {
  // It uses what the exit frees: the program's end stops it and joins it
  // before main returns, waiting at most `bound`.
  BeforeExit,
  // Its owner stops and joins it, and the program destroys the owner before
  // main returns.
  ByItsOwner,
  // Its owner waits for it up to `bound`, then traces it and leaves it: it
  // holds what it uses itself.
  WaitedThenLeft,
  // Never waited for: it uses only what it holds (a process id, a
  // descriptor, a state it shares the ownership of) and what is never freed.
  LeftRunning,
};

struct TProgramThreadRow {
  const char* program;
  // The name it gives itself (at most 15 bytes); nullptr: it keeps the
  // program's name.
  const char* name;
  const char* startedBy;
  const char* uses;
  TThreadEnd end;
  // The longest its end is waited for; nullptr where nobody waits.
  const char* bound;
};

inline constexpr TProgramThreadRow kProgramThreads[] = {
    // The link programs.
    {"KdrCom", kHostLinkThread, "IGeneral::StartServer, once per process",
     "the engine, its line (modem or IP), the IP link library's entries, the audit writer, the database",
     TThreadEnd::BeforeExit, "the link's drop window for the pass under way (an exchange is cut short)"},
    {"KdrCom", kLateAnswerThread, "libQVTWLIP.so, for each connection whose call gave up (at most 4)",
     "the library's connection and the TLS library's state", TThreadEnd::BeforeExit, "none: stopped at once"},
    {"KdrCom", nullptr, "libQVTWLIP.so's name look-up of a connect (the network library's resolver)",
     "the look-up's own context, which the connect ends before it returns", TThreadEnd::ByItsOwner,
     "the connect's time-out"},
    {"FennickCom", kHostLinkThread, "IGeneral::StartServer, once per process",
     "the engine, its modem line, the audit writer, the database", TThreadEnd::BeforeExit,
     "the link's drop window for the pass under way (an exchange is cut short)"},
    {"KdrCom", nullptr, "the retry of the calls left in the journal (TLeftCallRetry), once per process",
     "the journal and the program's flush of the calls left", TThreadEnd::ByItsOwner,
     "one try under way (the flush's own busy wait): the serving's end destroys it before the threads above end"},
    {"FennickCom", nullptr, "the retry of the calls left in the journal (TLeftCallRetry), once per process",
     "the journal and the program's flush of the calls left", TThreadEnd::ByItsOwner,
     "one try under way (the flush's own busy wait): the serving's end destroys it before the threads above end"},
    {"KdrCom", nullptr, "the watch of a wait for the card-data key (TKeyWaitWatch), one per key check and one for the recovery at its start",
     "the program's wait note", TThreadEnd::ByItsOwner, "the key check or recovery it watches, which joins it"},
    {"FennickCom", nullptr, "the watch of a wait for the card-data key (TKeyWaitWatch), one per key check and one for the recovery at its start",
     "the program's wait note", TThreadEnd::ByItsOwner, "the key check or recovery it watches, which joins it"},
    // The processing server.
    {"QorlnSrv", nullptr, "the monitor window (the work's QThread)",
     "the request loop, the intake, the timers and every request's objects", TThreadEnd::ByItsOwner,
     "the stop table's bound"},
    {"QorlnSrv", nullptr, "the IP listener (its accept thread and connection pool)",
     "the request queue and its connections", TThreadEnd::ByItsOwner, "the listener's stop"},
    {"QorlnSrv", nullptr, "a report query's request", "its own request and database connection",
     TThreadEnd::WaitedThenLeft, "the query threads' shutdown limit"},
    {"QorlnSrv", nullptr, "the scheduled reports' timed job", "its own report objects and database connection",
     TThreadEnd::WaitedThenLeft, "the next run's start; at the end it is left"},
    {"QorlnSrv", nullptr, "a link check of the set-up or the fail-back jobs",
     "the state it shares the ownership of, and the check's own objects", TThreadEnd::LeftRunning, nullptr},
    {"QorlnSrv", nullptr, "the due reversals' runner", "the reversals due and their rows", TThreadEnd::ByItsOwner,
     "the runner's pass"},
    {"QorlnSrv", nullptr, "a link program's start (the create of its objects, TLinkStart), one per link at a time",
     "the objects it makes, held by the start until the connection manager takes them", TThreadEnd::ByItsOwner,
     "its create is given up at once; a program's start (10 s) or its StartServer call under way ends first"},
    {"QorlnSrv", nullptr, "the restart window's keeper", "the boot mark", TThreadEnd::ByItsOwner, "its pass"},
    {"QorlnSrv", nullptr, "the answers' committer and its syncs",
     "its own object (never freed) and the answers handed to it", TThreadEnd::LeftRunning, nullptr},
    {"QorlnSrv", nullptr, "a refused TCP connection", "the connection's descriptor", TThreadEnd::LeftRunning,
     nullptr},
    {"QorlnSrv", nullptr, "the splash window's messages", "its socket", TThreadEnd::ByItsOwner, "its stop pipe"},
    {"QorlnSrv", nullptr, "a link program started on demand", "the started program's id (it reaps it)",
     TThreadEnd::LeftRunning, nullptr},
    {"QorlnSrv", nullptr, "a program started without waiting", "the started program's id (it reaps it)",
     TThreadEnd::LeftRunning, nullptr},
    // The clerk's terminal.
    {"Quorlen", nullptr, "the window's messages", "its socket", TThreadEnd::ByItsOwner, "its stop pipe"},
    {"Quorlen", nullptr, "a program started without waiting", "the started program's id (it reaps it)",
     TThreadEnd::LeftRunning, nullptr},
    // The key service.
    {"VURazodiru", nullptr, "each client connection", "the connection and the key store, counted",
     TThreadEnd::ByItsOwner, "every connection's own read and write limits"},
    // The update tool, which hands a page to the desktop's opener.
    {"QVUpgrade", nullptr, "a program started without waiting", "the started program's id (it reaps it)",
     TThreadEnd::LeftRunning, nullptr},
};

// A thread the program's end stops needs its name: the end checks it by that.
consteval bool EveryEndedThreadIsNamed() {
  for (const TProgramThreadRow& row : kProgramThreads) {
    if (row.end == TThreadEnd::BeforeExit && (row.name == nullptr || std::string_view(row.name).size() > 15)) {
      return false;
    }
  }
  return true;
}
static_assert(EveryEndedThreadIsNamed(), "a row ended before the exit names its thread, in at most 15 bytes");

// Stops and joins, in the table's order, every thread of `program` that
// ends before its exit (each through the end its starter registered,
// platform/thread_end.h). The names of those still running afterwards:
// empty when every one has ended. A program given a name must not destroy
// its static objects: it ends without them (EndWithoutStaticObjects).
[[nodiscard]] std::vector<std::string> EndProgramThreads(std::string_view program);

// Ends the process with `status` at once, its output flushed and its static
// objects left as they are, for a thread that could not be ended still uses them.
[[noreturn]] void EndWithoutStaticObjects(int status);

}  // namespace quorlen
