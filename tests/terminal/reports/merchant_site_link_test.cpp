// The merchant-site link hands only a web address of the "Concord.ini" in
// force to the URL opener, never anything a shell would open or run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/reports/merchant_site_link.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

class MerchantSiteLinkTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();  // the installation folder's "Concord.ini"
  }
  TUrlOpener Recorder() {
    return [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
  }
  std::vector<std::string> opened_;
};

TEST_F(MerchantSiteLinkTest, TheSettingReachesTheOpenerUnchanged) {
  EXPECT_EQ(MerchantSiteAddress(), kDefaultMerchantSite);
  WriteInstalled("Concord.ini", "[SETUP]\r\nMERCHANTSITE=https://Merchant.Example.com/login?x=1&y=2\r\n");
  const std::string address = MerchantSiteAddress();
  EXPECT_EQ(address, "https://Merchant.Example.com/login?x=1&y=2");
  EXPECT_TRUE(OpenWebAddress(address, Recorder()));
  EXPECT_TRUE(OpenWebAddress("HTTP://merchant.example/", Recorder()));
  EXPECT_EQ(opened_, (std::vector<std::string>{address, "HTTP://merchant.example/"}));
}

TEST_F(MerchantSiteLinkTest, AnythingButAWebAddressIsRefusedAndNothingOpens) {
  for (const std::string address :
       {"file:///etc/passwd", "/usr/bin/xterm", "QVUpgrade", "javascript:alert(1)", "https://", "https:///x",
        "ftp://merchant.example/", "https://merchant.example/ -e", "https://merchant.example/\nx", ""}) {
    EXPECT_FALSE(IsWebAddress(address)) << address;
    EXPECT_FALSE(OpenWebAddress(address, Recorder())) << address;
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(OpenWebAddress(kDefaultMerchantSite, TUrlOpener()));  // no opener installed
}

}  // namespace
}  // namespace quorlen
