// The key service's listening socket: a restart right after a stop, and the
// reason it gives when it cannot listen or has no root to serve.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/event_log.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/busy_port.h"
#include "tests/support/key_service_process.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::BusyPort;
using testing::KeyServiceProcess;
using testing::ServiceProgram;

// One "<GETKEY>" exchange, read until the service closes.
std::string GetKey(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = KeyServiceRequest(GetKeyCommand) + "\x04\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[256];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return reply;
}

// A connection of the loopback port is in TIME-WAIT (state 06 of the kernel's table).
bool TimeWaitOn(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // headings
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ":%04X", port);
  while (std::getline(table, line)) {
    char local[64] = {};
    char remote[64] = {};
    char state[8] = {};
    if (std::sscanf(line.c_str(), " %*[^:]: %63s %63s %7s", local, remote, state) != 3) continue;
    if (std::string(local).find(suffix) != std::string::npos && std::string(state) == "06") return true;
  }
  return false;
}

using KeyServiceListenTest = testing::TempRootTest;

TEST_F(KeyServiceListenTest, RestartedAtOnceAfterAStopItListensOnItsPortAgain) {
  KeyServiceProcess first(root_.File("first.port"));
  ASSERT_TRUE(first.Running());
  const int port = first.Port();
  // The service closes a served connection first, so its end stays in TIME-WAIT.
  EXPECT_EQ(GetKey(port), "\x04");
  first.Stop();
  EXPECT_TRUE(TimeWaitOn(port));

  KeyServiceProcess second(root_.File("second.port"), port);
  ASSERT_TRUE(second.Running());
  EXPECT_EQ(second.Port(), port);
  EXPECT_EQ(GetKey(port), "\x04");
}

TEST_F(KeyServiceListenTest, WhenItCannotStartItSaysWhyOnStandardErrorAndInTheEventLog) {
  const BusyPort busy;
  ASSERT_GT(busy.Port(), 0);
  struct Case {
    const char* name;
    bool busyPort;      // else the key's check cannot be read
    const char* reason;
    int status;
  } cases[] = {
      {"port in use", true, "Address already in use", 1},
      {"key check unreadable", false, "is refused: it is not a regular file", 1},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--foreground", "--daemon"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      testing::TempRoot root;
      testing::AuditCapture audit;
      // A folder where the key's check should be: it exists but cannot be read.
      if (!c.busyPort) {
        ASSERT_TRUE(ForceDirectories(root.File("keyservice/keyservice.check")));
      }
      // A check refused ends the start after the listen: on a port of its
      // own choosing, so that no other test's service is in its way.
      const int port = c.busyPort ? busy.Port() : 0;
      const TCapturedRun run = RunCaptured({ServiceProgram(), mode, "--port", std::to_string(port)}, "", 10s);
      EXPECT_EQ(run.exitCode, c.status);
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(KeyServiceProgramName), std::string::npos) << run.err;
      bool logged = false;
      for (const TEventLogEntry& entry : audit.Entries()) {
        logged = logged || (entry.source == KeyServiceProgramName && entry.type == TEventType::Error &&
                            !entry.strings.empty() && entry.strings[0].find(c.reason) != std::string::npos);
      }
      EXPECT_TRUE(logged);
    }
  }
}

// The root is the installation's to make: the service names one that is not
// there and ends, in the foreground and as a daemon alike, leaving nothing.
TEST_F(KeyServiceListenTest, ARootThatIsNotThereIsNamedAndNothingIsMade) {
  const std::string missing = root_.File("not-there");
  const std::string own = QuorlenRoot();
  for (const char* mode : {"--foreground", "--daemon"}) {
    SCOPED_TRACE(mode);
    testing::AuditCapture audit;
    ::setenv("QUORLEN_ROOT", missing.c_str(), 1);
    const TCapturedRun run = RunCaptured({ServiceProgram(), mode, "--port", "0"}, "", 10s);
    ::setenv("QUORLEN_ROOT", own.c_str(), 1);
    EXPECT_EQ(run.exitCode, 1);
    // In the words of every other program, and before anything of the event
    // log's own (which has no root for its file either).
    const std::string first = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(first.find("The system root " + missing + " does not exist"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("listening on"), std::string::npos) << run.out;
    EXPECT_FALSE(FileExists(missing));
  }
}

// Under its unit, standard error is the journal's stream, which also gets
// the event log: each event is written there once, by the event log.
TEST_F(KeyServiceListenTest, UnderTheJournalEachEventIsWrittenOnce) {
  const BusyPort busy;
  ASSERT_GT(busy.Port(), 0);
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "journal" : "terminal");
    testing::AuditCapture audit;
    const std::string errors = root_.File(journal ? "journal.err" : "terminal.err");
    // The stream's device and inode as the service manager names them.
    const std::string script = std::string("exec 2>\"$1\"; ") +
                               (journal ? "JOURNAL_STREAM=$(stat -L -c '%d:%i' \"$1\"); export JOURNAL_STREAM; " : "") +
                               "shift; exec \"$@\"";
    const TCapturedRun run = RunCaptured(
        {"/bin/sh", "-c", script, "sh", errors, ServiceProgram(), "--port", std::to_string(busy.Port())}, "", 10s);
    EXPECT_EQ(run.exitCode, 1);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(errors, text));
    EXPECT_EQ(text.find("Address already in use") == std::string::npos, journal) << text;
    bool logged = false;
    for (const TEventLogEntry& entry : audit.Entries()) {
      logged = logged || (!entry.strings.empty() && entry.strings[0].find("Address already in use") != std::string::npos);
    }
    EXPECT_TRUE(logged);
  }
}

// Under its unit both standard output and error are the journal's stream:
// the start is the event log's one line there, not a second one in other
// words on standard output.
TEST_F(KeyServiceListenTest, UnderTheJournalTheStartIsOneLine) {
  testing::AuditCapture audit;
  const std::string journal = root_.File("journal.out");
  const std::string portFile = root_.File("journal.port");
  const std::string script =
      "exec >\"$1\" 2>&1; JOURNAL_STREAM=$(stat -L -c '%d:%i' \"$1\"); export JOURNAL_STREAM; "
      "\"$2\" --port 0 --port-file \"$3\" & pid=$!; i=0; "
      "while [ ! -s \"$3\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; kill $pid; wait $pid";
  const TCapturedRun run =
      RunCaptured({"/bin/sh", "-c", script, "sh", journal, ServiceProgram(), portFile}, "", 90s);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(journal, text));
  EXPECT_EQ(text, "");
  int starts = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    if (!entry.strings.empty() && entry.strings[0].find("listening on") != std::string::npos) {
      ++starts;
      EXPECT_NE(entry.strings[0].find(", holding no key"), std::string::npos) << entry.strings[0];
    }
  }
  EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace quorlen
