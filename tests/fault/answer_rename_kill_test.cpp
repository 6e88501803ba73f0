// The real QorlnSrv killed (SIGKILL) at each step of putting a round of
// approvals in place, twenty rounds, started again each time. Each round drops
// three requests at once, so that their answers are put in place together
// (their lines in the record of the answers placed synced together, then
// each renamed into place): a kill before any of them is in place, between
// two of their renames, and after the first. Every answer stands for its
// point of sale (the one in place is the very file placed, not set aside as
// left from the last run), none is answered twice nor taken twice.
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr int kRounds = 20;
constexpr int kPerRound = 3;
// Where the first answer to pass the step is killed, and how many answers
// stand in place then: its hold deleted (its line not written); every step
// of a round of answers run, their lines written and not yet synced; the
// lines synced, the answer under its ready name; the first renamed into
// place, the others of its round not yet.
struct TKillStep {
  const char* step;
  int inPlace;
};
constexpr TKillStep kSteps[] = {
    {"hold-deleted", 0}, {"round-rests-due", 0}, {"answer-vouched", 0}, {"answer-renamed", 1}};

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

  // The requests renamed into the folder one right after another, as a
  // point of sale drops them: taken in one batch.
  void DropTogether(const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteRequest(kMerchant + name + ".tmp", SaleLine(name));
    for (const std::string& name : names) {
      ASSERT_EQ(std::rename(root_.File(kMerchant + name + ".tmp").c_str(), root_.File(kMerchant + name + ".req").c_str()),
                0);
    }
  }

  // How many times the request was taken and approved, by every run, as traced.
  std::size_t TimesApproved(const std::string& name) const {
    const std::string log = Log();
    const std::string traced = "Approved request (Training Mode) " + name;
    std::size_t count = 0;
    for (std::size_t at = log.find(traced); at != std::string::npos; at = log.find(traced, at + 1)) {
      const std::size_t end = at + traced.size();
      if (end == log.size() || !std::isalnum(static_cast<unsigned char>(log[end]))) ++count;
    }
    return count;
  }
};

TEST_F(AnswerRenameKillTest, AnswersPlacedTogetherAroundAKillStandForTheirPointsOfSale) {
  StartServer();
  std::vector<std::string> all;
  for (int round = 0; round < kRounds; ++round) {
    const TKillStep& kill = kSteps[round % std::size(kSteps)];
    std::vector<std::string> names;
    for (int i = 0; i < kPerRound; ++i) names.push_back("R" + std::to_string(round) + "N" + std::to_string(i));
    SCOPED_TRACE("round " + std::to_string(round) + ", killed at " + kill.step);
    testing::AskToStopAt("QorlnSrv", kill.step);
    DropTogether(names);
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
    std::vector<ino_t> placed(names.size(), 0);
    int inPlace = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      struct stat st {};
      if (::lstat(root_.File(kMerchant + names[i] + ".ans").c_str(), &st) != 0) continue;
      placed[i] = st.st_ino;
      ++inPlace;
    }
    EXPECT_EQ(inPlace, kill.inPlace);
    KillServer();
    LaunchServer();

    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string answerPath = root_.File(kMerchant + names[i] + ".ans");
      const std::string answer = Answer(kMerchant + names[i] + ".ans");
      EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << names[i] << ": " << answer << Log();
      struct stat standing {};
      ASSERT_EQ(::lstat(answerPath.c_str(), &standing), 0) << names[i];
      if (placed[i] != 0) { EXPECT_EQ(standing.st_ino, placed[i]) << names[i] << ": not the answer placed"; }
      EXPECT_FALSE(SetAside(names[i] + ".")) << names[i] << Log();
      EXPECT_EQ(Log().find("left from the last run moved: " + answerPath), std::string::npos) << Log();
      // Never taken twice. Once at most: a request answered just before the
      // kill may have lost its trace line with the process (the trace is
      // written a batch at a time and never synced), its answer standing
      // from its journal.
      EXPECT_LE(TimesApproved(names[i]), 1u) << names[i] << Log();
      // Its point of sale reads it and takes it away; the next is sent.
      ASSERT_EQ(std::remove(answerPath.c_str()), 0);
    }
    all.insert(all.end(), names.begin(), names.end());
  }
  // None answered twice: no answer came again once taken away.
  for (const std::string& name : all) EXPECT_FALSE(FileExists(root_.File(kMerchant + name + ".ans"))) << name;
}

}  // namespace
}  // namespace quorlen
