// The connection, modem and gift-card pages and the account grids of the
// server setup dialog, headless: what they load and save, the modem lines of
// modems.ini, the modem pairing, "Configure..." with a set-up program that
// records its run, the batch numbers' question, the gift setup file and the
// masked secrets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/settings/concord_ini.h"
#include "platform/program_trust.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsetup_accounts.h"
#include "server/shell/forms/Fmonitorsetup_connection.h"
#include "server/shell/forms/Fsetup_file_dialog.h"
#include "server/setup/processor_setup_file.h"
#include "server/setup/setup_connection.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/manager_setup_right.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::PromptScript;
using testing::SettingsTest;

// Drives the real setup dialog over settings files written into a test root and checks both what
// the controls show and what a save leaves on disk. A test usually writes its files, calls Reopen
// so that a fresh dialog loads them, works the controls by name, saves through mnuSaveClick and
// reads single keys back with Value. Message boxes are answered and recorded by prompt_, and the
// file chooser is replaced by one that returns chosen_. Files have to be written before Reopen,
// and control pointers taken earlier are dead after it.
constexpr const char* QS = "Quorlen/QorlnSrv.ini";
constexpr const char* TK = "TWL/DezOri.INI";
constexpr const char* FZ = "FZ/FZCOM.INI";

class ConnectionPagesTest : public SettingsTest {
 protected:
  // The settings files are complete before a test opens the dialog. The dialog itself is not built
  // here, so a test can first replace the files with its own.
  void SetUp() override {
    SettingsTest::SetUp();
    testing::QtTestApp();
    BeTheServer();
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Tran")));
    root_.Write("etc/modems.ini", "[USR Modem]\r\nDEVICE=/dev/ttyS0\r\n[Line 2]\r\nDEVICE=/dev/ttyUSB0\r\n");
    root_.Write(QS, "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n");
    Write("", "");
    // The chooser reads chosen_ when it is called, not when it is set, so a test can change the
    // file between two clicks. An empty chosen_ acts as a cancelled dialog.
    previousChooser_ = SetSetupFileChooser([this](std::string& path) {
      path = chosen_;
      return !chosen_.empty();
    });
  }
  // The replaced chooser captured this fixture, so the former one is put back before the fixture
  // dies. The form is destroyed while the test root is still in place.
  void TearDown() override {
    SetSetupFileChooser(previousChooser_);
    form_.reset();
    SettingsTest::TearDown();
  }
  // Replaces both files whole, so nothing of an earlier case remains. The text in dezOri stands
  // between the [PROCESSOR] keys and the security section: it should open with its own section
  // heading and end with a line break. The security section gives the Manager the Setup right,
  // without which the dialog refuses to save while security is on.
  void Write(const std::string& dezOri, const std::string& fzcom, const std::string& creditProcessor = "TWL") {
    root_.Write(TK, "[PROCESSOR]\r\nCREDITCARD=" + creditProcessor + "\r\n" + dezOri + testing::SecuritySectionWithManager());
    root_.Write(FZ, fzcom);
  }
  // The old dialog is destroyed before the new one is built, so two never work on the same files.
  // References and control pointers from before the call must not be used after it.
  TfrmMonitorSetup& Reopen() {
    form_.reset();
    form_ = std::make_unique<TfrmMonitorSetup>();
    return *form_;
  }
  // A wrong name or type is reported with the name, but the null pointer is still returned: an
  // ASSERT cannot be used in a function that returns a value. A caller that uses the result at
  // once will crash after the message.
  template <class W = QWidget>
  W* Get(const char* name) {
    W* control = form_->Control<W>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  std::string Shown(const char* list) { return Get<QComboBox>(list)->currentText().toStdString(); }
  // findText gives -1 for a caption that is not listed, which clears the selection. A misspelt
  // item therefore acts like "no item selected" and is not reported here.
  void Choose(const char* list, const char* item) {
    auto* combo = Get<QComboBox>(list);
    combo->setCurrentIndex(combo->findText(item));
  }
  // nullptr: saved as loaded; "": no item selected (the keys stay); else that item.
  void Pick(const char* list, const char* chosen) {
    if (chosen == nullptr) {
      // No list is touched: this call stands in for an edit, so the save runs with the lists
      // exactly as they were loaded.
      form_->ChangeSettings();
    } else if (*chosen == '\0') {
      Get<QComboBox>(list)->setCurrentIndex(-1);
    } else {
      Choose(list, chosen);
    }
  }
  std::string Value(const char* file, const char* section, const char* key) const {
    return TMemIniFile(root_.File(file)).ReadString(section, key, "<none>");
  }
  // The pages are children of the current dialog, so the reference lasts until the next Reopen.
  TSetupConnectionPages& Pages() { return *form_->findChild<TSetupConnectionPages*>(); }
  TSetupAccountPages& Accounts() { return *form_->findChild<TSetupAccountPages*>(); }
  // Each line is scrambled by itself and the line breaks stay plain, so the reader can split the
  // file before it unscrambles. Returns the full path, ready to be put into chosen_.
  std::string SetupFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += TQVEncrypt::ScrambleHex(line) + "\r\n";
    root_.Write(name, text);
    return root_.File(name);
  }
  // Reads the shown texts from top to bottom. Each cell of the column must hold an item, since the
  // pointer is used unchecked.
  std::vector<std::string> Column(const char* grid, int column) {
    std::vector<std::string> cells;
    auto* table = Get<QTableWidget>(grid);
    for (int r = 0; r < table->rowCount(); ++r) cells.push_back(table->item(r, column)->text().toStdString());
    return cells;
  }

