// The processing server's "/C": the conversion with its window (offscreen),
// then the program ends without taking a request.
#include <gtest/gtest.h>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/common/conversion/history_fixture.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {
namespace {

// Lays out an old history file and a waiting request, runs the real server program once to its
// exit, then judges the run by what it left behind: exit code, captured output, files, database
// rows and log.
class ServerConversionTest : public RealServerTest {};

TEST_F(ServerConversionTest, TheConversionSwitchConvertsAndEndsWithoutTakingRequests) {
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  root_.Write("Quorlen/History/TRN_1.dat", FileText({CreditLine(TLayout::V20), CreditLine(TLayout::V31)}));
  // Written before the program starts, so a run that took requests would have it to find; the
  // check near the end that it is still there relies on this order.
  WriteRequest("Quorlen/Transactions/waiting.req", "C1,CLERK1,77,4111111111111111,3012,10.00\r\n");
  const pid_t pid = Start({Program(), "/C"}, root_.File("server.out"));
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(60)), 0) << root_.Read("server.out");
  EXPECT_NE(root_.Read("server.out").find("Transaction file: (1/6)  TRN_1.dat"), std::string::npos)
      << root_.Read("server.out");
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History/TRN_1.dat")));
  TQVDatabase store(TQVDatabase::GetDatabasePath());
  // The V20 line and the V31 line are both counted under the one version text, so two lines in
  // give a count of 2.
  store.Exec("select count(*) from QVTRANSACTION where QVVERSION = 'pre-6.0'");
  ASSERT_TRUE(store.Next());
  EXPECT_EQ(store.Column(1).AsInteger(), 2);
  EXPECT_TRUE(FileExists(root_.File("Quorlen/Transactions/waiting.req")));
  EXPECT_EQ(Log().find("Quorlen Server Started"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::testing
