// The server setup dialog, headless: what it loads, what it writes file by
// file and key by key, its validation, its close question, its categories and
// the scheduled-report page, and how each page looks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/check_service_agreement.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/printer.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/installation/local_ip_addresses.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/manager_setup_right.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::PromptScript;
using testing::SettingsTest;
using Core = TServerSetupCore;

// The four files as the tests name them.
constexpr const char* QS = "Quorlen/QorlnSrv.ini";
// Tests compare these pointers as well as the text behind them: the check for the CUSTOM key asks
// `file == QS`, which holds because the loop goes over the same constants.
constexpr const char* TK = "TWL/DezOri.INI";
constexpr const char* FZ = "FZ/FZCOM.INI";
constexpr const char* CI = "Quorlen/Concord.ini";

// One value expected on disk after a save. A table of these lets a test check keys in several
// files with a single loop.
struct Key {
  const char* file;
  const char* section;
  const char* key;
  // A std::string and not a literal pointer, because some expected values, such as a folder under
  // the test's own root, are known only at run time.
  std::string value;
};

// The dialog is built on the first call of Form(), so a test can put its own settings on disk
// first. Whatever is written after that call reaches the controls only through Reopen(). Prompts
// go to prompt_, which gives the queued answers and records what was shown.
class SetupFormTest : public SettingsTest {
 public:
  // The base set-up runs first because the later steps use root_. The settings files come last,
  // and no dialog is opened here, so each test decides when they are loaded.
  void SetUp() override {
    SettingsTest::SetUp();
    testing::QtTestApp();
    BeTheServer();
    // Tran is the folder that TRANSACTIONDIR names and Other is a second valid choice. A save is
    // refused when the folder does not exist, so both must be there. Quorlen/Missing is
    // deliberately never created.
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Tran")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Other")));
    for (const char* printer : {"Counter", "Office"}) ASSERT_TRUE(ForceDirectories(root_.File("printers/") + printer));
    // Each subfolder of printers counts as one printer, with Office as the default. The backend
    // that was in force is kept, so that TearDown can put it back for later tests.
    previousPrinters_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Office"));
    WriteFiles("");
  }
  // The dialog goes first, while the printers and files it was built on are still in place. Then
  // the former printer backend returns, and the base class cleans up last.
  void TearDown() override {
    form_.reset();
    SetPrinterBackend(previousPrinters_);
    SettingsTest::TearDown();
  }

  // Settings files that hold one key no dialog knows; `dezOri` adds lines to
  // DezOri.INI, `server` to QorlnSrv.ini.
  void WriteFiles(const std::string& dezOri, const std::string& server = "") {
    // The `server` text lands right behind the [CCTRACK] lines, so it must open with a section
    // header of its own; without one its keys would become part of CCTRACK.
    root_.Write(QS,
                "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\nIPPORT=26\r\nCUSTOM=kept\r\n"
                "[CCTRACK]\r\nTRACK1SENTINAL=%?\r\nTRACK2SENTINAL=;?\r\n" + server);
    // `dezOri` follows the [SETTLEMENT] keys and comes before the security section, so it too
    // needs its own header. The values here, merchant-initiated settlement with automatic review
    // on, are the starting point the settlement checks rely on.
    root_.Write(TK, "[OWN]\r\nCUSTOM=kept\r\n[SETTLEMENT]\r\nHOSTINITSETTLEMENT=0\r\nAUTOREVIEW=1\r\n"
                    "REVIEWTIME=03:30:00\r\nTRANFILEBACKUPTIME=04:15:00\r\n" + dezOri + testing::SecuritySectionWithManager());
    root_.Write(FZ, "[OWN]\r\nCUSTOM=kept\r\n[COMMTYPE]\r\nCOMMTYPEPRIMARY=IP\r\nCOMMTYPESECONDARY=MODEM\r\n");
    root_.Write(CI, "[OWN]\r\nCUSTOM=kept\r\n[SETUP]\r\nSERVERLOCATION=https://efsnet.test/ws\r\n"
                    "SYSTEMREFERENCENUMBER=17\r\n");
  }

  // Builds the dialog at the first call and returns the same one afterwards. The files are
  // therefore read as they stand at that first call.
  TfrmMonitorSetup& Form() {
    if (form_ == nullptr) form_ = std::make_unique<TfrmMonitorSetup>();
    return *form_;
  }
  // The reset is what makes Form() build anew; without it the old dialog would be returned with
  // its old values. Pointers to controls taken before this call are dangling after it.
  void Reopen() {
    form_.reset();
    Form();
  }
  template <class W = QWidget>
  W* Get(const char* name) {
    // Control looks the widget up by object name and type. EXPECT is used since the ASSERT macros
    // work only in functions that return void; the failure message gives the name that was not
    // found.
    W* control = Form().Control<W>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // setText emits textChanged but not textEdited, and it also works on boxes that are disabled or
  // read-only. A test that cares about those states has to check them itself.
  void SetText(const char* box, const char* text) { Get<QLineEdit>(box)->setText(text); }
  // findText gives -1 for an unknown item, and setting that index clears the choice, which the
  // ASSERT then reports. A failing ASSERT leaves only this helper; the calling test goes on.
  void Choose(const char* list, const char* item) {
    auto* combo = Get<QComboBox>(list);
    combo->setCurrentIndex(combo->findText(item));
    ASSERT_GE(combo->currentIndex(), 0) << item;
  }
  // setChecked emits toggled and not clicked, and toggled only when the state really changes.
  // Checking a radio button also unchecks the others of its group.
  void Check(const char* button, bool checked = true) { Get<QAbstractButton>(button)->setChecked(checked); }

  std::string Value(const char* file, const char* section, const char* key) const {
    return TMemIniFile(root_.File(file)).ReadString(section, key, "<none>");
  }
  // The four files' texts, to see that nothing was written.
  std::vector<std::string> Files() const { return {root_.Read(QS), root_.Read(TK), root_.Read(FZ), root_.Read(CI)}; }
  std::string RunValue() {
    bool created = false;
    int error = 0;
    auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, kRunKeyPath, reg_access::AllAccess, "", created, error);
    std::vector<std::pair<std::string, std::string>> values;
    key->EnumValues(values);
    for (const auto& [name, data] : values) {
      if (name == "ORVMonitor") return data;
    }
    return "<none>";
  }
  // The tab widget holds the pages of all categories at once and hides those outside the chosen
  // one. The result lists the object names of the visible pages in tab order, so the tests check
  // the order too.
  std::vector<std::string> VisibleTabs() {
    std::vector<std::string> tabs;
    QTabWidget* pages = Form().Pages();
    for (int i = 0; i < pages->count(); ++i) {
      if (pages->isTabVisible(i)) tabs.push_back(pages->widget(i)->objectName().toStdString());
    }
    return tabs;
  }
  QTableWidget* Reports() { return Get<QTableWidget>("treelistReport"); }

  // Declared before form_, so it is destroyed after the dialog that shows its prompts through it.
  PromptScript prompt_;
  std::unique_ptr<TfrmMonitorSetup> form_;
  std::shared_ptr<TPrinterBackend> previousPrinters_;
};