  // Holds the boxes shown so far and the answers still to give. The record grows until ClearShown,
  // so a test clears it before counting again.
  PromptScript prompt_;
  // Empty until the first Reopen; the helpers above use it without a check.
  std::unique_ptr<TfrmMonitorSetup> form_;
  // The path the replaced chooser hands out; empty means that the user cancelled.
  std::string chosen_;
  TSetupFileChooser previousChooser_;
};

TEST_F(ConnectionPagesTest, ConnectionTypesLoadAndSaveByTheirTable) {
  // The gift link has no IP type: its third key is not written. A list the
  // owner left as it was is not written either: the file keeps what it holds
  // (a request's fail-over to the back-up among it), however the list shows it.
  struct Case {
    // Selects the file, the section names and the list that the case works on.
    bool gift;
    const char* stored[3];  // primary, secondary, IP type
    const char* shown;
    const char* chosen;  // as Pick takes it
    const char* saved[3];
  };
  // An empty IP type shows as VPN: MODEM/IP without one reads "IP/VPN with Modem Backup". A
  // back-up pair shows alike in either order, and a save without a choice keeps the stored order.
  // Picking "Modem" over IP/IP/IPSSL writes MODEM twice and leaves IPSSL, as a modem link has no
  // IP type to set. The values are compared by case: "ip" with MODEM shows as "Modem" and is still
  // kept as stored.
  const Case cases[] = {
      {false, {"MODEM", "IP", ""}, "IP/VPN with Modem Backup", nullptr, {"MODEM", "IP", ""}},
      {false, {"MODEM", "IP", "IPSSL"}, "IP Gateway with Modem Backup", nullptr, {"MODEM", "IP", "IPSSL"}},
      {false, {"IP", "MODEM", "IPVPN"}, "IP/VPN with Modem Backup", nullptr, {"IP", "MODEM", "IPVPN"}},
      {false, {"IP", "IP", "IPSSL"}, "IP Gateway", nullptr, {"IP", "IP", "IPSSL"}},
      {false, {"IP", "IP", "IPVPN"}, "IP/VPN", "IP Gateway", {"IP", "IP", "IPSSL"}},
      {false, {"IP", "IP", "IPSSL"}, "IP Gateway", "Modem", {"MODEM", "MODEM", "IPSSL"}},
      {false, {"MODEM", "MODEM", "IPVPN"}, "Modem", "IP/VPN", {"IP", "IP", "IPVPN"}},
      {false, {"ip", "MODEM", "IPVPN"}, "Modem", nullptr, {"ip", "MODEM", "IPVPN"}},
      {false, {"IP", "MODEM", "IPSSL"}, "IP Gateway with Modem Backup", "", {"IP", "MODEM", "IPSSL"}},
      {true, {"IP", "IP", ""}, "IP Only", nullptr, {"IP", "IP", "<none>"}},
      {true, {"MODEM", "IP", ""}, "IP with Modem Backup", nullptr, {"MODEM", "IP", "<none>"}},
      {true, {"", "", ""}, "Modem Only", nullptr, {"", "", "<none>"}},
      {true, {"IP", "MODEM", ""}, "IP with Modem Backup", "Modem Only", {"MODEM", "MODEM", "<none>"}},
      {true, {"IP", "IP", ""}, "IP Only", "", {"IP", "IP", "<none>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gift ? "gift " : "") + c.stored[0] + "/" + c.stored[1] + "/" + c.stored[2] + " " +
                 (c.chosen ? c.chosen : "-"));
    // The keys start with a line break because the section heading is put directly in front of
    // them.
    const std::string keys = std::string("\r\nCOMMTYPEPRIMARY=") + c.stored[0] + "\r\nCOMMTYPESECONDARY=" + c.stored[1];
    if (c.gift) {
      Write("", "[COMMTYPE]" + keys + "\r\n");
    } else {
      Write("[COMM TYPE]" + keys + "\r\n[IP DETAILS]\r\nIPTYPE=" + c.stored[2] + "\r\n", "");
    }
    Reopen();
    const char* list = c.gift ? "cmbGiftCommType" : "cmbCCCommType";
    EXPECT_EQ(Shown(list), c.shown);
    Pick(list, c.chosen);
    form_->mnuSaveClick();
    const char* file = c.gift ? FZ : TK;
    const char* section = c.gift ? "COMMTYPE" : "COMM TYPE";
    EXPECT_EQ(Value(file, section, "COMMTYPEPRIMARY"), c.saved[0]);
    EXPECT_EQ(Value(file, section, "COMMTYPESECONDARY"), c.saved[1]);
    EXPECT_EQ(Value(file, c.gift ? "IP SETTINGS" : "IP DETAILS", "IPTYPE"), c.saved[2]);
  }
}

TEST_F(ConnectionPagesTest, TheOtherValuesOfBothPagesLoadAndSave) {
  // The two files hold different values for the keys they share, such as 3 and 2 dial attempts. A
  // page that read the other page's file would show the wrong one.
  Write("[IP DETAILS]\r\nIPADDRESS=10.1.2.3\r\nIPPort=5001\r\nIPSSLADDRESS_PRIMARY=a.example\r\n"
        "IPSSLADDRESS_SECONDARY=b.example\r\n[MODEM SETTINGS]\r\nLINE=usr modem\r\nDIALATTEMPTS=3\r\n"
        "HOLDLINETIME=45\r\nPRIMARYMODEMSPEED=2400\r\n[PHONE NUMBERS]\r\nCCAUTHPRIMARY=5551000\r\n"
        "CCAUTHSECONDARY=5552000\r\n",
        "[MODEM SETTINGS]\r\nLINE=Gone\r\nDIALATTEMPTS=2\r\nPRIMARYMODEMSPEED=1200\r\n[PHONE NUMBERS]\r\n"
        "CCAUTHPRIMARY=5553000\r\n[IP SETTINGS]\r\nPRIMARYIPURL=https://gift.example/q\r\n[MERCHANT DETAILS]\r\n"
        "CLIENTID=C1\r\nSTORENUMBER=77\r\n");
  root_.Write(QS,
              "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n[GIFTCARD]\r\nGIFTBATCHNO=4\r\nGIFTBATCHREFNO=12\r\n");
  Reopen();
  EXPECT_EQ(Get<QLineEdit>("txtCCIPAddress")->text(), "10.1.2.3");
  // Fifteen characters hold the longest dotted address, such as 255.255.255.255.
  EXPECT_EQ(Get<QLineEdit>("txtCCIPAddress")->maxLength(), 15);
  EXPECT_EQ(Get<QLineEdit>("txtCCIPPort")->text(), "5001");
  EXPECT_EQ(Get<QLineEdit>("txtCCIPSSLURL_Secondary")->text(), "b.example");
  // The modem lines are those of modems.ini; the stored line is found whatever its case.
  EXPECT_EQ(Get<QComboBox>("cmbCCModem")->count(), 2);
  EXPECT_EQ(Shown("cmbCCModem"), "USR Modem");
  EXPECT_EQ(Shown("cmbDialAttempts"), "3");
  EXPECT_EQ(Get<QSpinBox>("spinHoldLineTime")->value(), 45);
  EXPECT_EQ(Get<QSpinBox>("spinHoldLineTime")->maximum(), 500);
  EXPECT_EQ(Get<QSpinBox>("spinHoldLineTime")->minimum(), 1);
  EXPECT_EQ(Shown("cmbPrimaryModemSpeed"), "2400");
  EXPECT_EQ(Get<QLineEdit>("txtCCAuthSecondary")->text(), "5552000");
  // A line no longer listed shows none.
  EXPECT_EQ(Get<QComboBox>("cmbGiftModem")->count(), 2);
  EXPECT_EQ(Get<QComboBox>("cmbGiftModem")->currentIndex(), -1);
  EXPECT_EQ(Shown("cmbGiftDialAttempts"), "2");
  EXPECT_EQ(Get<QLineEdit>("txtGiftPrimaryURL")->text(), "https://gift.example/q");
  EXPECT_EQ(Get<QLineEdit>("txtGiftClientID")->text(), "C1");
  EXPECT_TRUE(Get<QLineEdit>("txtGiftClientID")->isReadOnly());
  EXPECT_EQ(Get<QLineEdit>("txtGiftBatchNo")->text(), "4");
  EXPECT_EQ(Get<QLineEdit>("txtGiftBatchRefNo")->text(), "12");
  // Filling the controls while loading must not count as an edit.
  EXPECT_FALSE(form_->SaveButton()->isEnabled());

  // Enter in the hold-line time is dropped: it does not even end the edit.
  int ended = 0;
  QObject::connect(Get<QSpinBox>("spinHoldLineTime"), &QSpinBox::editingFinished, [&ended] { ++ended; });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  // sendEvent delivers the key before it returns, so the counter can be read on the next line.
  QApplication::sendEvent(Get("spinHoldLineTime"), &enter);
  EXPECT_EQ(ended, 0);

  // A value set from code counts as an edit just as a typed one does.
  Get<QSpinBox>("spinHoldLineTime")->setValue(120);
  EXPECT_TRUE(form_->SaveButton()->isEnabled());
  Get<QLineEdit>("txtGiftStoreNumber")->setText("78");
  form_->mnuSaveClick();
  EXPECT_FALSE(form_->SaveButton()->isEnabled());
  EXPECT_EQ(Value(TK, "MODEM SETTINGS", "HOLDLINETIME"), "120");
  // The lines the owner left as they were keep their stored names.
  EXPECT_EQ(Value(TK, "MODEM SETTINGS", "LINE"), "usr modem");
  EXPECT_EQ(Value(TK, "IP DETAILS", "IPSSLADDRESS_PRIMARY"), "a.example");
  EXPECT_EQ(Value(FZ, "MODEM SETTINGS", "LINE"), "Gone");
  EXPECT_EQ(Value(FZ, "MODEM SETTINGS", "PRIMARYMODEMSPEED"), "1200");
  EXPECT_EQ(Value(FZ, "PHONE NUMBERS", "CCAUTHPRIMARY"), "5553000");
  // The new store number goes to the gift file while its neighbours keep their stored values: the
  // save writes the change without losing the rest.
  EXPECT_EQ(Value(FZ, "MERCHANT DETAILS", "STORENUMBER"), "78");
  EXPECT_EQ(Value(QS, "GIFTCARD", "GIFTBATCHREFNO"), "12");
}

TEST_F(ConnectionPagesTest, PickingAModemPairsTheOtherListOnlyWhileItShowsNone) {
  Reopen();
  auto* credit = Get<QComboBox>("cmbCCModem");
  auto* gift = Get<QComboBox>("cmbGiftModem");
  // Neither file names a line after SetUp, so both lists start with nothing selected, which the
  // pairing needs.
  ASSERT_EQ(gift->currentIndex(), -1);
  credit->setCurrentIndex(1);
  // Setting the index from code does not send the signal of a user's pick, so the handler is
  // called by hand with the same index.
  Pages().cmbCCModemClick(1);
  EXPECT_EQ(gift->currentText(), "Line 2");
  credit->setCurrentIndex(0);
  Pages().cmbCCModemClick(0);
  EXPECT_EQ(gift->currentText(), "Line 2");
  gift->setCurrentIndex(0);
  Pages().cmbGiftModemClick(0);
  EXPECT_EQ(credit->currentText(), "USR Modem");
}

TEST_F(ConnectionPagesTest, ConfigureAsksToSaveFirstOrRunsTheSetUpProgramToItsEnd) {
  // The fake set-up program records its start and, a moment later, its end.
  const std::string ran = root_.File("ran.txt");
  ASSERT_TRUE(ForceDirectories(root_.File("programs"), 0755));
  // The folder is set for the whole process, not for this fixture, which is why the test sets it
  // again at its end.
  SetProgramFolderForTesting(root_.File("programs"));
  // The pause between the two lines matters: a caller that starts the program without waiting
  // would find "started" alone in the file.
  root_.Write("programs/KDRConfigModem",
              "#!/bin/sh\necho started >> '" + ran + "'\nsleep 0.2\necho ended >> '" + ran + "'\n");
  // The script needs the execute bit to be started; 0755 also keeps group and others from writing
  // to it.
  ASSERT_EQ(::chmod(root_.File("programs/KDRConfigModem").c_str(), 0755), 0);
  Write("[MODEM SETTINGS]\r\nLINE=USR Modem\r\n", "");
  Reopen();

  // The credit line is stored and selected, so this unsaved edit alone is what brings the request
  // to save.
  Get<QLineEdit>("txtCCAuthPrimary")->setText("5551000");
  Get<QPushButton>("Button4")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kModemNotSaved});
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);
  form_->mnuSaveClick();
  // The gift list shows no modem.
  prompt_->ClearShown();
  // Everything is saved by now, but the gift list has no selection. The same message comes, and
  // the set-up program is not started.
  Get<QPushButton>("cmbGiftModemConfig")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kModemNotSaved});
  EXPECT_FALSE(FileExists(ran));

  prompt_->ClearShown();
  // Saved, and with a line selected: now the hardware notice is shown and the program runs.
  Get<QPushButton>("Button4")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kModemHardware});
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Information);
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen Server Setup");
  // Read straight after the click, the file already holds both lines, so click() returned after
  // the program had ended.
  EXPECT_EQ(root_.Read("ran.txt"), "started\nended\n");

  // A set-up program that is not there is not reported.
  Get<QComboBox>("cmbGiftModem")->setCurrentIndex(0);
  form_->mnuSaveClick();
  prompt_->ClearShown();
  Get<QPushButton>("cmbGiftModemConfig")->click();
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{kModemHardware});
  SetProgramFolderForTesting("");
}

