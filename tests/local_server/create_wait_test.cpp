// A create whose server answers only once its own start is over (a link
// program resolving its journal first): a thread that gives the wait up gets
// CreateGivenUp and leaves nothing held at the server; one that waits gets
// its object.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>

#include "common/com/com_igeneral.h"
#include "common/com/com_marshal.h"
#include "platform/local_server/remote_object.h"
#include "tests/local_server/test_server_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

class CreateWaitTest : public TestServerFixture {
 protected:
  void TearDown() override {
    SetCreateWait({});
    ::unsetenv("QUORLEN_TEST_START_HOLD_MS");
  }
};

TEST_F(CreateWaitTest, ACreateGivenUpLeavesNothingHeldAndOneThatWaitsGetsItsObject) {
  ::setenv("QUORLEN_TEST_START_HOLD_MS", "3000", 1);
  int asked = 0;
  SetCreateWait([&] {
    // Given up at the third look, long before the server's start is over.
    return ++asked < 3;
  });
  std::shared_ptr<kdrcom::IGeneral> general;
  EXPECT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", general), local_server_error::CreateGivenUp);
  EXPECT_FALSE(general);
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(ServerRunning());

  // Without a wait of its own the create waits for the start to be over.
  SetCreateWait({});
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", general), S_OK);
  ASSERT_TRUE(general);
  std::string version;
  EXPECT_EQ(general->GetVersionInfo(version), S_OK);
  EXPECT_EQ(version.rfind("pid ", 0), 0u) << version;

  // The given-up create's object was let go with its connection: released
  // the one held, the server ends at its idle delay.
  general.reset();
  EXPECT_TRUE(WaitForServerEnd(10s));
}

}  // namespace
}  // namespace quorlen::testing
