// VURazodiru: the local key service. Holds the card-data key and hands it to
// the system's programs over TCP on the loopback address; see key_service.h.
//
//   VURazodiru [--foreground | --daemon] [--address A] [--port N] [--port-file PATH]
//
// Port 0 takes any free port; the port in use is printed and, with
// --port-file, written to that file. While it runs the service holds the named
// lock "Global\Quorlen Security", by which the server sees that it runs, and
// the lock of its own folder (<root>/keyservice), which decides: a second
// copy for the same system root refuses to start. Under its unit the port is
// the service manager's (VURazodiru.socket), handed over at start.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/system/long_options.h"
#include "common/system/memory_image_programs.h"
#include "common/system/program_start.h"
#include "platform/access_check.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "platform/private_file.h"
#include "platform/root_modes.h"
#include "platform/stop_signals.h"
#include "tools/keyservice/inherited_socket.h"
#include "tools/keyservice/key_service.h"
#include "tools/keyservice/key_store.h"
#include "tools/keyservice/service_log.h"

namespace quorlen {
namespace {

struct Options {
  std::string address = KeyServiceAddress;
  int port = KeyServicePort();
  std::string portFile;
  bool daemon = false;
};

int g_stopPipe[2] = {-1, -1};

// The byte written is the signal's number, for the line of the stop.
void OnStopSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  (void)!::write(g_stopPipe[1], &byte, 1);
  errno = saved;
}

// The stop signal that ended the service's run; 0 when none did.
int StopSignalTaken() {
  char byte = 0;
  return ::read(g_stopPipe[0], &byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
}

// The switches, in the --help text and the manual page alike.
const std::vector<TLongOption>& OptionTable() {
  static const std::vector<TLongOption> table = {
      {"--foreground", nullptr, "run in the foreground (the default)"},
      {"--daemon", nullptr, "run in the background; the start returns once the service listens"},
      {"--address", "A", std::string("IPv4 address to listen on (default ") + KeyServiceAddress + ")"},
      {"--port", "N",
       "port, 0 for any free one (default " + std::to_string(KeyServicePort()) + ", or $" + KeyServicePortVariable +
           ")"},
      {"--port-file", "PATH", "write the port in use to PATH"},
      {"--help", nullptr, "print this text and end (also -h)"},
      {"--version", nullptr, "print the version and end"},
  };
  return table;
}

std::string Usage() {
  return std::string("usage: ") + KeyServiceProgramName +
         " [--foreground | --daemon] [--address A] [--port N] [--port-file PATH]\n"
         "Holds the card-data key of the system root ($QUORLEN_ROOT) and hands it to its programs.\n"
         "A switch's value follows it or an = (--port=0).\n\n" +
         LongOptionsHelp(OptionTable()) +
         "\nStatus 0: ended when asked; 1: it cannot start (says why); 2: a switch unknown or without its value.\n";
}

bool ParsePort(const std::string& text, int& port) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || text.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// 0: parsed; otherwise the exit code (-1: answered, end with 0).
int ParseOptions(int argc, char** argv, Options& options) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  bool answered = false;
  const auto take = [&](const TLongOption& option, const std::string& value, std::string& error) {
    const std::string name = option.name;
    if (name == "--foreground" || name == "--daemon") {
      options.daemon = name == "--daemon";
    } else if (name == "--address") {
      options.address = value;
    } else if (name == "--port") {
      if (!ParsePort(value, options.port)) {
        error = "not a port: " + value;
        return false;
      }
    } else if (name == "--port-file") {
      options.portFile = value;
    } else if (!answered) {
      answered = true;
      if (name == "--help") std::fputs(Usage().c_str(), stdout);
      if (name == "--version") std::printf("%s\n", VersionLine(KeyServiceProgramName).c_str());
    }
    return true;
  };
  std::vector<std::string> spelled = arguments;
  for (std::string& argument : spelled) {
    if (argument == "-h") argument = "--help";
  }
  std::string error;
  if (!WalkLongOptions(OptionTable(), spelled, take, nullptr, error)) return UsageError(KeyServiceProgramName, error);
  return answered ? -1 : 0;
}

// What already answers on the service's port, for a start that found it
// taken: "" when nothing says who it is.
std::string WhatRuns(const Options& options) {
  std::string reply;
  if (options.port != KeyServicePort() ||
      !KeyServiceExchange(KeyServiceRequest(ServiceInfoCommand), reply, std::chrono::milliseconds(2000)) ||
      reply.find(KeyServiceFieldSeparator) == std::string::npos) {
    return {};
  }
  return "; " + std::string(KeyServiceProgramName) + " process " + reply.substr(0, reply.find(KeyServiceFieldSeparator)) +
         " of the system root " + reply.substr(reply.find(KeyServiceFieldSeparator) + 1) + " runs already";
}

struct Started {
  std::string error;
  int status = 1;
};

// Listens (or takes the socket the service manager holds), takes the lock
// and loads the key. The port comes first: a copy started by hand beside
// the unit finds it held and ends before it touches anything of the unit's.
Started Start(const Options& options, int& lockFd, TNamedLock& beacon, TKeyStore& store, TKeyService& service) {
  std::string error;
  if (const int inherited = TakeInheritedListener(error); inherited >= 0) {
    service.Adopt(inherited);
  } else if (!error.empty()) {
    return {error};
  } else if (!service.Listen(options.address, options.port, error)) {
    return {error + WhatRuns(options)};
  }
  // The root is the installation's to make (the package, quorlen-setup):
  // one that is not there is named, and nothing is made in its place.
  const std::string root = QuorlenRoot();
  if (std::string problem = SystemRootProblem(KeyServiceProgramName); !problem.empty()) return {problem};
  if (std::string problem = KeepRootEntriesToTheirOwners(root); !problem.empty())
    ServiceLog(TServiceLogLevel::Warning, problem);
  if (std::string problem = PreparePrivateFolder(store.Folder()); !problem.empty())
    return {problem + " (" + KeyServiceProgramName + " runs as the user " + ProcessUserName() + ")"};
  bool held = false;
  lockFd = LockPrivateFile(JoinPath(store.Folder(), "keyservice.lock"), held, error);
  if (lockFd < 0) return {held ? "another key service runs for this system root (" + error + ")" : error};
  switch (store.Load(error)) {
    case TKeyStore::TLoad::Loaded:
      if (!error.empty()) ServiceLog(TServiceLogLevel::Warning, error);
      break;
    case TKeyStore::TLoad::Failed:
      return {error};
    case TKeyStore::TLoad::KeyMissing:
      // It runs all the same: requests without card data go on, and card
      // requests are declined with the reason rather than "not running".
      service.HoldNoKeyBecause(error);
      break;
  }
  // The lock in run/ by which the programs see the service: the group may
  // open it, so a member may hold it too; that never keeps the service off.
  std::string beaconProblem;
  if (beacon.TryAcquire(beaconProblem) != TNamedLock::TResult::Taken) {
    ServiceLog(TServiceLogLevel::Warning,
               "the lock " + TNamedLock::LockFilePath(KeyServiceLockName) + " is held by another process " +
                   (beaconProblem.empty() ? std::string() : "(" + beaconProblem + ") ") +
                   "; the service runs all the same");
  }
  // Told last: whoever waits for the port may rely on everything above.
  if (!options.portFile.empty() &&
      !WriteFileAtomic(options.portFile, std::to_string(service.Port()) + "\n", 0644)) {
    return {"cannot write " + options.portFile};
  }
  return {};
}

// Runs in the background: the parent returns once the child listens (or
// failed), so whoever started the service can rely on it afterwards.
// Returns -1 in the child; the parent's exit code otherwise.
int Daemonize(int& readyFd) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child > 0) {
    ::close(ready[1]);
    std::string message;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(ready[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
    ::close(ready[0]);
    if (message.rfind("OK ", 0) == 0) {
      std::printf("%s listening on port %s, process %d\n", KeyServiceProgramName,
                  message.substr(3).c_str(), static_cast<int>(child));
      return 0;
    }
    // "<status> <reason>": the started service's own status is the starter's.
    int status = 1;
    if (message.size() > 2 && message[0] >= '1' && message[0] <= '9' && message[1] == ' ') {
      status = message[0] - '0';
      message.erase(0, 2);
    }
    std::fprintf(stderr, "%s: %s\n", KeyServiceProgramName,
                 message.empty() ? "the service ended during start-up" : message.c_str());
    return status;
  }
  ::close(ready[0]);
  ::setsid();
  if (::chdir("/") != 0) {
    // Only to let go of the starting folder; the service uses absolute paths.
  }
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
  }
  readyFd = ready[1];
  return -1;
}