TEST_F(ConnectionPagesTest, TheGiftBatchNumbersAreEditedOnlyAfterTheWarning) {
  struct Case {
    const char* refNo;
    TPromptAnswer answer;
    const char* question;
  };
  // A reference number of 0 brings the short question, 12 the longer one. The No case shows that
  // asking alone does not unlock the boxes.
  const Case cases[] = {
      {"0", TPromptAnswer::Yes, kGiftBatchShortQuestion},
      {"12", TPromptAnswer::No, kGiftBatchQuestion},
      {"12", TPromptAnswer::Yes, kGiftBatchQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refNo);
    // The file is replaced whole, so the transaction folder has to be written again with the new
    // number.
    root_.Write(QS, std::string("[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n[GIFTCARD]\r\nGIFTBATCHREFNO=") +
                        c.refNo + "\r\n");
    Reopen();
    prompt_->ClearShown();
    // The answer is queued before the click because the box opens and is answered inside click().
    prompt_->QueueAnswer(c.answer);
    Get<QPushButton>("Button2")->click();
    EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{c.question});
    EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);
    EXPECT_EQ(prompt_->Shown()[0].buttons, TPromptButtons::YesNo);
    const bool editable = c.answer == TPromptAnswer::Yes;
    EXPECT_EQ(Get<QLineEdit>("txtGiftBatchNo")->isReadOnly(), !editable);
    EXPECT_EQ(Get<QLineEdit>("txtGiftBatchRefNo")->isReadOnly(), !editable);
  }
  // The dialog of the last case is still open, and its Yes has made the boxes editable.
  Get<QLineEdit>("txtGiftBatchNo")->setText("9");
  Get<QLineEdit>("txtGiftBatchRefNo")->setText("0");
  form_->mnuSaveClick();
  // The batch numbers are stored in the server's own file, not in the gift file with the page's
  // other values.
  EXPECT_EQ(Value(QS, "GIFTCARD", "GIFTBATCHNO"), "9");
  EXPECT_EQ(Value(QS, "GIFTCARD", "GIFTBATCHREFNO"), "0");
}

