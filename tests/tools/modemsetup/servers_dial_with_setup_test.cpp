// The string stored by each set-up program is the one its server's line
// sends to the modem before dialling.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FZCom/storage/settings_file.h"
#include "KDRCom/link/kdrcom_modem.h"
#include "linkservers/link/modem.h"
#include "platform/system_root.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/temp_root.h"
#include "tools/modemsetup/setup/setup_modem.h"

namespace quorlen {
namespace {

constexpr const char* kNumber = "5550100";

std::unique_ptr<CModem> FennickComModem() {
  return std::make_unique<CModem>(kFennickComModem, std::make_unique<TModemSettingsOf<CFZIniFile>>());
}

class ServersDialWithSetupTest : public testing::TempRootTest {};

TEST_F(ServersDialWithSetupTest, EachServerSendsTheStringItsProgramStored) {
  struct Case {
    const modemsetup::TSetupBuild* build;
    const char* settingsFile;
    std::function<std::unique_ptr<CModem>()> newModem;
    const char* init;
  };
  const Case cases[] = {
      {&modemsetup::kKDRConfigModem, "TWL/DEZORI.INI", NewKdrComModem, "ATZ E0 V1"},
      {&modemsetup::kFZConfigModem, "FZ/FZCOM.INI", FennickComModem, "AT&F1 S0=0"},
  };
  testing::PromptScript prompt;
  // Both outcomes belong to the number in kNumber: one busy answer for each of the two cases,
  // which dial once apiece.
  testing::SimulatedModem modem(root_.File("peer"),
                                "{\"guard\": 0.05, \"numbers\": {\"5550100\": [{\"outcome\": \"busy\"}, "
                                "{\"outcome\": \"busy\"}]}}");
  ASSERT_TRUE(modem.Running());
  // The line's own init string differs from both strings in the table, so a server that fell back
  // to it would fail the comparison below.
  modem.AddLine("USR Modem", "INIT=AT&F\r\nLOCKWAIT=0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build->Title);
    root_.Write(c.settingsFile, "[MODEM SETTINGS]\r\nLINE=USR Modem\r\nPRIMARYMODEMSPEED=1200\r\n");
    const std::string init = c.init;
    // Stands in for the user: it ignores the configuration it is shown, puts this case's string in
    // its place and answers OK.
    const modemsetup::TConfigDialog dialog = [&init](const std::string&, std::string& configuration) {
      configuration = init;
      return true;
    };
    ASSERT_EQ(modemsetup::RunModemSetup(*c.build, dialog), 0);

    // Counted after the set-up run, so that whatever that run sent is left out and the one new
    // command must come from opening and dialling.
    const std::size_t commands = modem.Details("command").size();
    auto line = c.newModem();
    ASSERT_TRUE(line->Open(1, 1200));
    ASSERT_TRUE(line->Dial(kNumber));
    // Destroys the modem object before the next case runs set-up on the same line.
    line.reset();
    ASSERT_EQ(modem.Details("command").size(), commands + 1);
    EXPECT_EQ(modem.Details("command").back(), init);
  }
  // Each run said where it saved, and nothing else.
  for (const std::string& text : prompt->Texts()) {
    EXPECT_EQ(text.rfind("The configuration of the modem line \"", 0), 0u) << text;
  }
}

}  // namespace
}  // namespace quorlen
