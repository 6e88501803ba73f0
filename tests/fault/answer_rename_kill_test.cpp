// The real QorlnSrv killed (SIGKILL) just before and just after it renames an
// approval into place, twenty rounds, started again each time: every answer
// stands for its point of sale (the one in place is the very file placed,
// not set aside as left from the last run), none is answered twice.
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system_root.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr int kRounds = 20;
// The answer's line in the record of the answers placed is on disk, the
// answer under its ready name; the answer renamed into place.
constexpr const char* kSteps[] = {"answer-vouched", "answer-renamed"};

// Training mode approves an amount whose last digit is even.
std::string SaleLine(const std::string& name) {
  return "C1," + name + ",1,4111111111111111,3012,10.00,55555,ADDR,123\r\n";
}

class AnswerRenameKillTest : public testing::RealServerTest {
 protected:
  void KillServer() {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // Whether any start set aside a file of the name.
  bool SetAside(const std::string& name) const {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root_.File("Quorlen/History"), error)) {
      if (entry.path().filename().string().rfind(name, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(AnswerRenameKillTest, AnAnswerPlacedAroundAKillStandsForItsPointOfSale) {
  StartServer();
  for (int round = 0; round < kRounds; ++round) {
    const char* step = kSteps[round % 2];
    const std::string name = "R" + std::to_string(round);
    SCOPED_TRACE(name + ", killed at " + step);
    const std::string answerPath = root_.File(kMerchant + name + ".ans");
    testing::AskToStopAt("QorlnSrv", step);
    WriteRequest(kMerchant + name + ".req", SaleLine(name));
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
    struct stat placed {};
    const bool inPlace = ::lstat(answerPath.c_str(), &placed) == 0;
    EXPECT_EQ(inPlace, std::string(step) == "answer-renamed");
    KillServer();
    LaunchServer();

    const std::string answer = Answer(kMerchant + name + ".ans");
    EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << answer << Log();
    struct stat standing {};
    ASSERT_EQ(::lstat(answerPath.c_str(), &standing), 0);
    if (inPlace) { EXPECT_EQ(standing.st_ino, placed.st_ino) << "not the answer placed"; }
    EXPECT_FALSE(SetAside(name + ".")) << Log();
    EXPECT_EQ(Log().find("left from the last run moved: " + answerPath), std::string::npos) << Log();
    // Its point of sale reads it and takes it away; the next is sent.
    ASSERT_EQ(std::remove(answerPath.c_str()), 0);
  }
  // None answered twice: no answer came again once taken away.
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_FALSE(FileExists(root_.File(kMerchant + "R" + std::to_string(round) + ".ans"))) << round;
  }
}

}  // namespace
}  // namespace quorlen
