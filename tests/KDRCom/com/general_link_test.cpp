// CGeneral on an engine of the test's own, against the simulated modem and
// the first processor's host: the calls the processing server makes around a
// held line.
#include <gtest/gtest.h>

#include "KDRCom/com/general.h"
#include "tests/linkservers/link/host_link_fixture.h"

namespace quorlen {
namespace {

class GeneralLinkTest : public testing::HostLinkTest {};

TEST_F(GeneralLinkTest, DropLineWhileTheHostHoldsTheLineSendsEotAndHangsUp) {
  Settings({.HoldLineTime = 600});
  StartHost(Answering("OK"));
  CGeneral general(*engine_);
  ASSERT_EQ(Exchange(Request()).Code, 0);
  ASSERT_EQ(Count("eot"), 0u);

  EXPECT_EQ(general.DropLine(), S_OK);
  EXPECT_TRUE(modem_->WaitFor({"eot", ""}));
  EXPECT_TRUE(modem_->WaitFor({"hangup", "local"}));
  // Dropping a line that is down already is no failure.
  EXPECT_EQ(general.DropLine(), S_OK);

  // A stopped link takes no exchange until StartServer runs it again.
  EXPECT_EQ(general.StopServer(), S_OK);
  EXPECT_EQ(Exchange(Request()).Code, -1030);
  EXPECT_EQ(general.StartServer(), S_OK);
  EXPECT_EQ(Exchange(Request()).Code, 0);
  EXPECT_EQ(modem_->Dials().size(), 2u);
}

}  // namespace
}  // namespace quorlen
