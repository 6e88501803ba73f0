// The server setup without its form: a view that only keeps what it is given.
#include "server/shell/server_setup_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/monitor_setup.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::PromptScript;
using testing::SettingsTest;

class ValuesView : public TServerSetupView {
 public:
  void ShowValues(const TSetupValues& v) override { values = v; }
  void ReadValues(TSetupValues& v) override { v = values; }
  void SetSaveEnabled(bool enabled) override { saveEnabled = enabled; }
  void SetCategories(const std::vector<std::string>& captions) override { categories = captions; }
  void ShowControl(const std::string& control) override { shown.push_back(control); }

  TSetupValues values;
  bool saveEnabled = true;
  std::vector<std::string> categories;
  std::vector<std::string> shown;
};

class ServerSetupCoreTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Tran")));
    WriteInstalled("QorlnSrv.ini", "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n");
  }
  std::string Stored(const char* key) const {
    return TMemIniFile(root_.File("Quorlen/QorlnSrv.ini")).ReadString("SETUP", key, "<none>");
  }

  PromptScript prompt_;
  ValuesView view_;
};

TEST_F(ServerSetupCoreTest, TheNEMBLocationIdNeedsTwoDashesInFewerThanEighteenCharacters) {
  struct Case {
    const char* id;
    bool saved;
  };
  const Case cases[] = {
      {"12345-123456-1234", true}, {"1-2-3", true}, {"12345-1234561234", false},
      {"12345-123456-12345", false}, {"1-2-3-4", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    prompt_->ClearShown();
    view_.shown.clear();
    TServerSetupCore core(view_);
    core.Open();
    EXPECT_FALSE(view_.saveEnabled);
    view_.values.cmbCheckType = kTarnwellECheck;
    view_.values.txtCheckNEMBID = c.id;
    core.ChangeSettings();
    EXPECT_EQ(core.Save(), c.saved ? TServerSetupCore::TSaveResult::Saved : TServerSetupCore::TSaveResult::Invalid);
    if (c.saved) {
      EXPECT_EQ(Stored("NEMBLOCATIONID"), c.id);
      EXPECT_EQ(Stored("CHECKVERTYPE"), "10");
    } else {
      EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{TServerSetupCore::kInvalidNEMBID});
      EXPECT_EQ(view_.shown, std::vector<std::string>{"txtCheckNEMBID"});
      EXPECT_TRUE(core.Changed());
    }
  }
}

TEST_F(ServerSetupCoreTest, EachNumberBoxStopsTheSaveAtItself) {
  struct Case {
    std::string TSetupValues::*box;
    const char* control;
    unsigned char creditProcessor;
  };
  const Case cases[] = {
      {&TSetupValues::txtMaxTWLChargeValue, "txtMaxTWLChargeValue", 0},
      {&TSetupValues::txtConcordRefNo, "txtConcordRefNo", 0},
      {&TSetupValues::txtMaxConcordChargeValue, "txtMaxConcordChargeValue", 1},
      {&TSetupValues::txtIPTranPort, "txtIPTranPort", 0},
      {&TSetupValues::txtGiftBatchNo, "txtGiftBatchNo", 0},
      {&TSetupValues::txtGiftBatchRefNo, "txtGiftBatchRefNo", 1},
  };
  const std::string before = root_.Read("Quorlen/QorlnSrv.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    root_.Write("TWL/DezOri.INI", c.creditProcessor == 1 ? "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n" : "");
    prompt_->ClearShown();
    view_.shown.clear();
    TServerSetupCore core(view_);
    core.Open();
    view_.values.*c.box = "";
    core.ChangeSettings();
    EXPECT_EQ(core.Save(), TServerSetupCore::TSaveResult::Failed);
    EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"'' is not a valid integer value"});
    EXPECT_EQ(view_.shown, std::vector<std::string>{c.control});
    EXPECT_TRUE(view_.saveEnabled);
    EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.ini"), before);
  }
  // The other processor's box is not read.
  root_.Write("TWL/DezOri.INI", "");
  TServerSetupCore core(view_);
  core.Open();
  view_.values.txtMaxConcordChargeValue = "x";
  core.ChangeSettings();
  EXPECT_EQ(core.Save(), TServerSetupCore::TSaveResult::Saved);
}

}  // namespace
}  // namespace quorlen
