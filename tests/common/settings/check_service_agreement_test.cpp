// The check verification service set in the server's setup or the
// terminal's is the one both settings files hold afterwards.
#include "common/settings/check_service_agreement.h"

#include <gtest/gtest.h>

#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;

class CheckServiceAgreementTest : public SettingsTest {
 protected:
  static int ServerType() { return TMonitorSetup().CheckVerType; }
};

TEST_F(CheckServiceAgreementTest, TheTerminalsChoiceReachesTheServerOfThisComputer) {
  struct Case {
    bool local, use;
    int type;
    int serverAfter;
  };
  const Case cases[] = {
      {true, true, 5, 5},    // TeleCheck chosen at the terminal: the server asks the host with it
      {true, true, 8, 8},    // Tarnwell Check DL
      {true, false, 5, 0},   // no Check page offered: nothing to agree on
      {true, true, 0, 0},    // "None": the server's own choice stands
      {false, true, 5, 0},   // a client workstation: the server is another computer's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.local ? " local" : " client") + (c.use ? " on" : " off"));
    TMonitorSetup server;
    server.CheckVerType = 0;
    server.Save();
    TVSKKDRini terminal(false);
    terminal.UseLocalModem = c.local;
    terminal.UseCheckVerification = c.use;
    terminal.CheckVerificationType = c.type;
    ShareTerminalCheckServiceWithServer(terminal);
    EXPECT_EQ(ServerType(), c.serverAfter);
  }
}

TEST_F(CheckServiceAgreementTest, TheServersChoiceSetsTheTerminalsPage) {
  TVSKKDRini terminal(false);
  AgreeTerminalWithServerCheckService(5, terminal);
  EXPECT_EQ(terminal.CheckVerificationType, 5);
  EXPECT_TRUE(terminal.UseCheckVerification);
  AgreeTerminalWithServerCheckService(0, terminal);
  EXPECT_EQ(terminal.CheckVerificationType, 0);
  EXPECT_FALSE(terminal.UseCheckVerification);
}

}  // namespace
}  // namespace quorlen