TEST_F(ConnectionPagesTest, TheGiftSetupFileFillsTheSixBoxesForTheGiftProcessorOnly) {
  // The order is that of the file lines below: ID1 to ID3 fill the first three boxes, OPTION1 to
  // OPTION3 the last three. Keep the two lists in step.
  const std::vector<const char*> boxes = {"txtGiftClientID",   "txtGiftStoreNumber", "txtGiftIPClientID",
                                          "txtGiftIPUserName", "txtGiftIPPassword",  "txtGiftIPSessionID"};
  const auto texts = [&] {
    std::vector<std::string> values;
    for (const char* box : boxes) values.push_back(Get<QLineEdit>(box)->text().toStdString());
    return values;
  };
  // DATETIME and WORKSTATION belong to no box; they show that further lines do not disturb the
  // load.
  const std::vector<std::string> lines = {"ID1=CLIENT01", "ID2=STORE9", "ID3=WEB7", "OPTION1=clerk",
                                          "OPTION2=pa55word", "OPTION3=SESSION42", "DATETIME=x", "WORKSTATION=y"};
  std::vector<std::string> other = lines;
  // The two files differ in the PROCESSOR line alone, so a refusal can rest on nothing else.
  other.insert(other.begin(), "PROCESSOR=CONCORD");
  std::vector<std::string> fennick = lines;
  fennick.insert(fennick.begin(), "PROCESSOR=FENNICK");
  Reopen();
  const std::vector<std::string> before = texts();

  chosen_ = SetupFile("other.cfg", other);
  Get<QPushButton>("btnFZCfgFileLoad")->click();
  // The refusal ends with the processor named in the file, so the user sees whose file was picked.
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{std::string(kFennickSetupFileRefused) + "CONCORD"});
  // This file was never written, so the load fails at reading it.
  chosen_ = root_.File("unreadable.cfg");
  Get<QPushButton>("btnFZCfgFileLoad")->click();
  // The record was not cleared after the refusal: entry 0 is that box and entry 1 the read error.
  ASSERT_EQ(prompt_->Shown().size(), 2u);
  EXPECT_EQ(prompt_->Shown()[1].icon, TPromptIcon::Error);
  EXPECT_NE(prompt_->Texts()[1].find("unreadable.cfg"), std::string::npos);
  // After both failures the boxes hold what they held before and Save stays off: a failed load
  // changes nothing, not even in part.
  EXPECT_EQ(texts(), before);
  EXPECT_FALSE(form_->SaveButton()->isEnabled());

  chosen_ = SetupFile("fennick.cfg", fennick);
  Get<QPushButton>("btnFZCfgFileLoad")->click();
  EXPECT_EQ(texts(), (std::vector<std::string>{"CLIENT01", "STORE9", "WEB7", "clerk", "pa55word", "SESSION42"}));
  EXPECT_TRUE(form_->SaveButton()->isEnabled());

  // The password and session id are masked, and stay encrypted in the file.
  EXPECT_EQ(Get<QLineEdit>("txtGiftIPPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Get<QLineEdit>("txtGiftIPSessionID")->echoMode(), QLineEdit::Password);
  form_->mnuSaveClick();
  EXPECT_EQ(Value(FZ, "MERCHANT DETAILS", "CLIENTID"), "CLIENT01");
  const std::string file = root_.Read(FZ);
  // The whole file is searched, not one key, so a secret written in clear under another key would
  // be found as well.
  EXPECT_EQ(file.find("pa55word"), std::string::npos);
  EXPECT_EQ(file.find("SESSION42"), std::string::npos);
  // A new dialog has to decrypt the stored values, which proves that the save and the load fit
  // together.
  Reopen();
  EXPECT_EQ(Get<QLineEdit>("txtGiftIPPassword")->text(), "pa55word");
  EXPECT_EQ(Get<QLineEdit>("txtGiftIPSessionID")->text(), "SESSION42");
}

TEST_F(ConnectionPagesTest, TheMerchantGridShowsTheListAndEditsIt) {
  Write("[MERCHANT DETAILS]\r\nMERCHANTCOUNT=2\r\nMERCHANTID1=100\r\nBANKID1=025600\r\nTRANSACTIONFOLDER1=<Default>\r\n"
        "MARKETTYPE1=R\r\nMERCHANTID2=200\r\nBANKID2=095000\r\nTRANSACTIONFOLDER2=<IP Only>\r\nMARKETTYPE2=E\r\n",
        "");
  Reopen();
  EXPECT_EQ(Column("gridTWLMerchantInfo", 0), (std::vector<std::string>{"*1", "2"}));
  // The grid shows names for the stored market codes: R as "Retail", E as "ECommerce".
  EXPECT_EQ(Column("gridTWLMerchantInfo", 3), (std::vector<std::string>{"Retail", "ECommerce"}));
  std::vector<TAccountEntry> offered;
  // The editors replace the modal dialogs. The first serves the merchant grid, the second the
  // store grid. Each may change the entry it is given, and true means OK: here the entry comes in
  // as 200 and leaves as 201.
  Accounts().SetEditors(
      [&](TAccountEntry& entry) {
        offered.push_back(entry);
        entry.id = "201";
        return true;
      },
      [](TAccountEntry&) { return false; });
  // A double click modifies the line clicked.
  auto* grid = Get<QTableWidget>("gridTWLMerchantInfo");
  // Emitting the signal from code does not move the selection as a real click would, so the cell
  // is made current first.
  grid->setCurrentCell(1, 2);
  emit grid->cellDoubleClicked(1, 2);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].id, "200");
  // The editor receives the stored code and not the "ECommerce" shown in the grid.
  EXPECT_EQ(offered[0].marketType, "E");
  EXPECT_EQ(Column("gridTWLMerchantInfo", 1), (std::vector<std::string>{"100", "201"}));
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_TRUE(form_->SaveButton()->isEnabled());
  // The server's folder box counts as it stands, saved or not.
  Get<QLineEdit>("txtDir")->setText(root_.File("Quorlen/Tran").c_str());
  Accounts().SetEditors(
      [&](TAccountEntry& entry) {
        // The folder differs from the one in the server's box by letter case alone. The editor
        // accepts the entry, yet the add ends in one box and the grid keeps its two lines.
        entry = {"300", "213500", root_.File("QUORLEN/TRAN"), "R"};
        return true;
      },
      [](TAccountEntry&) { return false; });
  Get<QPushButton>("btnTWLMerchantAdd")->click();
  EXPECT_EQ(prompt_->Texts().size(), 1u);
  EXPECT_EQ(Column("gridTWLMerchantInfo", 1).size(), 2u);
  form_->mnuSaveClick();
  EXPECT_EQ(Value(TK, "MERCHANT DETAILS", "MERCHANTID2"), "201");
}

