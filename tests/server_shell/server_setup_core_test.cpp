// The server setup without its form: a view that only keeps what it is given.
#include "server/setup/server_setup_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "server/loop/listener_settings.h"
#include "platform/system_root.h"
#include "tests/support/manager_setup_right.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::PromptScript;
using testing::SettingsTest;

// Plays both the screen and the user. Open fills values through ShowValues, a test then edits
// values in place, and the core reads the edited copy back through ReadValues. The remaining
// overrides record what the core asked of the form, so a test can compare it afterwards.
class ValuesView : public TServerSetupView {
 public:
  void ShowValues(const TSetupValues& v) override { values = v; }
  void ReadValues(TSetupValues& v) override { v = values; }
  void SetSaveEnabled(bool enabled) override { saveEnabled = enabled; }
  void SetCategories(const std::vector<std::string>& captions) override { categories = captions; }
  void ShowControl(const std::string& control) override { shown.push_back(control); }
  void ShowChangedMeanwhile(const std::vector<std::string>& controls) override { meanwhile = controls; }

  TSetupValues values;
  // Starts true, so the first check that it is false after Open passes only if the core itself
  // turned it off.
  bool saveEnabled = true;
  std::vector<std::string> categories;
  // Appended to, not replaced: comparing it with a one-element list also proves that the core
  // pointed at no second control. Loops over cases must clear it in between.
  std::vector<std::string> shown;
  std::vector<std::string> meanwhile;
};

// Gives each test an installed server whose settings file holds a transaction folder that exists,
// and a DezOri.INI with a security section that has a manager.
class ServerSetupCoreTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    // The folder that TRANSACTIONDIR names below as a Windows path, made at the place where this
    // machine has it.
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Tran")));
    WriteInstalled("QorlnSrv.ini", "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n");
    root_.Write("TWL/DezOri.INI", testing::SecuritySectionWithManager());
  }
  std::string Stored(const char* key) const {
    return TMemIniFile(root_.File("Quorlen/QorlnSrv.ini")).ReadString("SETUP", key, "<none>");
  }

  PromptScript prompt_;
  ValuesView view_;
};

// The cases sit on both sides of each limit. "12345-123456-1234" has 17 characters and is saved,
// one digit more makes 18 and is refused. One dash, three dashes and an empty id are refused too,
// so exactly two dashes are needed.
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
    // The prompt script and the view outlive the single case, so messages and controls of the case
    // before would otherwise be counted in this one.
    prompt_->ClearShown();
    view_.shown.clear();
    TServerSetupCore core(view_);
    core.Open();
    EXPECT_FALSE(view_.saveEnabled);
    // Each case selects this check type, so the id is tested while it is in use; a successful save
    // stores the type as "10".
    view_.values.cmbCheckType = kTarnwellECheck;
    view_.values.txtCheckNEMBID = c.id;
    // Writing into view_.values raises no event as a real box would, so the test has to report the
    // edit itself before it saves.
    core.ChangeSettings();
    EXPECT_EQ(core.Save(), c.saved ? TServerSetupCore::TSaveResult::Saved : TServerSetupCore::TSaveResult::Invalid);
    if (c.saved) {
      EXPECT_EQ(Stored("NEMBLOCATIONID"), c.id);
      EXPECT_EQ(Stored("CHECKVERTYPE"), "10");
    } else {
      EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{TServerSetupCore::kInvalidNEMBID});
      EXPECT_EQ(view_.shown, std::vector<std::string>{"txtCheckNEMBID"});
      // A refused save leaves the edit pending, so the owner can correct the id and save again.
      EXPECT_TRUE(core.Changed());
    }
  }
}

