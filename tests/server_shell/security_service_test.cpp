// The server's start of a missing key service, and the reason it shows when
// the service it started could not run.
#include "common/system/security_service.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/event_log.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "tests/support/busy_port.h"
#include "tests/support/free_port.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

using testing::BusyPort;

std::string BuildProgram(const std::string& relative) {
  const char* build = std::getenv("QUORLEN_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/" + relative;
}

std::string ServiceProgram() { return BuildProgram("tools/keyservice/VURazodiru"); }

// The key service the server starts listens on the busy port; its event log
// stays in a file of the test.
class SecurityServiceTest : public testing::TempRootTest {
 protected:
  SecurityServiceTest() {
    if (const char* port = std::getenv(KeyServicePortVariable)) previousPort_ = port;
    ::setenv(KeyServicePortVariable, std::to_string(busy_.Port()).c_str(), 1);
  }
  ~SecurityServiceTest() override { ::setenv(KeyServicePortVariable, previousPort_.c_str(), 1); }

  // A copy of a program in bin/ of the root, so the server finds only the
  // key service the test puts beside it.
  std::string CopyToBin(const std::string& program) {
    const std::string copy = root_.File("bin/" + std::filesystem::path(program).filename().string());
    ForceDirectories(root_.File("bin"));
    std::error_code error;
    std::filesystem::create_hard_link(std::filesystem::canonical(program), copy, error);
    if (error) std::filesystem::copy_file(std::filesystem::canonical(program), copy);
    return copy;
  }

  BusyPort busy_;
  std::string previousPort_;
  testing::AuditCapture audit_;
};

TEST_F(SecurityServiceTest, AFailedStartGivesTheServicesReason) {
  struct Case {
    const char* name;
    bool keyCheckUnreadable;  // else the port is in use
    const char* reason;
  } cases[] = {
      {"port in use", false, "Address already in use"},
      {"key check unreadable", true, "is refused: it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    // A port no one else holds: "0" would leave the default one, which a key
    // service another test runs may hold.
    const testing::ReservedPort own;
    if (c.keyCheckUnreadable) {
      ::setenv(KeyServicePortVariable, std::to_string(own.Port()).c_str(), 1);
      ASSERT_TRUE(ForceDirectories(root.File("keyservice/keyservice.check")));
    }
    const std::string reason = StartSecurityService(ServiceProgram());
    ::setenv(KeyServicePortVariable, std::to_string(busy_.Port()).c_str(), 1);
    EXPECT_EQ(reason.rfind(std::string(KeyServiceProgramName) + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_FALSE(IsSecurityServiceRunning());
    EXPECT_EQ(SecurityServiceMissingText(reason), std::string(kSecurityServiceMissing) + "\n\n" + reason);
  }
}

TEST_F(SecurityServiceTest, WithNothingToStartTheWarningIsThePlainText) {
  EXPECT_EQ(StartSecurityService(root_.File("bin/VURazodiru")), "");
  EXPECT_EQ(SecurityServiceMissingText(""), kSecurityServiceMissing);
}

TEST_F(SecurityServiceTest, TheServerNamesWhoHoldsThePortOfTheService) {
  TDefaultInstallation installation;
  PrepareDefaultInstallation(installation);
  const std::string server = CopyToBin(BuildProgram("server/shell/QorlnSrv"));
  CopyToBin(ServiceProgram());
  const TCapturedRun run = RunCaptured({server, "/T"}, "", 60s);
  EXPECT_EQ(run.exitCode, 1);
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find(kSecurityServiceMissing), std::string::npos) << said;
  // Whoever holds the port is named; no service is started to fight it.
  EXPECT_NE(said.find("Another program answers on 127.0.0.1:" + std::to_string(busy_.Port()) +
                      ", the port of the VURazodiru key service."),
            std::string::npos)
      << said;
  EXPECT_FALSE(IsSecurityServiceRunning());
}

// Another local user's process that listens on the port first and answers
// as this root's service would: named, never asked for or sent a key, and
// the server does not start. Runs as root: the impostor is run as uid 65534.
TEST_F(SecurityServiceTest, AnImpostorOfAnotherUserOnThePortIsNamedAndNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the impostor as another user (uid 65534)";
  int ready[2];
  int seen[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe2(seen, O_NONBLOCK), 0);
  const pid_t impostor = ::fork();
  if (impostor == 0) {
    ::close(ready[0]);
    ::close(seen[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    testing::BusyPort port(16);
    const int number = port.Port();
    if (::write(ready[1], &number, sizeof number) != sizeof number) ::_exit(4);
    const std::string answer = "1|" + QuorlenRoot() + "\x04";
    for (;;) {
      const int fd = ::accept(port.Fd(), nullptr, nullptr);
      if (fd < 0) continue;
      char buffer[512];
      pollfd p{fd, POLLIN, 0};
      // Whatever a client says is handed to the test.
      while (::poll(&p, 1, 1000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        (void)!::write(seen[1], buffer, static_cast<std::size_t>(n));
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      ::close(fd);
    }
  }
  ::close(ready[1]);
  ::close(seen[1]);
  int port = 0;
  ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(ready[0]);
  struct Stopper {
    pid_t pid;
    ~Stopper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } stopper{impostor};
  ::setenv(KeyServicePortVariable, std::to_string(port).c_str(), 1);
  struct EventLogBack {
    const char* was = std::getenv(kEventLogFileVariable);
    std::string previous = was != nullptr ? was : "";
    ~EventLogBack() {
      if (was != nullptr) ::setenv(kEventLogFileVariable, previous.c_str(), 1);
      else ::unsetenv(kEventLogFileVariable);
    }
  } eventLogBack;
  ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);

  TDefaultInstallation installation;
  PrepareDefaultInstallation(installation);
  const std::string server = CopyToBin(BuildProgram("server/shell/QorlnSrv"));
  CopyToBin(ServiceProgram());
  const TCapturedRun run = RunCaptured({server, "/T"}, "", 60s);
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find(kSecurityServiceMissing), std::string::npos) << said;
  const std::string named = "a process of user nobody holds the key service's port 127.0.0.1:" + std::to_string(port);
  EXPECT_NE(said.find(named), std::string::npos) << said;
  std::string events;
  ASSERT_TRUE(ReadWholeFile(root_.File("events.log"), events));
  EXPECT_NE(events.find(named), std::string::npos) << "the server's log names the impostor: " << events;
  char buffer[256];
  EXPECT_LE(::read(seen[0], buffer, sizeof buffer), 0) << "the impostor was asked or told something";
  ::close(seen[0]);
  EXPECT_FALSE(IsSecurityServiceRunning());
}

}  // namespace
}  // namespace quorlen