// A long transaction folder shows whole on the Merchant page, not only when
// the grid is scrolled to it: the dialog widens as far as the screen allows.
TEST_F(ConnectionPagesTest, ALongMerchantFolderShowsWholeAndTheDialogStaysOnTheScreen) {
  // Wider than the grid of the dialog as it opens, narrower than the screen.
  const std::string folder = root_.File("Quorlen/Transactions/Store1");
  // Three hundred more characters make the column wider than the screen can hold.
  const std::string wider = folder + std::string(300, 'x');
  struct Case {
    std::string folder;
    bool whole;  // false: wider than the screen, which bounds the dialog
  };
  for (const Case& c : {Case{folder, true}, Case{wider, false}}) {
    Write("[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=100\r\nBANKID1=025600\r\nTRANSACTIONFOLDER1=" +
              c.folder + "\r\nMARKETTYPE1=R\r\n",
          "");
    TfrmMonitorSetup& form = Reopen();
    auto* grid = Get<QTableWidget>("gridTWLMerchantInfo");
    form.show();
    // The signal is emitted by hand, as a selection made from code would not count as a click.
    emit form.Categories()->itemClicked(form.Categories()->item(1));  // Credit Cards
    // Climbs from the grid to the window and brings each tab on the way to the front, because the
    // grid must be visible to be measured. QTabWidget keeps its pages in an inner stack, so the
    // tab widget is the grandparent of a page, not its parent. Where there is no grandparent the
    // cast gives null and the step is skipped.
    for (QWidget* page = grid; page->parentWidget() != nullptr; page = page->parentWidget()) {
      if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget())) tabs->setCurrentWidget(page);
    }
    QApplication::processEvents();
    ASSERT_TRUE(grid->isVisible());
    int columns = 0;
    // One pixel is added for each column on top of its width.
    for (int col = 0; col < grid->columnCount(); ++col) columns += grid->columnWidth(col) + 1;
    // Compared with the flag, the check works both ways: the short folder must fit, and the long
    // one must really overflow, or the second case would prove nothing about the screen limit.
    EXPECT_EQ(columns <= grid->viewport()->width(), c.whole) << columns << " " << grid->viewport()->width();
    EXPECT_GT(form.width(), 708);
    // frameGeometry includes the window's frame, so the borders have to fit on the screen too.
    EXPECT_LE(form.frameGeometry().width(), form.screen()->availableGeometry().width());
    form.close();
  }
}

