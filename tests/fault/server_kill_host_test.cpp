// The real QorlnSrv killed (SIGKILL) thirty times at random moments, most of
// them while a sale is with the host, while points of sale stream sales at it
// over TCP and as request files, and started again each time: with the first
// processor (KdrCom and its simulated host carry on with a killed server's
// call) and with EFSNet (the server's own call, cut by the kill). Afterwards
// the host's record of its charges and the rows agree (host_agreement.h): a
// kill may cost a point of sale its answer, never the row of a charge (at
// worst a row of unknown outcome).
//
// The run's random choices come from a fixed seed, printed; QUORLEN_FAULT_SEED=<seed>
// runs others.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/fault/host_agreement_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kServerKills = 30;

unsigned KillSeed() {
  const char* given = std::getenv("QUORLEN_FAULT_SEED");
  return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 110u;
}

// The first processor through KdrCom, or EFSNet called by the server itself.
class ServerKillHostTest : public HostAgreementTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ServerKillHostTest, ThirtyKillsDuringCallsLoseNoChargeOfTheHost) {
  const unsigned seed = KillSeed();
  std::printf("seed %u (QUORLEN_FAULT_SEED=<seed> runs another)\n", seed);
  SCOPED_TRACE("QUORLEN_FAULT_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  if (GetParam()) {
    InstallEfsNet();
  } else {
    InstallOverIp();
  }
  // Under EFSNet a sale over TCP names no merchant: the one store takes it.
  TSaleStream stream(Port(), 2, GetParam() ? "" : "000000000001");
  for (int k = 0; k < kServerKills; ++k) {
    if (random() % 4 != 0) {
      // A moment after the next sale reached the host: the server waits for its answer.
      const std::size_t seen = HostCalls();
      (void)Eventually([&] { return HostCalls() > seen; }, 3s);
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
    }
    KillServer();
    LaunchServer();
  }
  std::this_thread::sleep_for(500ms);
  stream.StopSending();
  EXPECT_TRUE(stream.Drain(60s));
  ASSERT_TRUE(Eventually([&] { return HostSettled(); }, 60s));
  ExpectAgreement(stream);
}

INSTANTIATE_TEST_SUITE_P(Processors, ServerKillHostTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "EfsNet" : "FirstProcessorThroughKdrCom";
                         });

}  // namespace
}  // namespace quorlen::testing