// Each case blanks a single box. The save must end in Failed with one message, point at that box
// and leave the settings file byte for byte as it was.
TEST_F(ServerSetupCoreTest, EachNumberBoxStopsTheSaveAtItself) {
  struct Case {
    // A pointer to member, so that one loop can blank a different box in each case through
    // values.*box.
    std::string TSetupValues::*box;
    const char* control;
    // 1 writes CREDITCARD=CONCORD into DezOri.INI and 0 leaves the entry out. This decides which
    // processor's charge box the save reads, so each of the two charge boxes is tried under its
    // own processor.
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
  // Read once for the whole loop, since no case here may write the file.
  const std::string before = root_.Read("Quorlen/QorlnSrv.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    root_.Write("TWL/DezOri.INI", (c.creditProcessor == 1 ? "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n" : "") +
                                      testing::SecuritySectionWithManager());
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
  root_.Write("TWL/DezOri.INI", testing::SecuritySectionWithManager());
  // Opened after DezOri.INI was rewritten without the CONCORD entry. An "x" would fail any save
  // that read the Concord box, so Saved proves that it was skipped.
  TServerSetupCore core(view_);
  core.Open();
  view_.values.txtMaxConcordChargeValue = "x";
  core.ChangeSettings();
  EXPECT_EQ(core.Save(), TServerSetupCore::TSaveResult::Saved);
}

// Unlike a box that holds no number, a number outside its range gives Invalid, and the message
// quotes the value, the field's label and the allowed range.
TEST_F(ServerSetupCoreTest, ANumberOutsideItsRangeIsRefusedNamingItsField) {
  struct Case {
    std::string TSetupValues::*box;
    const char* control;
    const char* value;
    const char* message;  // empty: saved
  };
  // The port limits are tried at 0 and 65535, and 1000000 is one above the top of the reference
  // number. 99999999999 does not fit in 32 bits and must still get the range message, not a
  // conversion error. The IP/VPN port may be left blank, while a blank transaction port fails in
  // the test above.
  const Case cases[] = {
      {&TSetupValues::txtIPTranPort, "txtIPTranPort", "99999",
       "The value '99999' of \"IP Transaction Port\" is out of range.  Enter a whole number from 1 to 65535."},
      {&TSetupValues::txtIPTranPort, "txtIPTranPort", "0",
       "The value '0' of \"IP Transaction Port\" is out of range.  Enter a whole number from 1 to 65535."},
      {&TSetupValues::txtIPTranPort, "txtIPTranPort", "99999999999",
       "The value '99999999999' of \"IP Transaction Port\" is out of range.  Enter a whole number from 1 to 65535."},
      {&TSetupValues::txtIPTranPort, "txtIPTranPort", "65535", ""},
      {&TSetupValues::txtCCIPPort, "txtCCIPPort", "70000",
       "The value '70000' of \"IP/VPN Port\" is out of range.  Enter a whole number from 1 to 65535."},
      {&TSetupValues::txtCCIPPort, "txtCCIPPort", "", ""},
      {&TSetupValues::txtGiftBatchNo, "txtGiftBatchNo", "-1",
       "The value '-1' of \"Current Batch Number\" is out of range.  Enter a whole number from 0 to 999999."},
      {&TSetupValues::txtGiftBatchRefNo, "txtGiftBatchRefNo", "1000000",
       "The value '1000000' of \"Current Batch Reference Number\" is out of range.  Enter a whole number from 0 to "
       "999999."},
      {&TSetupValues::txtConcordRefNo, "txtConcordRefNo", "-5",
       "The value '-5' of \"Current Reference Number\" is out of range.  Enter a whole number from 0 to 999999."},
      {&TSetupValues::txtMaxTWLChargeValue, "txtMaxTWLChargeValue", "-100",
       "The value '-100' of \"Maximum Charge Value\" is out of range.  Enter a whole number from 0 to 999999999."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + c.value);
    // Read again for each case, because the accepted cases change the file and a later refusal
    // must be compared with what they left.
    const std::string before = root_.Read("Quorlen/QorlnSrv.ini");
    prompt_->ClearShown();
    view_.shown.clear();
    TServerSetupCore core(view_);
    core.Open();
    view_.values.*c.box = c.value;
    core.ChangeSettings();
    if (*c.message == '\0') {
      EXPECT_EQ(core.Save(), TServerSetupCore::TSaveResult::Saved);
      EXPECT_TRUE(prompt_->Texts().empty());
      continue;
    }
    EXPECT_EQ(core.Save(), TServerSetupCore::TSaveResult::Invalid);
    EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(prompt_->Shown().front().caption, "Quorlen Server Setup");
    EXPECT_EQ(prompt_->Shown().front().icon, TPromptIcon::Warning);
    EXPECT_EQ(view_.shown, std::vector<std::string>{c.control});
    EXPECT_TRUE(view_.saveEnabled);
    EXPECT_EQ(root_.Read("Quorlen/QorlnSrv.ini"), before);
  }
  // Of the transaction ports tried only 65535 was accepted, and the cases after it did not disturb
  // it.
  EXPECT_EQ(Stored("IPPORT"), "65535");
}

// A path has two forms: C:\Quorlen\Tran in the file and the folder below the test's root on the
// screen. A save must not replace the first with the second merely because the box was shown.
TEST_F(ServerSetupCoreTest, PathsShowAsThisMachineHasThemAndStayStoredAsTheyWere) {
  WriteInstalled("QorlnSrv.ini",
                 "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n[LOGGING]\r\nLOGFILENAME=C:\\Quorlen\\QorlnSrv.log\r\n");
  TServerSetupCore core(view_);
  core.Open();
  EXPECT_EQ(view_.values.txtDir, root_.File("Quorlen/Tran"));
  EXPECT_EQ(view_.values.txtLogFile, root_.File("Quorlen/QorlnSrv.log"));
  // Another edit: the paths shown as they were keep their stored text.
  view_.values.chkAutoEnableOffline = !view_.values.chkAutoEnableOffline;
  core.ChangeSettings();
  ASSERT_EQ(core.Save(), TServerSetupCore::TSaveResult::Saved);
  EXPECT_EQ(Stored("TRANSACTIONDIR"), "C:\\Quorlen\\Tran");
  // A folder of this machine typed in is stored as typed, and accepted.
  ASSERT_TRUE(ForceDirectories(root_.File("elsewhere")));
  view_.values.txtDir = root_.File("elsewhere");
  core.ChangeSettings();
  ASSERT_EQ(core.Save(), TServerSetupCore::TSaveResult::Saved);
  EXPECT_EQ(Stored("TRANSACTIONDIR"), root_.File("elsewhere"));
  // The log file's box was never edited, so its stored text survives both saves, even the one that
  // replaced the transaction folder.
  EXPECT_EQ(TMemIniFile(root_.File("Quorlen/QorlnSrv.ini")).ReadString("LOGGING", "LOGFILENAME", ""),
            "C:\\Quorlen\\QorlnSrv.log");
}

// Two writers of the settings files: what a request writes while the dialog
// stands (the first processor's fail-over to the modem, the gateway swap, the
// gift link's fail-over, an EFSNet reference number taken, each a save of the
// whole file) and the owner's change saved by Setup (a box of the same file,
// a box of the server's file, a merchant added). Each writer held at each
// instant: the request's write before the save, and after it. Both are kept.
TEST_F(ServerSetupCoreTest, ARequestsWriteAndTheOwnersChangeAreBothKeptInEitherOrder) {
  struct Writer {
    // write acts as a request does: it loads the settings, changes its own fields and saves. kept
    // loads them once more, so it judges the file and not an object in memory.
    const char* name;
    std::function<void()> write;
    std::function<bool()> kept;
  };
  const Writer writers[] = {
      {"the first processor's fail-over",
       [] {
         TVSKKDRini merchant;
         merchant.CommTypePrimary = ConnTypeModem;
         merchant.CommTypeSecondary = ConnTypeIP;
         merchant.Save();
       },
       [] { return TVSKKDRini().CommTypePrimary == ConnTypeModem && TVSKKDRini().CommTypeSecondary == ConnTypeIP; }},
      {"the gateway swap",
       [] {
         TVSKKDRini merchant;
         // Each round starts with gateway-a as primary, so one swap leaves gateway-b there.
         // Without that reset a second swap would bring gateway-a back.
         std::swap(merchant.IPSSLAddressPrimary, merchant.IPSSLAddressSecondary);
         merchant.Save();
       },
       [] { return TVSKKDRini().IPSSLAddressPrimary == "gateway-b.example"; }},
      {"the gift link's fail-over",
       [] {
         TGiftIni gift;
         gift.CommTypePrimary = "MODEM";
         gift.CommTypeSecondary = "IP";
         gift.Save();
       },
       [] { return TGiftIni().CommTypePrimary == "MODEM"; }},
      {"an EFSNet reference number taken",
       [] {
         TConcordINI concord;
         concord.SystemReferenceNumber = 4242;
         concord.Save();
       },
       [] { return TConcordINI().SystemReferenceNumber == 4242; }},
  };
  for (const Writer& writer : writers) {
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(writer.name) + (before ? ", before the save" : ", after the save"));
      {
        // Puts the link types, gateways and dial attempts back, so that neither the last round's
        // fail-over nor its "7" can pass for this round's result.
        TVSKKDRini merchant;
        merchant.CommTypePrimary = ConnTypeIP;
        merchant.CommTypeSecondary = ConnTypeModem;
        merchant.IPSSLAddressPrimary = "gateway-a.example";
        merchant.IPSSLAddressSecondary = "gateway-b.example";
        merchant.DialAttempts = "1";
        merchant.Save();
        TGiftIni gift;
        gift.CommTypePrimary = "IP";
        gift.CommTypeSecondary = "MODEM";
        gift.Save();
      }
      // The added merchants are not removed between rounds, so the count is taken anew each time.
      // With n accounts before, the new one makes n + 1 and has index n.
      const int merchants = TVSKKDRini().MerchantCount;
      TServerSetupCore core(view_);
      core.Open();
      view_.values.cmbDialAttempts = "7";
      view_.values.chkAutoEnableOffline = !view_.values.chkAutoEnableOffline;
      const bool offline = view_.values.chkAutoEnableOffline;
      TSetupModels models = core.Models();
      // The account goes into the core's own model and not through the view; the same Save has to
      // store it.
      ASSERT_TRUE(MerchantAccounts(models.merchant)->Add({"OWNER1", "BANK1", "<IP Only>", "R"}));
      core.ChangeSettings();
      // The core loaded IP/MODEM when it opened and the file now says MODEM/IP. Save must write
      // the owner's changes without putting its older link types back.
      if (before) writer.write();
      ASSERT_EQ(core.Save(), TServerSetupCore::TSaveResult::Saved);
      if (!before) writer.write();
      EXPECT_TRUE(writer.kept());
      const TVSKKDRini saved;
      EXPECT_EQ(saved.DialAttempts, "7");
      EXPECT_EQ(TMonitorSetup().AutoEnableOffline, offline);
      ASSERT_EQ(saved.MerchantCount, merchants + 1);
      EXPECT_EQ(saved.GetMerchantID(merchants), "OWNER1");
    }
  }
}

