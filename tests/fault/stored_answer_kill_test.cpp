// The real QorlnSrv killed (SIGKILL) while KdrCom waits for a slow host: KdrCom
// finishes the call and stores the approval; the server started again answers
// the point of sale's request file from that row, as if it had never stopped.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/fault/host_agreement_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

using StoredAnswerKillTest = HostAgreementTest;

TEST_F(StoredAnswerKillTest, AServerKilledWhileKdrComWaitsForTheHostAnswersFromTheStoredRow) {
  InstallOverIp({}, R"({"approve": true, "slow": 3})");
  TStreamSale sale;
  sale.Name = "SLOW";
  sale.Cents = 1234;
  WriteRequest(kMerchant + "SLOW.QVR", SaleXml(sale));
  ASSERT_TRUE(Eventually([&] { return HostCalls() > 0; }, 60s)) << Log();
  KillServer();
  LaunchServer();
  const std::string answerFile = root_.File(kMerchant + "SLOW.QVA");
  ASSERT_TRUE(Eventually([&] { return FileExists(answerFile); }, 120s)) << Log();
  std::string answer;
  ASSERT_TRUE(ReadWholeFile(answerFile, answer));
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
  const std::string approval = Stored("APPROVALCODE");
  ASSERT_NE(approval, "<no row>");
  EXPECT_NE(answer.find(approval), std::string::npos) << approval << " in " << answer;
  EXPECT_EQ(Stored("AMT"), "1234");
  EXPECT_NE(Log().find("is answered from its stored row"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("was interrupted:"), std::string::npos) << Log();
}

}  // namespace
}  // namespace quorlen::testing