void Report(int readyFd, const std::string& message) {
  if (readyFd < 0) return;
  (void)!::write(readyFd, message.data(), message.size());
  ::close(readyFd);
}

int Main(int argc, char** argv) {
  Options options;
  const int parsed = ParseOptions(argc, argv, options);
  if (parsed != 0) return parsed < 0 ? 0 : parsed;

  int readyFd = -1;
  if (options.daemon) {
    const int code = Daemonize(readyFd);
    if (code >= 0) return code;
  }

  if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  ::sigemptyset(&stop.sa_mask);
  // Every stop signal ends the service in order, SIGQUIT too: its default
  // would write the memory that holds the key to a core file.
  for (const int signal : kStopSignals) ::sigaction(signal, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  if (options.daemon) ::signal(SIGHUP, SIG_IGN);

  TNamedLock beacon(KeyServiceLockName);
  int lockFd = -1;
  TKeyStore store(TKeyStore::DefaultFolder());
  TKeyService service(store);
  const Started started = Start(options, lockFd, beacon, store, service);
  if (!started.error.empty()) {
    ServiceLog(TServiceLogLevel::Error, "not started: " + started.error);
    // Whoever started the service may look at its lock as soon as it hears
    // why it failed: by then the failed service must not seem to run.
    beacon.Release();
    if (lockFd >= 0) ::close(lockFd);
    Report(readyFd, std::to_string(started.status) + " " + started.error);
    return started.status;
  }
  // One line for the start, which says why no key is held where that matters.
  const TKeyVerdict verdict = service.Verdict(false);
  const bool holding = !store.Get().empty();
  std::string state = holding ? ", holding a key" : ", holding no key";
  if (verdict.kind == TKeyVerdict::TKind::Other) state = ", holding a key it does not hand out: " + verdict.reason;
  if (verdict.kind != TKeyVerdict::TKind::Handed && verdict.kind != TKeyVerdict::TKind::Other)
    state += ": " + verdict.reason;
  ServiceLog(verdict.kind == TKeyVerdict::TKind::Handed ? TServiceLogLevel::Information
             : verdict.kind == TKeyVerdict::TKind::Busy ? TServiceLogLevel::Warning
                                                        : TServiceLogLevel::Error,
             "listening on " + options.address + ":" + std::to_string(service.Port()) + state);
  if (!options.daemon && !IsTheJournal(STDOUT_FILENO)) {
    std::printf("%s listening on port %d, process %d\n", KeyServiceProgramName, service.Port(),
                static_cast<int>(::getpid()));
    std::fflush(stdout);
  }
  Report(readyFd, "OK " + std::to_string(service.Port()));

  service.Run(g_stopPipe[0]);
  const int signal = StopSignalTaken();
  ServiceLog(TServiceLogLevel::Information,
             signal != 0 ? std::string("stopped (") + StopSignalName(signal) + ")" : std::string("stopped"));
  return 0;
}

}  // namespace
}  // namespace quorlen

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow("VURazodiru"));
  return quorlen::Main(argc, argv);
}