// Text that is no number and numbers outside the range end alike: port 26 is used and the notice
// quotes the stored text. The notice's range begins at 0, while the Setup box begins at 1.
TEST_F(ServerSetupCoreTest, AStoredPortThatCannotWorkIsTracedWithThePortUsed) {
  for (const char* port : {"99999", "65536", "-3", "abc"}) {
    SCOPED_TRACE(port);
    WriteInstalled("QorlnSrv.ini", std::string("[SETUP]\r\nIPPORT=") + port + "\r\n");
    const TListenerSettings settings = ReadListenerSettings();
    EXPECT_EQ(settings.port, 26);
    EXPECT_EQ(settings.portNotice, std::string("ERROR: IPPORT '") + port +
                                       "' of QorlnSrv.ini is not a port from 0 to 65535; listening on port 26 instead");
  }
  WriteInstalled("QorlnSrv.ini", "[SETUP]\r\nIPPORT=2626\r\n");
  EXPECT_EQ(ReadListenerSettings().port, 2626);
  EXPECT_TRUE(ReadListenerSettings().portNotice.empty());
}

// Shares from 1 to 50 are taken, with blanks around the number allowed. A missing key and a bad
// value both give 25, but only the bad value leaves a notice.
TEST_F(ServerSetupCoreTest, TheShareOfOneClientAddressIsReadWithItsRangeChecked) {
  struct Case {
    // A std::string because one case has a NUL between "1" and "0". As a C string it would end at
    // the NUL and read as the valid share 1.
    std::string stored;  // "" writes no key at all
    int share;
    bool noticed;
  } cases[] = {
      {"", 25, false},       {"1", 1, false},        {"50", 50, false},   {" 10 ", 10, false},
      {"0", 25, true},       {"51", 25, true},       {"-5", 25, true},    {"abc", 25, true},
      {"99999999999999", 25, true}, {std::string("1") + '\0' + "0", 25, true}, {"10.5", 25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteInstalled("QorlnSrv.ini", c.stored.empty() ? "[SETUP]\r\n" : "[SETUP]\r\nIPCONNECTIONSPERCLIENT=" + c.stored + "\r\n");
    const TListenerSettings settings = ReadListenerSettings();
    EXPECT_EQ(settings.clientShare, c.share);
    EXPECT_EQ(settings.shareNotice.empty(), !c.noticed) << settings.shareNotice;
  }
}

}  // namespace
}  // namespace quorlen