TEST_F(ConnectionPagesTest, TheStoreGridMasksKeysAndEditsTheList) {
  Write("", "", "CONCORD");
  {
    TConcordINI stores;
    ASSERT_TRUE(stores.AddStore("S1", "k3y-in-clear", "<Default>"));
    ASSERT_TRUE(stores.AddStore("S2", "another-key", "<IP Only>"));
    // Saved before Reopen, since the dialog loads its stores from the file.
    stores.Save();
  }
  Reopen();
  auto* grid = Get<QTableWidget>("gridConcordMerchantInfo");
  ASSERT_EQ(grid->rowCount(), 2);
  // All cells are searched, not just the key's own column, so a key that slipped into another
  // column would be found.
  for (int r = 0; r < grid->rowCount(); ++r) {
    for (int c = 0; c < grid->columnCount(); ++c) {
      const std::string cell = grid->item(r, c)->text().toStdString();
      EXPECT_EQ(cell.find("key"), std::string::npos) << cell;
    }
  }
  // Modify hands the dialog the whole key of the selected store; Cancel changes nothing.
  std::vector<TAccountEntry> offered;
  // This test opens no merchant editor, so the first one stays empty. The store editor records
  // what it was offered and returns false, which stands for Cancel.
  Accounts().SetEditors({}, [&](TAccountEntry& entry) {
    offered.push_back(entry);
    return false;
  });
  // Row 1 is S2. It stays selected through both cancelled dialogs, so the delete further down
  // removes S2.
  grid->setCurrentCell(1, 0);
  for (const char* button : {"btnConcordAddMerchant", "btnConcordModifyMerchant"}) {
    Get<QPushButton>(button)->click();
  }
  ASSERT_EQ(offered.size(), 2u);
  // Add came first and offered a blank entry; Modify followed with the stored one, its key
  // unmasked.
  EXPECT_EQ(offered[0].id, "");
  EXPECT_EQ(offered[1].key, "another-key");
  EXPECT_TRUE(prompt_->Shown().empty());
  EXPECT_FALSE(form_->SaveButton()->isEnabled());
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Get<QPushButton>("btnConcordDeleteMerchant")->click();
  EXPECT_EQ(Column("gridConcordMerchantInfo", 1), std::vector<std::string>{"S1"});
  form_->mnuSaveClick();
  // A new object reads the file again, so the count is the saved one and not the grid's.
  EXPECT_EQ(TConcordINI().StoreCount, 1);

  // On the empty line Modify, Delete and Test do nothing.
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Get<QPushButton>("btnConcordDeleteMerchant")->click();
  // With the last store gone the grid keeps one blank line, so a row can still be selected
  // although there is no store behind it.
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text(), "");
  prompt_->ClearShown();
  for (const char* button : {"btnConcordModifyMerchant", "btnConcordDeleteMerchant", "btnConcordTestMerchant"}) {
    Get<QPushButton>(button)->click();
  }
  EXPECT_TRUE(prompt_->Shown().empty());
}

}  // namespace
}  // namespace quorlen