TEST_F(SetupFormTest, OpeningAndClosingWithoutAnEditWritesAndAsksNothing) {
  // Taken before the first Form() call, so a write made while the dialog opens would show up as
  // well as one made by Save or Exit.
  const std::vector<std::string> before = Files();
  EXPECT_EQ(Form().windowTitle(), "Quorlen Server - Setup");
  EXPECT_FALSE(Form().SaveButton()->isEnabled());
  EXPECT_EQ(Form().Pages()->currentWidget()->objectName(), "tabServer");
  // Calls the handler directly although the button is disabled: the handler itself must do nothing
  // when there is no edit.
  Form().mnuSaveClick();
  Form().mnuExitClick();
  EXPECT_TRUE(prompt_->Shown().empty());
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Quorlen.ini")));
}

TEST_F(SetupFormTest, TheControlsShowTheStoredSettings) {
  // Form() has not been called yet in this test, so the dialog loads these files without a
  // Reopen(). The keys left out, such as the check type, test the defaults.
  WriteFiles("[PROCESSOR]\r\nCREDITCARD=TWL\r\n[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nTRANSACTIONFOLDER1="
             "C:\\Quorlen\\Transactions\\Merchant1\r\nMERCHANTID1=000000000001\r\nBANKID1=213500\r\nMARKETTYPE1=R\r\n",
             "[LOGGING]\r\nDETAILLEVEL=1\r\n[DEFAULT]\r\nDEFAULTZIP=12345\r\nMAXCHARGEVALUE=5000\r\n");
  // No drive path nor the word Windows anywhere, the merchant's folder included.
  EXPECT_EQ(testing::WindowsTextsOf(Form()), std::vector<std::string>{});
  // The stored "C:\Quorlen\Tran" as this machine has it.
  EXPECT_EQ(Get<QLineEdit>("txtDir")->text().toStdString(), root_.File("Quorlen/Tran"));
  EXPECT_EQ(Get<QLineEdit>("txtIPTranPort")->text(), "26");
  EXPECT_EQ(Get<QComboBox>("cmbLevel")->currentText(), "High - All details");
  // No CHECKVERTYPE is stored, which shows as None, and the NEMB box is enabled only for the
  // eCheck service.
  EXPECT_EQ(Get<QComboBox>("cmbCheckType")->currentText(), "None");
  EXPECT_FALSE(Get("txtCheckNEMBID")->isEnabled());
  EXPECT_EQ(Get<QComboBox>("cmbAVSSupport")->currentText(), "None");
  EXPECT_EQ(Get<QLineEdit>("txtDefaultZIP")->text(), "12345");
  // DEFAULTZIP and MAXCHARGEVALUE are single keys shown in two boxes, one per credit processor.
  // Both boxes must load the stored value, whichever processor is in use.
  EXPECT_EQ(Get<QLineEdit>("txtConcordDefaultZIP")->text(), "12345");
  EXPECT_EQ(Get<QLineEdit>("txtMaxTWLChargeValue")->text(), "5000");
  EXPECT_EQ(Get<QLineEdit>("txtMaxConcordChargeValue")->text(), "5000");
  EXPECT_EQ(Get<QLineEdit>("txtConcordRefNo")->text(), "17");
  EXPECT_TRUE(Get<QLineEdit>("txtConcordRefNo")->isReadOnly());
  EXPECT_EQ(Get<QLineEdit>("txtConcordServerLocation")->text(), "https://efsnet.test/ws");
  EXPECT_EQ(Get<QLineEdit>("txtTrack1")->text(), "%?");
  EXPECT_EQ(Get<QLineEdit>("txtTrack2")->text(), ";?");
  // HOSTINITSETTLEMENT=0 means the merchant starts the settlement; 1 would check rbTimeInitSettle
  // instead.
  EXPECT_TRUE(Get<QAbstractButton>("rbMerchInitSettle")->isChecked());
  EXPECT_TRUE(Get<QAbstractButton>("chkAutoReview")->isChecked());
  EXPECT_EQ(Get<QTimeEdit>("dtReviewTime")->time(), QTime(3, 30));
  // This box shows TRANFILEBACKUPTIME, 04:15:00 on file. It is loaded even though
  // merchant-initiated settlement keeps it hidden.
  EXPECT_EQ(Get<QTimeEdit>("dtSettleTime")->time(), QTime(4, 15));
  // isVisibleTo asks whether the box would show if its page did. The dialog is not shown in this
  // test, so plain isVisible would be false for every control.
  EXPECT_FALSE(Get("dtSettleTime")->isVisibleTo(Get("tabCCSettlement")));
  EXPECT_TRUE(Get<QAbstractButton>("rbGiftManualBatchCloseout")->isChecked());
  EXPECT_EQ(Get<QLabel>("lblLocalIPAddress")->text().toStdString(), LocalIPAddresses());
  EXPECT_FALSE(Form().SaveButton()->isEnabled());

  EXPECT_EQ(JoinLocalIPAddresses({}), "-Not Available-");
  EXPECT_EQ(JoinLocalIPAddresses({"10.0.0.2", "192.168.1.5"}), "10.0.0.2, 192.168.1.5");
}

