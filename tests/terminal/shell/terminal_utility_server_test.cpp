// This terminal's merchant as the real QorlnSrv names it: a client
// workstation asks through the folder it writes its requests to.
#include <filesystem>
#include <optional>

#include "common/crypto/encryption_key.h"
#include "common/store/report_query_path.h"
#include "platform/system_root.h"
#include "terminal/shell/terminal_utility.h"
#include "terminal/submission/report_query_files.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

class ClientMerchantServerTest : public testing::RealServerTest {
 protected:
  void TearDown() override {
    if (terminal_) {
      SetReportQueryPath(previous_);
      terminal_.reset();
    }
    RealServerTest::TearDown();
  }
  std::optional<testing::TempRoot> terminal_;
  std::shared_ptr<TReportQueryPath> previous_;
};

TEST_F(ClientMerchantServerTest, AWorkstationGetsTheMerchantOfTheFolderItWritesTo) {
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  LaunchServer();
  const std::string folder = MapPath(installation_.merchantFolder);
  // From here on this process is the terminal of another computer.
  terminal_.emplace();
  terminal_->Write("Quorlen/Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" +
                                              folder + "\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=30\r\n");
  RearmKeyFetch();
  TSubmissionServices services = DefaultSubmissionServices();
  services.queryPoll = 50ms;
  previous_ = SetReportQueryPath(std::make_shared<TReportQueryFiles>(services));
  std::string merchant;
  ASSERT_TRUE(GetClientMerchantID(merchant));
  EXPECT_EQ(merchant, installation_.merchantId);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".QVXMLANS") << entry.path();
}

}  // namespace
}  // namespace quorlen
