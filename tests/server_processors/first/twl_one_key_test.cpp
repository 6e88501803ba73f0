// One key or none: the real QorlnSrv and KdrCom selling over IP/SSL to the
// simulated host while the key service ends and KdrCom is started again in
// between, or while a process of another user holds the service's port. A
// sale that cannot have the installation's key is declined before the host
// is called,
// with the reason and audited; when the service is back the sales go on;
// every row of the database is under the installation's key, none under the
// built-in one.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kInstallationKey = "the installation's key";

std::string Sale(const std::string& receipt, const std::string& account) {
  return "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>" + account +
         "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP><RECEIPT>" + receipt +
         "</RECEIPT>";
}

class TWLOneKeyTest : public TWLServerTest {
 protected:
  void StopKeyService() {
    ::kill(keyService_, SIGTERM);
    ASSERT_NE(testing::WaitExit(keyService_), -1);
    keyService_ = -1;
  }
  // A process of a user that is neither root nor the root's owner listening
  // on the key service's port (it never answers: the client must not ask).
  void StartImpostor() {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    impostor_ = ::fork();
    ASSERT_NE(impostor_, -1);
    if (impostor_ == 0) {
      ::close(ready[0]);
      // The user first: a socket is its maker's.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(1);
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      const int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(KeyServicePort()));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
          ::write(ready[1], "r", 1) != 1) {
        ::_exit(1);
      }
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the impostor could not take the port";
    ::close(ready[0]);
  }
  void TearDown() override {
    if (impostor_ > 0) {
      ::kill(impostor_, SIGKILL);
      ::waitpid(impostor_, nullptr, 0);
    }
    TWLServerTest::TearDown();
  }
  void ExpectEveryRowUnderTheInstallationsKey(std::size_t rows) {
    const TQVEncrypt installation(kInstallationKey);
    const TQVEncrypt builtIn(testing::DefaultKey());
    const std::vector<std::string> accounts = Rows("ACCOUNT");
    EXPECT_EQ(accounts.size(), rows) << Log();
    for (const std::string& account : accounts) {
      std::string plain, other;
      const bool underInstallation = installation.TryDecryptString(account, plain);
      const bool underBuiltIn = builtIn.TryDecryptString(account, other);
      EXPECT_TRUE(underInstallation && plain.size() == 16) << account << " [" << plain << "] [" << other << "]";
      EXPECT_FALSE(underBuiltIn && other.size() == 16) << account;
    }
  }
  static constexpr uid_t kStranger = 65534;
  pid_t impostor_ = -1;
  std::size_t Audited(const std::string& text) const {
    std::size_t count = 0;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& s : entry.strings) count += s.find(text) != std::string::npos;
    }
    return count;
  }
};

TEST_F(TWLOneKeyTest, RowsStayUnderTheInstallationsKeyAcrossAServiceRestartAndALinkServerStartedAgain) {
  ASSERT_TRUE(testing::HoldKey(kInstallationKey));
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true})");
  InstallIp(host);
  const auto approved = [](const std::string& answer) {
    return answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
  };
  std::string answer = Send("S1", Sale("R1", "4111111111111111"));
  EXPECT_TRUE(approved(answer)) << answer << Log();

  // The service ends; KdrCom, started again, cannot have the key.
  StopKeyService();
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::size_t calls = host.Details("message").size();
  // The first sale may meet the ended KdrCom's connection; the next ones the
  // KdrCom started again.
  answer = Send("R2", Sale("R2", "5454545454545454"));
  EXPECT_FALSE(approved(answer)) << answer;
  for (const char* receipt : {"R3", "R3B"}) {
    answer = Send(receipt, Sale(receipt, "5454545454545454"));
    EXPECT_FALSE(approved(answer)) << answer;
    EXPECT_NE(answer.find(kKeyServiceNotRunningText), std::string::npos) << answer << Log();
  }
  EXPECT_GE(Audited(kKeyServiceNotRunningText), 1u);
  EXPECT_EQ(host.Details("message").size(), calls);

  // The service is back: the sales go on, under its key.
  StartKeyService();
  answer = Send("R5", Sale("R5", "5454545454545454"));
  EXPECT_TRUE(approved(answer)) << answer << Log();

  ExpectEveryRowUnderTheInstallationsKey(2);
}

TEST_F(TWLOneKeyTest, AStrangerHoldingTheServicesPortGetsNoSaleStoredUnderAnotherKey) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hold the port as another user";
  ASSERT_TRUE(testing::HoldKey(kInstallationKey));
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true})");
  InstallIp(host);
  const auto approved = [](const std::string& answer) {
    return answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
  };
  std::string answer = Send("S1", Sale("R1", "4111111111111111"));
  EXPECT_TRUE(approved(answer)) << answer << Log();

  StopKeyService();
  StartImpostor();
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::size_t calls = host.Details("message").size();
  answer = Send("R2", Sale("R2", "5454545454545454"));
  EXPECT_FALSE(approved(answer)) << answer;
  for (const char* receipt : {"R3", "R3B"}) {
    answer = Send(receipt, Sale(receipt, "5454545454545454"));
    EXPECT_FALSE(approved(answer)) << answer;
    EXPECT_NE(answer.find(kKeyServiceNotTrustedText), std::string::npos) << answer << Log();
  }
  EXPECT_GE(Audited(kKeyServiceNotTrustedText), 1u);
  EXPECT_EQ(host.Details("message").size(), calls);
  ExpectEveryRowUnderTheInstallationsKey(1);
}

}  // namespace
}  // namespace quorlen