TEST_F(SetupFormTest, EditsAreWrittenFileByFileAndKeyByKey) {
  // `dezOri` picks the processor before the dialog opens, `edit` changes the controls, and
  // `expected` lists the keys to find on disk afterwards, including some that must stay as they
  // were.
  struct Case {
    const char* name;
    const char* dezOri;
    std::function<void(SetupFormTest&)> edit;
    std::vector<Key> expected;
  };
  const std::string other = root_.File("Quorlen/Other");
  // Each processor has its own boxes for the same three keys; only the
  // credit processor's boxes are saved.
  const auto EditBothProcessorsBoxes = [](SetupFormTest& t) {
         // The two sets get different values, so a mix-up shows at once. With TWL the keys must
         // read 1, 12345 and 5000; with CONCORD the same keys must read 2, 99999 and 7000.
         t.Choose("cmbAVSSupport", "AVS only");
         t.Choose("cmbConcordAVS", "AVS & CVC\\CVV2");
         t.SetText("txtDefaultZIP", "12345");
         t.SetText("txtConcordDefaultZIP", "99999");
         t.SetText("txtMaxTWLChargeValue", "5000");
         t.SetText("txtMaxConcordChargeValue", "7000");
  };
  const Case cases[] = {
      {"server and logging", "",
       [&](SetupFormTest& t) {
         // The path is expected back in the form it was typed, although the file held a C: path
         // before.
         t.SetText("txtDir", other.c_str());
         t.Check("chkAutoEnableOffline");
         t.SetText("txtIPTranPort", "2727");
         t.Choose("cmbLevel", "High - All details");
         t.Check("chkLogDetail");
         t.SetText("txtLogFile", "C:\\Quorlen\\Monitor.log");
         t.SetText("txtTrack1", "%^");
       },
       {{QS, "SETUP", "TRANSACTIONDIR", other}, {QS, "SETUP", "AUTOENABLEOFFLINE", "1"},
        {QS, "SETUP", "IPPORT", "2727"}, {QS, "LOGGING", "DETAILLEVEL", "1"}, {QS, "LOGGING", "LOGDETAILTOFILE", "1"},
        {QS, "LOGGING", "LOGFILENAME", "C:\\Quorlen\\Monitor.log"}, {QS, "CCTRACK", "TRACK1SENTINAL", "%^"},
        {QS, "CCTRACK", "TRACK2SENTINAL", ";?"}}},
      {"first processor's transactions", "[PROCESSOR]\r\nCREDITCARD=TWL\r\n",
       [&](SetupFormTest& t) {
         t.Check("chkDups");
         // TeleCheck is stored as 5, the same number the terminal's settings use in the test of
         // both Setups.
         t.Choose("cmbCheckType", "TeleCheck");
         EditBothProcessorsBoxes(t);
         t.Check("rbTimeInitSettle");
       },
       {{QS, "SETUP", "ACCEPTDUPLICATES", "1"}, {QS, "SETUP", "CHECKVERTYPE", "5"},
        {QS, "SETUP", "AVSCVV2_SUPPORT", "1"}, {QS, "DEFAULT", "DEFAULTZIP", "12345"},
        {QS, "DEFAULT", "MAXCHARGEVALUE", "5000"}, {TK, "SETTLEMENT", "HOSTINITSETTLEMENT", "1"},
        {TK, "SETTLEMENT", "AUTOREVIEW", "1"}, {TK, "SETTLEMENT", "REVIEWTIME", "03:30:00"},
        {TK, "SETTLEMENT", "TRANFILEBACKUPTIME", "04:15:00"}}},
      {"EFSNet's transactions and settlement", "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n",
       [&](SetupFormTest& t) {
         // Settlement is not touched here, yet the file must go from HOSTINITSETTLEMENT=0 and
         // AUTOREVIEW=1 to 1 and 0. With EFSNet the dialog fixes timed settlement and no review,
         // and the save stores that.
         EditBothProcessorsBoxes(t);
         t.SetText("txtConcordServerLocation", "https://other.test/ws");
       },
       {{QS, "SETUP", "AVSCVV2_SUPPORT", "2"}, {QS, "DEFAULT", "DEFAULTZIP", "99999"},
        {QS, "DEFAULT", "MAXCHARGEVALUE", "7000"}, {CI, "SETUP", "SERVERLOCATION", "https://other.test/ws"},
        {CI, "SETUP", "SYSTEMREFERENCENUMBER", "17"}, {TK, "SETTLEMENT", "HOSTINITSETTLEMENT", "1"},
        {TK, "SETTLEMENT", "AUTOREVIEW", "0"}}},
      {"gift batch close-out and auto-start", "",
       [](SetupFormTest& t) {
         t.Check("rbGiftAutoBatchCloseout");
         t.Get<QTimeEdit>("dtGiftAutoBatchCloseTime")->setTime(QTime(23, 45));
         // Only this last case checks the auto-start box, so the registry entry is checked once,
         // after the loop.
         t.Check("chkRun");
       },
       {{TK, "SETTLEMENT", "GIFTAUTOBATCHCLOSE", "1"}, {TK, "SETTLEMENT", "GIFTBATCHCLOSETIME", "23:45:00"},
        {FZ, "COMMTYPE", "COMMTYPEPRIMARY", "IP"}, {FZ, "COMMTYPE", "COMMTYPESECONDARY", "MODEM"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four files are written anew before the dialog is rebuilt, so a case starts from the same
    // settings and not from what the case before it saved.
    WriteFiles(c.dezOri);
    Reopen();
    c.edit(*this);
    ASSERT_TRUE(Form().SaveButton()->isEnabled());
    Form().mnuSaveClick();
    EXPECT_FALSE(Form().SaveButton()->isEnabled());
    // The text after << is evaluated only when the expectation fails, that is when a prompt was
    // shown, so front() is not called on an empty list.
    EXPECT_TRUE(prompt_->Shown().empty()) << prompt_->Texts().front();
    for (const Key& k : c.expected) EXPECT_EQ(Value(k.file, k.section, k.key), k.value) << k.file << " " << k.key;
    for (const char* file : {QS, TK, FZ, CI}) {
      // The unknown CUSTOM key sits in [SETUP] of QorlnSrv.ini and in [OWN] of the other three. It
      // must survive the save, which shows that files are updated and not rebuilt from the known
      // keys.
      const char* section = file == QS ? "SETUP" : "OWN";
      EXPECT_EQ(Value(file, section, "CUSTOM"), "kept") << file;
    }
  }
  EXPECT_EQ(RunValue(), TMonitorSetup::ServerProgramPath());
}

// The server's Setup and the terminal's open at once, and a box that cannot
// show its file's value: a Save writes only the owner's change, against the
// files at the Save. The hold-line time of 0 (the box starts at 1) and the
// stored users stay as they are on file; the check service the terminal's
// Setup chose stands whichever saves first, and a Save after it shows it and
// names it.
TEST_F(SetupFormTest, ASaveWritesOnlyTheOwnersChangeBesideTheTerminalsInBothOrders) {
  // Plays the part of the terminal's Setup saving: it shares check service 5, TeleCheck, with the
  // server's settings while the server's dialog is open.
  const auto terminalSharesTeleCheck = [] {
    TVSKKDRini terminal(false);
    terminal.UseLocalModem = true;
    terminal.UseCheckVerification = true;
    terminal.CheckVerificationType = 5;
    ShareTerminalCheckServiceWithServer(terminal);
  };
  for (const bool terminalFirst : {true, false}) {
    SCOPED_TRACE(terminalFirst ? "the terminal's Setup saves first" : "the server's Setup saves first");
    WriteFiles("[MODEM SETTINGS]\r\nHOLDLINETIME=0\r\n");
    // The prompt script lives for the whole test, so the box from the first order would otherwise
    // be counted in the second.
    prompt_->ClearShown();
    Reopen();
    // The stored users, enciphered afresh at each store: equal only when not written again.
    const auto users = [&] {
      // Compares the stored text of USER1 to USER6 without deciphering it. A missing user reads as
      // an empty string both times and so compares equal.
      std::vector<std::string> rows;
      const TMemIniFile merchant(root_.File(TK));
      for (int n = 1; n <= 6; ++n) rows.push_back(merchant.ReadString("SECURITY", "USER" + std::to_string(n), ""));
      return rows;
    };
    const std::vector<std::string> usersBefore = users();
    // The file holds 0 but the box cannot go below 1. If the save wrote every box, the file would
    // end up with 1; it must write only what the owner changed.
    EXPECT_EQ(Get<QSpinBox>("spinHoldLineTime")->value(), 1);
    EXPECT_EQ(Get<QComboBox>("cmbCheckType")->currentText(), "None");
    SetText("txtTrack1", "%^");
    // The dialog has already loaded None by now, so in this order its save meets a file that is
    // newer than what it shows.
    if (terminalFirst) terminalSharesTeleCheck();
    Form().mnuSaveClick();
    if (!terminalFirst) terminalSharesTeleCheck();

    EXPECT_EQ(Value(QS, "CCTRACK", "TRACK1SENTINAL"), "%^");
    // In both orders the terminal's 5 must stand. When the terminal saves first, writing the
    // dialog's old None would lose it.
    EXPECT_EQ(Value(QS, "SETUP", "CHECKVERTYPE"), "5");
    EXPECT_EQ(Value(TK, "MODEM SETTINGS", "HOLDLINETIME"), "0");
    EXPECT_EQ(users(), usersBefore);
    EXPECT_FALSE(Form().SaveButton()->isEnabled());
    // Only in this order does the save find a foreign change. It then brings the box up to date
    // and names the setting in one prompt; in the other order the change comes after the save, so
    // there is nothing to report.
    if (terminalFirst) {
      EXPECT_EQ(Get<QComboBox>("cmbCheckType")->currentText(), "TeleCheck");
      ASSERT_EQ(prompt_->Shown().size(), 1u);
      EXPECT_EQ(prompt_->Shown()[0].text, Core::ChangedMeanwhileText({"Check Verification"}));
    } else {
      EXPECT_TRUE(prompt_->Shown().empty()) << prompt_->Texts().front();
    }
  }
}

TEST_F(SetupFormTest, TheReferenceNumberIsEditedOnlyAfterTheWarning) {
  Reopen();
  // Answers are queued before the click, because the handler asks its question and takes the
  // answer within the call.
  prompt_->QueueAnswer(TPromptAnswer::No);
  Form().btnConcordReferenceClick();
  EXPECT_TRUE(Get<QLineEdit>("txtConcordRefNo")->isReadOnly());
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Form().btnConcordReferenceClick();
  EXPECT_FALSE(Get<QLineEdit>("txtConcordRefNo")->isReadOnly());
  // An ASSERT, so that the index below is not used on a shorter list.
  ASSERT_EQ(prompt_->Shown().size(), 2u);
  EXPECT_EQ(prompt_->Shown()[1].caption, "Quorlen Server Setup");
  EXPECT_EQ(prompt_->Shown()[1].icon, TPromptIcon::Warning);
  // setText would change a read-only box too, so the guard is proved by the isReadOnly checks
  // above. This edit shows that the new number reaches the file.
  SetText("txtConcordRefNo", "42");
  Form().mnuSaveClick();
  EXPECT_EQ(Value(CI, "SETUP", "SYSTEMREFERENCENUMBER"), "42");
}

TEST_F(SetupFormTest, CategoriesShowThePagesOfTheProcessors) {
  using Tabs = std::vector<std::string>;
  const Tabs general = {"tabServer", "tabLogging", "tabSecurity", "tabReport"};
  WriteFiles("[PROCESSOR]\r\nCREDITCARD=TWL\r\nGIFTCARD=FENNICK\r\n");
  Reopen();
  QListWidget* bar = Form().Categories();
  // One general category and one for each of the two processors, since credit and gift cards go
  // through different ones here.
  ASSERT_EQ(bar->count(), 3);
  EXPECT_EQ(bar->item(1)->text(), "Credit Cards");
  EXPECT_EQ(VisibleTabs(), general);
  bar->setCurrentRow(1);
  EXPECT_EQ(VisibleTabs(), (Tabs{"tabCCTransactions", "tabCCConnection", "tabCCMerchant", "tabCCSettlement",
                                 "tabCCScanning"}));
  EXPECT_EQ(Form().Pages()->currentWidget()->objectName(), "tabCCTransactions");
  bar->setCurrentRow(2);
  EXPECT_EQ(VisibleTabs(), (Tabs{"tabGFTransactions", "tabGFSettlement", "tabGFConnection"}));
  // The caption leaves out the card type, which the category already gives; only the object name
  // tells this page from the credit card one.
  EXPECT_EQ(Form().Pages()->tabText(Form().Pages()->currentIndex()), "Transactions");

  // EFSNet for both: two categories, and its own pages beside the shared ones.
  WriteFiles("[PROCESSOR]\r\nCREDITCARD=CONCORD\r\nGIFTCARD=CONCORD\r\n");
  Reopen();
  // The list belonged to the dialog that Reopen() destroyed, so it has to be fetched again.
  bar = Form().Categories();
  ASSERT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->item(1)->text(), "CC/Gift Cards");
  bar->setCurrentRow(1);
  EXPECT_EQ(VisibleTabs(), (Tabs{"tabConcordTransactions", "tabConcordConnection", "tabCCSettlement", "tabCCScanning"}));
  // The file still says merchant-initiated with review on. EFSNet overrides both in the controls
  // and locks the merchant choice.
  EXPECT_TRUE(Get<QAbstractButton>("rbTimeInitSettle")->isChecked());
  EXPECT_FALSE(Get("rbMerchInitSettle")->isEnabled());
  EXPECT_FALSE(Get<QAbstractButton>("chkAutoReview")->isChecked());
  // The gift settings are still saved, unchanged.
  Check("chkAutoEnableOffline");
  Form().mnuSaveClick();
  EXPECT_EQ(Value(FZ, "COMMTYPE", "COMMTYPESECONDARY"), "MODEM");
  EXPECT_EQ(Value(FZ, "OWN", "CUSTOM"), "kept");
}

TEST_F(SetupFormTest, AMissingFolderBlocksTheSaveOnTheServerPage) {
  const std::vector<std::string> before = Files();
  // Leaves the server page first, so that the jump back to it after the refused save can be seen.
  Form().Categories()->setCurrentRow(1);
  SetText("txtDir", root_.File("Quorlen/Missing").c_str());
  // A valid edit beside the bad folder: it must not be written either, since a refused save leaves
  // all four files as they were.
  Check("chkDups");
  Form().mnuSaveClick();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{Core::kInvalidFolder});
  EXPECT_EQ(prompt_->Shown().front().caption, "Quorlen Server Setup");
  EXPECT_EQ(prompt_->Shown().front().icon, TPromptIcon::Warning);
  EXPECT_EQ(Form().Pages()->currentWidget()->objectName(), "tabServer");
  EXPECT_EQ(Form().Categories()->currentRow(), 0);
  EXPECT_EQ(Files(), before);
  EXPECT_TRUE(Form().SaveButton()->isEnabled());
  // The working folder is never changed to test it.
  EXPECT_NE(QDir::currentPath().toStdString(), root_.File("Quorlen/Tran"));
}

TEST_F(SetupFormTest, TheNEMBLocationIdIsCheckedForTheECheckServiceOnly) {
  struct Case {
    const char* checkType;
    const char* id;
    bool saved;
  };
  // The valid form is 5, 6 and 4 digits joined by two hyphens: 5+1+6+1+4 = 17 characters, just
  // what the box allows. The second id lacks one hyphen. The third shows that another service
  // saves any text unchecked.
  const Case cases[] = {
      {"Tarnwell eCheck", "12345-123456-1234", true},
      {"Tarnwell eCheck", "12345-1234561234", false},
      {"TeleCheck", "nothing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checkType) + " " + c.id);
    WriteFiles("[PROCESSOR]\r\nCREDITCARD=TWL\r\n");
    Reopen();
    prompt_->ClearShown();
    Choose("cmbCheckType", c.checkType);
    EXPECT_EQ(Get<QLineEdit>("txtCheckNEMBID")->maxLength(), 17);
    EXPECT_EQ(Get("txtCheckNEMBID")->isEnabled(), std::string(c.checkType) == "Tarnwell eCheck");
    // For TeleCheck the box is disabled, but setText still fills it and the save stores the text
    // as it is.
    SetText("txtCheckNEMBID", c.id);
    Form().mnuSaveClick();
    EXPECT_EQ(Value(QS, "SETUP", "NEMBLOCATIONID"), c.saved ? c.id : "<none>");
    if (!c.saved) {
      EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{Core::kInvalidNEMBID});
      EXPECT_EQ(Form().Pages()->currentWidget()->objectName(), "tabCCTransactions");
    }
  }
}

TEST_F(SetupFormTest, TheCloseQuestionSavesDiscardsOrStays) {
  struct Case {
    TPromptAnswer answer;
    bool folderValid;
    bool closed;
    bool written;
    std::vector<std::string> boxes;
  };
  // Yes saves and closes, No closes without saving, Cancel stays open. In the last row the
  // question is followed by the folder warning, and the dialog still closes with nothing written.
  const Case cases[] = {
      {TPromptAnswer::Yes, true, true, true, {Core::kSaveQuestion}},
      {TPromptAnswer::No, true, true, false, {Core::kSaveQuestion}},
      {TPromptAnswer::Cancel, true, false, false, {Core::kSaveQuestion}},
      {TPromptAnswer::Yes, false, true, false, {Core::kSaveQuestion, Core::kInvalidFolder}},
  };
  for (const Case& c : cases) {
    WriteFiles("");
    const std::vector<std::string> before = Files();
    Reopen();
    prompt_->ClearShown();
    // Without show() the dialog would be invisible from the start, and the check that it closed
    // would prove nothing.
    Form().show();
    Check("chkAutoEnableOffline");
    if (!c.folderValid) SetText("txtDir", "C:\\Quorlen\\Missing");
    prompt_->QueueAnswer(c.answer);
    Form().mnuExitClick();
    EXPECT_EQ(Form().isVisible(), !c.closed);
    EXPECT_EQ(prompt_->Texts(), c.boxes);
    EXPECT_EQ(prompt_->Shown().front().buttons, TPromptButtons::YesNoCancel);
    EXPECT_EQ(Files() != before, c.written);
  }
}

TEST_F(SetupFormTest, ANumberBoxThatIsNoWholeNumberStopsTheSave) {
  const std::vector<std::string> before = Files();
  Get<QLineEdit>("txtIPTranPort")->insert("a");  // pasted: the key filter lets it through
  EXPECT_EQ(Get<QLineEdit>("txtIPTranPort")->text(), "26a");
  // Moves to another category, so that the return to tabServer shows the save leading the user to
  // the page with the bad box.
  Form().Categories()->setCurrentRow(1);
  Form().mnuSaveClick();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"'26a' is not a valid integer value"});
  EXPECT_EQ(Files(), before);
  EXPECT_TRUE(Form().SaveButton()->isEnabled());
  EXPECT_EQ(Form().Pages()->currentWidget()->objectName(), "tabServer");

  // The close question's Yes keeps the dialog and its edits open then.
  Form().show();
  // Unlike a missing folder, a bad number makes the close stop: after Yes the dialog stays open
  // and the edit is not lost.
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Form().mnuExitClick();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Files(), before);

  // An empty port raises no prompt: the only message that follows is the one for 12a in the charge
  // box.
  SetText("txtIPTranPort", "");
  SetText("txtMaxTWLChargeValue", "12a");
  prompt_->ClearShown();
  Form().mnuSaveClick();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"'12a' is not a valid integer value"});
  EXPECT_EQ(Files(), before);
}

