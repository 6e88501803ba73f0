// The real QorlnSrv and its TCP clients as a busy store has them: a client
// that gives up while the server is busy, and fifty clients that each send
// their next request as soon as they have the answer to the last.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::RealServerTest;

constexpr char kEOT = '\x04';
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

std::string SaleLine(int clerk) {
  return "C1,CLERK1," + std::to_string(clerk) + ",4111111111111111,3012,10.00,55555,ADDR,123";
}

class QorlnSrvClientsTest : public RealServerTest {
 protected:
  // The audit entries located at the client's address.
  std::vector<std::string> AuditedFor(const std::string& address) const {
    std::vector<std::string> found;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      // The strings end with the result text and the location.
      const std::size_t n = entry.strings.size();
      if (n >= 2 && entry.strings.back() == address) found.push_back(entry.strings[n - 2]);
    }
    return found;
  }
};

TEST_F(QorlnSrvClientsTest, AClientThatLeavesWhileTheServerIsBusyHasItsRequestNotProcessed) {
  StartServer();
  std::string big;
  for (int i = 0; i < 3000; ++i) big += SaleLine(i) + "\r\n";
  WriteRequest(kMerchant + "BIG.req", big);
  // Looked for in short steps: a fast server answers the file's lines in
  // less than a step of the usual wait.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!FileExists(root_.File(kMerchant + "BIG.hld")) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(200us);
  }
  ASSERT_TRUE(FileExists(root_.File(kMerchant + "BIG.hld")));

  // The server is held still while the client comes and goes, so that on any
  // machine the client has left before the file's last line is answered; the
  // kernel takes the connection and its bytes meanwhile.
  ASSERT_EQ(::kill(server_, SIGSTOP), 0);
  const int fd = testing::ConnectWhenListening(Port());
  const std::string request = SaleLine(7) + kEOT;
  const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ::close(fd);
  const bool busy = !FileExists(root_.File(kMerchant + "BIG.ans"));
  ASSERT_EQ(::kill(server_, SIGCONT), 0);
  ASSERT_EQ(sent, static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(busy);  // still busy when the client left

  const std::string text =
      "IP request from 127.0.0.1 not processed: the client closed the connection before its turn "
      "(411111XXXXXX1111 - 10.00)";
  ASSERT_TRUE(Eventually([&] { return Log().find(text) != std::string::npos; }, 60s));
  // A waiting TCP request is taken between the file's lines, so the file may
  // still be in progress when the client's turn has come and gone.
  EXPECT_TRUE(Eventually([&] { return FileExists(root_.File(kMerchant + "BIG.ans")); }, 60s));
  // Audited once, and never as an answered transaction; the entry is written
  // just after the trace line.
  EXPECT_TRUE(Eventually([&] { return !AuditedFor("127.0.0.1").empty(); }));
  EXPECT_EQ(AuditedFor("127.0.0.1"), std::vector<std::string>{text});
  // The next client is served as ever.
  EXPECT_EQ(testing::Exchange(Port(), SaleLine(8) + kEOT), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
}

TEST_F(QorlnSrvClientsTest, FiftyClientsSendingOneRequestAfterAnotherAreNeverRefused) {
  StartServer();
  ASSERT_EQ(testing::Exchange(Port(), SaleLine(0) + kEOT), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
  const testing::TClientTally tally = testing::SendOneAfterAnother(
      Port(), 50, 3, [](int c) { return SaleLine(c) + kEOT; },
      [](int) { return std::string("\"YTRNING\"\r\n\r\n") + kEOT; });
  EXPECT_EQ(tally.refused, 0);
  EXPECT_EQ(tally.answered, 150);
}

// Local users connecting and closing at once from eight processes, as fast
// as they can, for a few seconds (as a stranger to the installation where the
// test may run processes as another user): the trace and the audit get a few
// lines, not a line a connection, and a till is answered as ever after it.
TEST_F(QorlnSrvClientsTest, AStormOfConnectionsClosedAtOnceIsAFewLinesInTheTraceAndTheAudit) {
  StartServer();
  const auto lines = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const std::size_t before = lines(Log(), "IP Request Error");
  const std::size_t auditedBefore = ReadEventLogFile(root_.File("events.log")).size();
  // An id no account names, out of the ranges the other tests take.
  uid_t stranger = 62700;
  while (::getpwuid(stranger) != nullptr || ::getgrgid(stranger) != nullptr) ++stranger;
  const int port = Port();
  std::vector<pid_t> storm;
  for (int p = 0; p < 8; ++p) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0)) {
        ::_exit(3);
      }
      const auto end = std::chrono::steady_clock::now() + 3s;
      long made = 0;
      while (std::chrono::steady_clock::now() < end) {
        const int fd = testing::Connect(port);
        if (fd >= 0) ++made;
        ::close(fd);
      }
      ::_exit(made > 0 ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    storm.push_back(child);
  }
  for (const pid_t child : storm) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Served as ever, once the connections left are dealt with.
  EXPECT_EQ(testing::Exchange(Port(), SaleLine(1) + kEOT), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
  const std::string log = Log();
  const std::size_t traced = lines(log, "IP Request Error") - before;
  EXPECT_GT(traced, 0u) << "the storm was not seen";
  EXPECT_LE(traced, 24u) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  EXPECT_LE(ReadEventLogFile(root_.File("events.log")).size() - auditedBefore, 8u);
}

}  // namespace
}  // namespace quorlen
