// The server's start of a missing key service, and the reason it shows when
// the service it started could not run.
#include "common/system/security_service.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "server/shell/default_installation.h"
#include "tests/support/busy_port.h"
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
    bool keyFileUnreadable;  // else the port is in use
    const char* reason;
  } cases[] = {
      {"port in use", false, "Address already in use"},
      {"key file unreadable", true, "cannot read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    if (c.keyFileUnreadable) {
      ::setenv(KeyServicePortVariable, "0", 1);
      ASSERT_TRUE(ForceDirectories(root.File("etc/keyservice.key")));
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

}  // namespace
}  // namespace quorlen
