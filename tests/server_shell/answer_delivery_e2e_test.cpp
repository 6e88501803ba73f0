// The real QorlnSrv (training mode) and points of sale that write request
// files: every answer reaches its point of sale while the server runs, also
// one whose merchant folder would not take it for a few seconds; and what a
// point of sale sends while the server starts is a new request, answered once
// the loop runs, while what the last run left is set aside.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "tests/support/real_server.h"
#include "tests/support/unwritable_folder.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// Training mode approves an amount whose last digit is even.
std::string SaleLine(int item, const std::string& amount) {
  return "C1,CLERK1," + std::to_string(item) + ",4111111111111111,3012," + amount + ",55555,ADDR,123";
}

using testing::UnwritableFolder;

class AnswerDeliveryTest : public testing::RealServerTest {
 protected:
  bool StoppedAtItsPoint() const { return testing::StoppedAtItsPoint("QorlnSrv"); }

  bool Answered(const std::string& name) const { return FileExists(root_.File(kMerchant + name + ".ans")); }
};

// The merchant folder would not take a step for seconds, at each step of
// putting an approval in place (the server stopped there while the folder
// was made so): the answer waits whole, and the point of sale has it within
// seconds of the folder taking files again, the server running on.
TEST_F(AnswerDeliveryTest, AnAnswerItsFolderWouldNotTakeForSecondsReachesItsPointOfSale) {
  StartServer();
  UnwritableFolder folder(root_.File(kMerchant));
  const char* const steps[] = {"answer-written", "answer-ready", "hold-deleted"};
  int item = 0;
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    const std::string name = std::string("LOCKED-") + step;
    testing::AskToStopAt("QorlnSrv", step);
    WriteRequest(kMerchant + name + ".req", SaleLine(++item, "10.00") + "\r\n");
    ASSERT_TRUE(Eventually([&] { return StoppedAtItsPoint(); })) << Log();
    if (!folder.Hold()) GTEST_SKIP() << "this file system cannot make a folder unwritable for this user";
    ASSERT_EQ(::kill(server_, SIGCONT), 0);
    const std::string hold = root_.File(kMerchant + name + ".hld");
    ASSERT_TRUE(Eventually([&] { return Log().find(hold + " cannot be put in place now") != std::string::npos; }))
        << Log();
    std::this_thread::sleep_for(3s);  // the folder stays so for a while
    EXPECT_FALSE(Answered(name));
    ASSERT_TRUE(folder.Release());

    EXPECT_TRUE(Eventually([&] { return Answered(name); }, 5s)) << Log();
    const std::string answer = Answer(kMerchant + name + ".ans");
    EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << answer;
    EXPECT_TRUE(Eventually([&] { return Log().find(hold + " is put in place now") != std::string::npos; })) << Log();
    for (const char* left : {".hld", ".qvh"}) {
      EXPECT_FALSE(FileExists(root_.File(kMerchant + name + left))) << left;
    }
    EXPECT_FALSE(FileExists(root_.File(kMerchant + "." + name + ".ans.qvh")));
  }
}

// A point of sale renames 20 requests into its folder while the server
// starts with 1,000 merchant folders (held at the step where the start sets
// aside what the last run left): all 20 are answered once the loop runs; the
// request left before the launch is set aside as left from the last run.
TEST_F(AnswerDeliveryTest, RequestsSentWhileTheServerStartsAreAnswered) {
  PrepareDefaultInstallation(installation_);
  {
    TVSKKDRini merchants;
    for (int i = 1; i < 1000; ++i) {
      const std::string folder = installation_.transactionDir + "\\Merchant" + std::to_string(i + 1);
      ASSERT_TRUE(ForceDirectories(MapPath(folder)));
      char id[16];
      std::snprintf(id, sizeof id, "%012d", i + 1);
      ASSERT_TRUE(merchants.AddMerchant(id, installation_.bankId, folder, "R")) << i;
    }
    merchants.Save();
  }
  WriteRequest(kMerchant + "LEFT.req", SaleLine(1, "10.00") + "\r\n");
  constexpr int kSent = 20;
  for (int i = 0; i < kSent; ++i) {
    root_.Write(kMerchant + "NEW" + std::to_string(i) + ".tmp", SaleLine(100 + i, "2.00") + "\r\n");
  }
  StartKeyService();
  testing::AskToStopAt("QorlnSrv", "stale-files");
  LaunchServer(false);
  ASSERT_TRUE(Eventually([&] { return StoppedAtItsPoint(); }, testing::kServerStartLimit)) << Log();
  for (int i = 0; i < kSent; ++i) {
    const std::string name = "NEW" + std::to_string(i);
    pointOfSaleRequests_.push_back(name + ".req");
    ASSERT_EQ(::rename(root_.File(kMerchant + name + ".tmp").c_str(), root_.File(kMerchant + name + ".req").c_str()),
              0);
  }
  ASSERT_EQ(::kill(server_, SIGCONT), 0);

  for (int i = 0; i < kSent; ++i) {
    const std::string answer = Answer(kMerchant + "NEW" + std::to_string(i) + ".ans");
    EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << i << ": " << answer << Log();
  }
  EXPECT_FALSE(Answered("LEFT"));
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "LEFT.req")));
  EXPECT_NE(Log().find("Request file left from the last run moved: " + root_.File(kMerchant + "LEFT.req")),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("left from the last run moved: " + root_.File(kMerchant + "NEW")), std::string::npos) << Log();
}

}  // namespace
}  // namespace quorlen