TEST_F(SetupFormTest, ScheduledReportsLoadAndSaveTheirDaysPrinterAndSchedule) {
  // One number holds both the check mark and the days: 0 is an unchecked report, anything else a
  // checked one with that many days. MON is left out to test its default, and 120 is the largest
  // number the box takes.
  WriteFiles("", "[SCHEDULEDREPORTING]\r\nENABLED=1\r\nSTARTTIME=06:30:00\r\nCCDETAIL=0\r\nCCTOTALS=7\r\n"
                 "GCACTIVITY=120\r\nPRINTER=Gone\r\nSUN=0\r\nSAT=1\r\n");
  Reopen();
  QTableWidget* grid = Reports();
  ASSERT_EQ(grid->rowCount(), 6);
  EXPECT_EQ(grid->item(0, 1)->text(), "Transaction Detail");
  EXPECT_EQ(grid->item(3, 1)->text(), "Credit Card Totals By Day");
  EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Unchecked);
  // A stored 0 shows as 1 day, the smallest number allowed, so checking the row gives a valid
  // report at once.
  EXPECT_EQ(grid->item(0, 2)->data(Qt::EditRole).toInt(), 1);
  EXPECT_EQ(grid->item(1, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(grid->item(1, 2)->data(Qt::EditRole).toInt(), 7);
  EXPECT_FALSE(grid->item(1, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(Get<QTimeEdit>("dtpickReportStart")->time(), QTime(6, 30));
  EXPECT_FALSE(Get<QAbstractButton>("chkDaySun")->isChecked());
  // MON has no key in the file, so a day without one counts as checked.
  EXPECT_TRUE(Get<QAbstractButton>("chkDayMon")->isChecked());
  // The stored printer is gone: the default one is chosen.
  EXPECT_EQ(Get<QComboBox>("cmbReportPrinter")->currentText(), "Office");
  // Counter and Office only: the missing printer Gone is not added to the list.
  EXPECT_EQ(Get<QComboBox>("cmbReportPrinter")->count(), 2);

  // Unchecking the schedule greys the page but keeps and saves its values.
  Check("chkReportEnable", false);
  for (const char* control : {"dtpickReportStart", "treelistReport", "clbReportDaysOfWeek", "cmbReportPrinter"}) {
    EXPECT_FALSE(Get(control)->isEnabled()) << control;
  }
  grid->item(2, 0)->setCheckState(Qt::Checked);  // stored 0: shows 1 day
  Form().mnuSaveClick();
  // CCTRANTOTALS goes from no key to 1, because its row was just checked with the 1 day it showed.
  // PRINTER becomes Office, the choice that replaced the missing Gone. The remaining values are
  // kept although the schedule is off.
  const std::vector<Key> expected = {
      {QS, "SCHEDULEDREPORTING", "ENABLED", "0"},     {QS, "SCHEDULEDREPORTING", "STARTTIME", "06:30:00"},
      {QS, "SCHEDULEDREPORTING", "CCDETAIL", "0"},    {QS, "SCHEDULEDREPORTING", "CCTOTALS", "7"},
      {QS, "SCHEDULEDREPORTING", "CCTRANTOTALS", "1"}, {QS, "SCHEDULEDREPORTING", "CCTOTALSBYDAY", "0"},
      {QS, "SCHEDULEDREPORTING", "GCACTIVITY", "120"}, {QS, "SCHEDULEDREPORTING", "PRINTER", "Office"},
      {QS, "SCHEDULEDREPORTING", "SUN", "0"},          {QS, "SCHEDULEDREPORTING", "SAT", "1"},
  };
  for (const Key& k : expected) EXPECT_EQ(Value(k.file, k.section, k.key), k.value) << k.key;

  // A number being edited is committed by the save.
  Reopen();
  // The earlier grid went with the old dialog. editItem then opens the cell's editor, which
  // findChild finds as the grid's only spin box.
  grid = Reports();
  grid->setCurrentCell(1, 2);
  grid->editItem(grid->item(1, 2));
  auto* spin = grid->findChild<QSpinBox*>();
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->maximum(), 120);
  EXPECT_EQ(spin->minimum(), 1);
  // The 30 is so far only in the open editor and not in the cell. A save that read the cells
  // without closing the editor would write 7 again.
  spin->setValue(30);
  Check("chkDaySun");
  Form().mnuSaveClick();
  EXPECT_EQ(Value(QS, "SCHEDULEDREPORTING", "CCTOTALS"), "30");
  EXPECT_EQ(Value(QS, "SCHEDULEDREPORTING", "SUN"), "1");
}

TEST_F(SetupFormTest, WithoutPrintersThePrinterIsEmpty) {
  // The returned backend is not kept: previousPrinters_ still holds the one from before SetUp, and
  // TearDown restores that.
  SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("no-printers")));
  WriteFiles("", "[SCHEDULEDREPORTING]\r\nPRINTER=Office\r\n");
  Reopen();
  EXPECT_EQ(Get<QComboBox>("cmbReportPrinter")->count(), 0);
  Check("chkReportEnable");
  Form().mnuSaveClick();
  EXPECT_EQ(Value(QS, "SCHEDULEDREPORTING", "PRINTER"), "");
  EXPECT_EQ(Value(QS, "SCHEDULEDREPORTING", "ENABLED"), "1");
}

