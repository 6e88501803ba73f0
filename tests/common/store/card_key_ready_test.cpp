// The card-data key in hand before card data is stored or sent: without it a
// request is declined with the reason, told once per episode.
#include "common/store/card_key_ready.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "tests/support/audit_capture.h"
#include "tests/support/free_port.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using CardKeyReadyTest = testing::TempRootTest;

TEST_F(CardKeyReadyTest, WithoutTheKeyRequestsAreDeclinedAndTheEpisodeIsToldOnce) {
  const testing::AuditCapture audit;
  const testing::TraceCapture trace;
  const testing::ClosedPort nobody;
  ::setenv(KeyServicePortVariable, std::to_string(nobody.Port()).c_str(), 1);
  RearmKeyFetch();
  AllowBuiltInKeyWithoutServiceForTesting(false);
  std::string text;
  for (int request = 0; request < 3; ++request) {
    EXPECT_FALSE(CardDataKeyReady("Sale", "Quorlen Server", text));
    EXPECT_EQ(text, kKeyServiceNotRunningText);
  }
  // A probe that finds no key stands for a service that is not running.
  EXPECT_FALSE(CardDataKeyReady("Sale", "KdrCom", text, [] { return false; }));
  EXPECT_EQ(audit.Entries().size(), 1u);
  ASSERT_EQ(trace.Entries().size(), 1u);
  EXPECT_TRUE(trace.Entries()[0].isError);
  EXPECT_NE(trace.Entries()[0].text.find(std::string("ERROR: Sale- ") + kKeyServiceNotRunningText), std::string::npos)
      << trace.Entries()[0].text;

  // The service is back: requests go on; a later episode is told again.
  {
    const testing::NewInstallationKeyService service;
    EXPECT_TRUE(CardDataKeyReady("Sale", "Quorlen Server", text));
  }
  EXPECT_FALSE(CardDataKeyReady("Sale", "KdrCom", text, [] { return false; }));
  EXPECT_EQ(audit.Entries().size(), 2u);
  AllowBuiltInKeyWithoutServiceForTesting(true);
  RearmKeyFetch();
}

}  // namespace
}  // namespace quorlen
