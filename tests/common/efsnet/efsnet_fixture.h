#pragma once
// A server installation whose "Concord.ini" trusts the peers' test CA, and the
// simulated EFSNet service started in the test's own root.
#include <memory>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_concord.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

inline constexpr const char* kStoreId = "STORE-0042";
inline constexpr const char* kStoreKey = "K3y-0f-the-st0re";
inline constexpr const char* kApplicationId = "Quorlen v6.1.2";

class EfsNetTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    WriteSetup();
  }

  // [SETUP] of "Concord.ini": the test CA and short limits.
  void WriteSetup(int callLimitSeconds = 10) {
    WriteInstalled("Concord.ini",
                   "[SETUP]\r\nCABUNDLE=" + TestCaBundle() +
                       "\r\nCONNECTTIMEOUT=5\r\nCALLTIMEOUT=" + std::to_string(callLimitSeconds) + "\r\n");
  }

  std::unique_ptr<EfsNetService> Start(const std::string& script = "{}", bool unknownCa = false) {
    const std::string folder = root_.File("efsnet-service-" + std::to_string(++services_));
    auto service = std::make_unique<EfsNetService>(folder, script, unknownCa);
    EXPECT_NE(service->Port(), 0) << "the simulated EFSNet service did not start";
    return service;
  }

  // Connects the client to the service; its reader's waits are recorded, not slept.
  void Connect(TConcord& client, const EfsNetService& service) {
    ASSERT_EQ(client.Initialize(kStoreId, kStoreKey, kApplicationId, service.DescriptionUrl()), S_OK)
        << client.LastHResult.description;
    client.XMLReader->Wait = [this](std::chrono::milliseconds wait) { waits_.push_back(wait.count()); };
  }

  std::vector<long long> waits_;

 private:
  int services_ = 0;
};

}  // namespace quorlen::testing