TEST_F(SetupFormTest, EveryControlOfTheMapIsOnTheForm) {
  // Rows of the map name their controls by text, so a renamed control is noticed only at run time.
  // This loop names each row that has no control.
  for (const TSettingRow& row : SetupMap()) EXPECT_NE(Form().Control(row.control), nullptr) << row.control;
  for (const TSetupPageInfo& page : SetupPages()) {
    QWidget* widget = Form().Control(page.name);
    ASSERT_NE(widget, nullptr) << page.name;
    EXPECT_EQ(Form().Pages()->tabText(Form().Pages()->indexOf(widget)), page.caption);
  }
  // Focus shows the control's hint in the status bar, leaving clears it.
  Form().show();
  // A widget gets the keyboard focus only in the active window, and the change arrives through
  // events. Hence the window is shown and activated first, and the events are processed before the
  // check.
  Form().activateWindow();
  QLineEdit* dir = Get<QLineEdit>("txtDir");
  dir->setStatusTip("folder hint");
  dir->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Form().StatusBar()->currentMessage(), "folder hint");
}

// Every text of every page shows whole. With QUORLEN_SCREENSHOT_DIR set, each
// page is also saved as a picture to look at.
TEST_F(SetupFormTest, EveryPageShowsItsTextsWhole) {
  const char* shots = std::getenv("QUORLEN_SCREENSHOT_DIR");
  root_.Write("etc/modems.ini", "[USR Modem]\r\n[Line 2]\r\n");
  for (const char* processors : {"CREDITCARD=TWL\r\nGIFTCARD=FENNICK", "CREDITCARD=CONCORD\r\nGIFTCARD=CONCORD"}) {
    // `processors` has no line end of its own; the text that follows begins with one. Two
    // merchants, one with the default folder and one with a path, fill the list with cells of
    // different widths.
    WriteFiles(std::string("[PROCESSOR]\r\n") + processors +
                   "\r\n[MERCHANT DETAILS]\r\nMERCHANTCOUNT=2\r\nMERCHANTID1=4445551234\r\nBANKID1=025600\r\n"
                   "TRANSACTIONFOLDER1=<Default>\r\nMARKETTYPE1=R\r\nMERCHANTID2=4445559876\r\nBANKID2=213500\r\n"
                   "TRANSACTIONFOLDER2=C:\\Quorlen\\Other\r\nMARKETTYPE2=E\r\n[MODEM SETTINGS]\r\nLINE=USR Modem\r\n",
               "[SCHEDULEDREPORTING]\r\nENABLED=1\r\nCCTOTALS=7\r\n");
    // The stores are added after WriteFiles, which writes the settings files anew, and before
    // Reopen(), so the new dialog loads them.
    TConcordINI stores;
    ASSERT_TRUE(stores.AddStore("STORE-0001", "a-store-key", "<Default>"));
    ASSERT_TRUE(stores.AddStore("STORE-0002", "another-key", "C:\\Quorlen\\Other"));
    stores.Save();
    Reopen();
    // Only a shown dialog has its final layout; sizes measured on a hidden one would mean little.
    Form().show();
    QListWidget* bar = Form().Categories();
    for (int item = 0; item < bar->count(); ++item) {
      bar->setCurrentRow(item);
      QTabWidget* pages = Form().Pages();
      for (int i = 0; i < pages->count(); ++i) {
        // Hidden tabs belong to other categories and get their turn when their own category is
        // chosen.
        if (!pages->isTabVisible(i)) continue;
        pages->setCurrentIndex(i);
        // Lets the layout of the page just chosen settle before its widgets are measured.
        QApplication::processEvents();
        QWidget* page = pages->widget(i);
        for (QWidget* w : page->findChildren<QWidget*>()) {
          if (!w->isVisible()) continue;
          const auto* label = qobject_cast<QLabel*>(w);
          // A wrapping label may be narrower than its text, so its height is what counts: it must
          // hold all the lines that its present width leads to.
          if (label != nullptr && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << w->objectName().toStdString();
          } else if (label != nullptr || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) {
            // These texts stand on one line, so the width must reach the size hint, which includes
            // the text and the control's frame.
            EXPECT_GE(w->width(), w->sizeHint().width())
                << page->objectName().toStdString() << " " << w->objectName().toStdString();
          }
        }
        // The lists of merchants and stores show every cell whole.
        for (QTableWidget* list : page->findChildren<QTableWidget*>()) {
          // The report grid is checked below, because its first column holds check boxes and its
          // days column needs room for the header.
          if (list == Reports()) continue;
          const QFontMetrics metrics(list->font());
          for (int r = 0; r < list->rowCount(); ++r) {
            for (int c = 0; c < list->columnCount(); ++c) {
              EXPECT_GE(list->columnWidth(c), metrics.horizontalAdvance(list->item(r, c)->text()))
                  << list->objectName().toStdString() << " " << r << "," << c;
            }
          }
        }
        QTableWidget* grid = Reports();
        // The grid sits on one page only and is measured while that page is showing.
        if (page->isAncestorOf(grid)) {
          const QFontMetrics metrics(grid->font());
          for (int r = 0; r < grid->rowCount(); ++r) {
            EXPECT_GE(grid->columnWidth(1), metrics.horizontalAdvance(grid->item(r, 1)->text()));
          }
          EXPECT_GE(grid->columnWidth(2), metrics.horizontalAdvance("Number of Days on Report"));
          // Row 5 is the last of the six reports. Its top plus its height must lie within the
          // viewport, so the whole list shows without scrolling.
          EXPECT_GE(grid->viewport()->height(), grid->rowViewportPosition(5) + grid->rowHeight(5));
        }
        if (shots != nullptr) {
          // "CREDITCARD=" is 11 characters long, so index 11 is the first letter of the processor:
          // T for TWL, C for CONCORD. It keeps the pictures of the two rounds apart.
          const std::string file = std::string(shots) + "/" + (processors[11] == 'T' ? "twl" : "efsnet") + "-" +
                                   std::to_string(item) + "-" + page->objectName().toStdString() + ".png";
          // The result of save() is not checked, so a picture that cannot be written does not fail
          // the test.
          Form().grab().save(QString::fromStdString(file));
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
