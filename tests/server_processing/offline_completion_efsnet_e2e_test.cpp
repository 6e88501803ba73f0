// A pre-authorisation and its completion taken offline at an EFSNet store,
// end to end: the real QorlnSrv and the simulated EFSNet service
// (tests/peers/efsnet_service.py). The till knows the pre-authorisation
// only as OFFLIN. Replayed, the service gets the authorisation and then its
// settlement, never a voice authorisation "OFFLIN"; a completion of a later
// spell's pre-authorisation sent online after its replay settles that
// authorisation too. An adjustment, which EFSNet does not take, is refused
// at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/processing/offline_requests.h"
#include "tests/fault/host_agreement_fixture.h"

namespace quorlen {
namespace {

class OfflineCompletionEfsNetTest : public testing::HostAgreementTest {
 protected:
  // The service's calls from the `from`-th on, by method.
  std::vector<std::string> Methods(std::size_t from) const {
    std::vector<std::string> methods;
    const std::vector<testing::RecordedCall> calls = efsnet_->Calls();
    for (std::size_t i = from; i < calls.size(); ++i) methods.push_back(calls[i].method);
    return methods;
  }
  int tills_ = 0;
  std::string Till(const std::string& line) { return SendRequest("TILL" + std::to_string(++tills_), line); }
};

TEST_F(OfflineCompletionEfsNetTest, APreAuthAndItsCompletionTakenOfflineReachTheServiceAsAnAuthorisationAndItsSettlement) {
  ASSERT_NO_FATAL_FAILURE(InstallEfsNet());
  StartAgain(true);
  EXPECT_EQ(Till("C6,CL,501,4111111111111111,2712,51.04"), "\"YOFFLIN\"\r\n") << Log();
  EXPECT_EQ(Till("C5,CL,501,4111111111111111,2712,51.04,OFFLIN"), "\"YOFFLIN\"\r\n") << Log();
  EXPECT_EQ(Till("QV_ADJUSTMENT,4111111111111111,2712,10.00,12.00,77,N,CL"),
            "\"N0QV Adjustment transaction not supported by Concord EFSNet.  Not approved offline.\"\r\n")
      << Log();
  EXPECT_EQ(Till("C6,CL,502,4111111111111111,2712,52.04"), "\"YOFFLIN\"\r\n") << Log();
  EXPECT_TRUE(efsnet_->Calls().empty());

  Replay(OfflineRequestFilePath());
  ExpectTakenBack(1);
  EXPECT_EQ(Methods(0), (std::vector<std::string>{"CreditCardAuthorize", "CreditCardSettle", "CreditCardAuthorize"}));
  // Online after the replay: the completion of the later pre-authorisation.
  EXPECT_EQ(Till("C5,CL,502,4111111111111111,2712,52.04,OFFLIN").rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(Methods(0), (std::vector<std::string>{"CreditCardAuthorize", "CreditCardSettle", "CreditCardAuthorize",
                                                  "CreditCardSettle"}));
  // Each settlement settles its own authorisation.
  const std::vector<testing::RecordedCall> calls = efsnet_->Calls();
  ASSERT_EQ(calls.size(), 4u);
  for (const std::size_t settle : {1u, 3u}) {
    const std::string& authorised = calls[settle - 1].transaction;
    bool names = false;
    for (const auto& [key, value] : calls[settle].params) names = names || (!authorised.empty() && value == authorised);
    EXPECT_TRUE(names) << settle << ": " << authorised;
  }
}

}  // namespace
}  // namespace quorlen
