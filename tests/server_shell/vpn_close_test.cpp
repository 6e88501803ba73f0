// Closing the server's main form takes down the VPN tunnel of the first
// processor's IP/VPN connection, with stand-in VPN programs, headless.
#include <QPointer>

#include <string>
#include <vector>

#include "server/processors/first/twl_ip_utils.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/server_processors/first/vpn_stubs.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::StubRun;
using testing::VpnStubs;

class VpnCloseTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    testing::QtTestApp();
  }
  void TearDown() override {
    TTWLIPUtils::SetCommandLimitForTesting(0ms);
    SettingsTest::TearDown();
  }

  void WriteConnection(const std::string& ipType, const std::string& primary) {
    root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=" + primary +
                                      "\r\nCOMMTYPESECONDARY=MODEM\r\n[IP DETAILS]\r\nIPTYPE=" + ipType + "\r\n");
  }
  void SetStubs(const StubRun& status) {
    stubs_.Clear();
    stubs_.Set("STATUS", {"stat"}, {status});
    stubs_.Set("DISCONNECT", {"disconnect"}, {{{"Disconnecting"}, 0}});
    stubs_.Write();
  }
  // The main form with its monitor, closed as the program closes it; true
  // when the close freed the monitor.
  bool CloseTheServer() {
    auto* splash = new TfrmMonitorSplash();
    auto* monitor = new TfrmMonitor(splash, [] { return std::unique_ptr<TRequestProcessing>(); });
    splash->SetMonitor(monitor);
    QPointer<TfrmMonitor> watched(monitor);
    splash->close();
    const bool freed = watched.isNull();
    delete splash;
    return freed;
  }

  VpnStubs stubs_{root_};
};

TEST_F(VpnCloseTest, AnOpenTunnelOfTheIpVpnConnectionIsTakenDownOnce) {
  struct Case {
    const char* ipType;
    const char* primary;
    int statusExit;
    std::size_t statusCalls;
    std::size_t disconnects;
  };
  const Case cases[] = {
      {"IPVPN", "IP", 202, 1, 1},    // tunnel up: taken down
      {"IPVPN", "IP", 0, 1, 0},      // no tunnel: nothing to take down
      {"IPSSL", "IP", 202, 0, 0},    // gateway connection: no VPN command at all
      {"IPVPN", "MODEM", 202, 0, 0}, // running on the modem
  };
  for (const Case& c : cases) {
    root_.Write("stubs/STATUS.record", "");
    root_.Write("stubs/DISCONNECT.record", "");
    WriteConnection(c.ipType, c.primary);
    SetStubs({{"Client status"}, c.statusExit});
    EXPECT_TRUE(CloseTheServer());
    EXPECT_EQ(stubs_.Calls("STATUS").size(), c.statusCalls) << c.ipType << " " << c.primary;
    EXPECT_EQ(stubs_.Calls("DISCONNECT").size(), c.disconnects) << c.ipType << " " << c.primary;
  }
}

TEST_F(VpnCloseTest, AStatusCommandThatHangsDoesNotKeepTheServerFromEnding) {
  TTWLIPUtils::SetCommandLimitForTesting(2s);
  WriteConnection("IPVPN", "IP");
  SetStubs({{"202"}, 202, true});
  testing::StubWatch watch(stubs_, "STATUS");
  EXPECT_TRUE(CloseTheServer());
  stubs_.ExpectHungCallEnded("STATUS", watch.Stop());
  EXPECT_TRUE(stubs_.Calls("DISCONNECT").empty());
}

}  // namespace
}  // namespace quorlen
