// The real QorlnSrv killed (SIGKILL) at each step of putting back a request
// the last run took but never began (the request in clear under a hidden
// name, made, written whole, renamed to its own name), and started again,
// three rounds: the start wipes or finishes what the kill left, so that no
// card number is left in clear below the root but in the point of sale's own
// requests, no litter stays in the transaction folder, and every request put
// back is answered once.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/loop/put_back_request.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr int kRounds = 3;

struct TStep {
  const char* step;
  // What the trace of the next start says of what the kill left.
  const char* finished;
};
constexpr TStep kSteps[] = {
    {kPutBackMade, "left by the last run (a held request being put back): written over and removed"},
    {kPutBackWritten, "left by the last run (a held request being put back): written over and removed"},
    {kPutBackRenamed, "was put back by the last run, which stopped before its hold file went"},
};

// Training mode approves an amount whose last digit is even.
std::string SaleLine(const std::string& name) {
  return "C1," + name + ",1,4111111111111111,3012,10.00,55555,ADDR,123\r\n";
}

class PutBackKillTest : public testing::RealServerTest {
 protected:
  void KillServer() {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  void WaitStoppedAndKill() {
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); }, testing::kServerStartLimit))
        << Log();
    KillServer();
  }

  bool InFolder(const std::string& name) const { return FileExists(root_.File(kMerchant + name)); }

  // Whether a line of the log names the request and says so.
  bool Traced(const std::string& request, const std::string& text) const {
    const std::string log = Log();
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      const std::size_t start = log.rfind('\n', at);
      const std::string line = log.substr(start == std::string::npos ? 0 : start, at - start);
      if (line.find(request) != std::string::npos) return true;
    }
    return false;
  }

  // The names of the transaction folder that are none of the point of sale's
  // requests nor answers: what the server left.
  std::vector<std::string> Litter() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_.File(kMerchant))) {
      const std::string name = entry.path().filename().string();
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The settings copies the server keeps in each folder are no litter.
      if (extension != ".req" && extension != ".ans" && extension != ".ini") left.push_back(name);
    }
    return left;
  }
};

TEST_F(PutBackKillTest, AKillAtEachStepLeavesNothingInClearNorLitterOnceStartedAgain) {
  StartServer();
  KillServer();
  int count = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const TStep& step : kSteps) {
      const std::string batch = "PB" + std::to_string(++count);
      SCOPED_TRACE(batch + ", killed at " + step.step);
      // Dropped while the server is down, taken as one batch at its start,
      // and the server killed once the first line of the first is answered:
      // the batch's other two were taken and never begun.
      for (const char* which : {"A", "B", "C"}) WriteRequest(kMerchant + batch + which + ".req", SaleLine(batch + which));
      testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
      LaunchServer();
      WaitStoppedAndKill();
      ASSERT_TRUE(InFolder(batch + "B.hld") && InFolder(batch + "C.hld")) << Log();

      // The next start puts them back, killed at the step.
      testing::AskToStopAt("QorlnSrv", step.step);
      LaunchServer(false);
      WaitStoppedAndKill();

      LaunchServer();
      for (const char* which : {"B", "C"}) {
        const std::string answer = Answer(kMerchant + batch + which + ".ans");
        EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << which << ": " << answer << Log();
        (void)std::remove(root_.File(kMerchant + batch + which + ".ans").c_str());
      }
      EXPECT_TRUE(Traced(batch + "B.req", step.finished)) << Log();
      EXPECT_TRUE(Eventually([&] { return Litter().empty(); }, std::chrono::seconds(30)))
          << ::testing::PrintToString(Litter()) << Log();
      testing::ExpectNoCardNumbers(root_.Path(), pointOfSaleRequests_);
      KillServer();
    }
  }
}

}  // namespace
}  // namespace quorlen
