// This terminal's merchant as the real QorlnSrv names it: a client
// workstation asks through the folder it writes its requests to.
#include <filesystem>
#include <optional>

#include "common/crypto/encryption_key.h"
#include "common/store/report_query_path.h"
#include "platform/system_root.h"
#include "terminal/shell/terminal_utility.h"
#include "terminal/submission/report_query_files.h"
#include "tests/common/submission/remote_terminal_fixture.h"
#include "tests/support/key_service_process.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

using ClientMerchantServerTest = testing::RemoteTerminalTest;

TEST_F(ClientMerchantServerTest, AWorkstationGetsTheMerchantOfTheFolderItWritesTo) {
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  LaunchServer();
  BecomeRemoteTerminal();
  std::string merchant;
  ASSERT_TRUE(GetClientMerchantID(merchant));
  EXPECT_EQ(merchant, installation_.merchantId);
}

}  // namespace
}  // namespace quorlen
