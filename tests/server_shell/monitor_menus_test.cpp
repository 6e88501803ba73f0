// The monitor's menus with the real server in this process, headless: the
// commands are run through the form's actions, every box is answered from a
// script and every dialog by the test. Offline transactions travel back
// through the real KdrCom over the simulated modem to the first processor's
// host, and no file below the root keeps a card number in clear.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/forms/Fabout.h"
#include "common/forms/Fsecurity.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "common/users/security.h"
#include "linkservers/link/link_windows.h"
#include "platform/program_trust.h"
#include "platform/ascii_text.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/jobs/waiting_spell.h"
#include "server/processing/offline_requests.h"
#include "server/processors/server_processor_links.h"
#include "server/loop/connection_processing.h"
#include "server/installation/default_installation.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/forms/Foffline.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/real_server.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/temp_root.h"
#include "tests/support/user_records.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr char kFS = 0x1C;
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
const std::string kSale = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123";
// Refused before any processor is asked: it has no amount.
const std::string kNoAmount = "C1,CLERK1,78,4111111111111111,3012,,55555,ADDR,123";

// The host's approval of a sale as it travels in its answer frame, echoing
// the sale's amount, 10.00.
std::string Approval(const std::string& approvalCode) {
  const std::string fs(1, kFS);
  return "L1" + fs + "AP" + fs + "0010" + fs + "0003" + fs + "1050" + fs + "061208134510000" + fs + "Y" + fs +
         approvalCode + fs + "1000" + fs + fs + "aAb1234567890" + fs + fs + "M";
}

std::string Json(const std::string& text) {
  std::string json;
  for (const char c : text) json += c == kFS ? std::string("\\u001c") : std::string(1, c);
  return json;
}

// Answers the modal dialogs that open, in order, each with the next handler.
class ModalScript {
 public:
  ModalScript() {
    testing::QtTestApp();  // the timer needs the application's event loop
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_ || answers_.empty()) return;
      last_ = modal;
      auto answer = std::move(answers_.front());
      answers_.pop_front();
      answer(modal);
    });
    timer_.start(5);
  }
  void Then(std::function<void(QWidget*)> answer) { answers_.push_back(std::move(answer)); }
  bool Done() const { return answers_.empty(); }

 private:
  QTimer timer_;
  QPointer<QWidget> last_;
  std::deque<std::function<void(QWidget*)>> answers_;
};

template <class Form>
Form* As(QWidget* widget) {
  auto* form = qobject_cast<Form*>(widget);
  EXPECT_NE(form, nullptr) << (widget == nullptr ? "none" : widget->metaObject()->className());
  return form;
}

void Click(QWidget* form, const char* button) { form->findChild<QPushButton*>(button)->click(); }

class MonitorMenusTest : public testing::TempRootTest {
 protected:
  MonitorMenusTest() {
    testing::QtTestApp();
    ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
    installation_.ipPort = 0;
    PrepareDefaultInstallation(installation_);
  }
  ~MonitorMenusTest() override {
    delete splash_;  // frees the monitor and so the server
    ResetProgramArguments();
    ::unsetenv(kEventLogFileVariable);
    ::unsetenv(kLinkWindowsVariable);
  }
  void TearDown() override {
    delete splash_;
    splash_ = nullptr;
    if (linksSet_) SetProcessorLinkFactory(previousLinks_);
    testing::ExpectNoCardNumbers(root_.Path(), pointOfSaleRequests_);
    TempRootTest::TearDown();
  }

  // The first processor behind the simulated modem, its host approving every call.
  void InstallFirstProcessor() {
    ::setenv(kLinkWindowsVariable, testing::kEndToEndLinkWindows, 1);
    modem_ = std::make_unique<testing::SimulatedModem>(
        root_.File("peer"), R"({"guard": 0.05, "numbers": {"5550100": [{"outcome": "connect", "host": )"
                            R"("tarnwell_host", "options": {"default": ")" +
                                Json(Approval("12345")) + "\"}}]}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    TDefaultFirstProcessor link;
    link.device = modem_->Device();
    link.phoneNumber = "5550100";
    link.lineName = "USR Modem";
    PrepareDefaultFirstProcessor(link);
    TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    merchant.WriteString("MODEM SETTINGS", "HOLDLINETIME", "0");
    merchant.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
    ASSERT_TRUE(merchant.UpdateFile());
    const pid_t registration = testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("kdrcom.out"));
    ASSERT_EQ(testing::WaitExit(registration), 0);
    pointOfSaleRequests_.push_back("modem-record");
  }

  // The server in this process, started; `training` adds "/T".
  void Start(bool training) {
    std::vector<std::string> arguments{"QorlnSrv"};
    if (training) arguments.push_back("/T");
    SetProgramArguments(arguments);
    // The processor links the program installs.
    previousLinks_ = SetProcessorLinkFactory(ServerProcessorLinks());
    linksSet_ = true;
    splash_ = new TfrmMonitorSplash();
    monitor_ = new TfrmMonitor(splash_, CreateConnectionProcessing);
    splash_->SetMonitor(monitor_);
    ASSERT_EQ(monitor_->FormCreate(arguments), TMonitorCore::TStartup::Running);
  }

  TMonitorCore& Core() { return monitor_->Core(); }
  void Trigger(const char* action) {
    QAction* found = monitor_->findChild<QAction*>(action);
    ASSERT_NE(found, nullptr) << action;
    found->trigger();
  }
  // Runs ticks until the test holds (at most 20 s).
  bool TickUntil(const std::function<bool()>& test) {
    QElapsedTimer clock;
    clock.start();
    while (!test() && clock.elapsed() < 20000) {
      Core().TimerTick();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return test();
  }
  int CountLines(const std::string& text) {
    int n = 0;
    for (const TLogRow& row : Core().Log().Ring().Rows()) n += row.text.find(text) != std::string::npos;
    return n;
  }
  void WriteRequest(const std::string& relative, const std::string& bytes) {
    root_.Write(relative, bytes);
    pointOfSaleRequests_.push_back(relative.substr(relative.find_last_of('/') + 1));
  }
  std::string Decrypted(const std::string& relative) {
    std::string clear;
    const TQVEncrypt cipher;
    for (const std::string& line : SplitTextLines(root_.Read(relative))) {
      std::string plain;
      clear += (cipher.TryDecryptString(line, plain) ? plain : "<not decrypted>") + "\n";
    }
    return clear;
  }
  // The consent dialog, with its box set as given.
  void AnswerOfflineDialog(bool tick, bool ok = true) {
    modals_.Then([tick, ok](QWidget* widget) {
      TfrmOffline* form = As<TfrmOffline>(widget);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->windowTitle(), "Quorlen Server - Offline Processing");
      form->findChild<QCheckBox*>("chkOffline")->setChecked(tick);
      EXPECT_EQ(form->findChild<QPushButton*>("btnOK")->text(), tick ? "&I AGREE" : "&OK");
      if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
        EXPECT_TRUE(form->grab().save(QString(folder) + "/offline.png"));
      }
      if (ok) {
        Click(form, "btnOK");
      } else {
        QTest::keyClick(form, Qt::Key_Escape);
      }
    });
  }
  void ChooseFile(const std::string& path) {
    modals_.Then([path](QWidget* widget) {
      auto* dialog = As<QFileDialog>(widget);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Open Offline Transaction Files");
      EXPECT_EQ(dialog->nameFilters(),
                QStringList({"Offline Request Files (*.req)", "Offline Request Error Files (*.err)"}));
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();
    });
  }

  TDefaultInstallation installation_;
  testing::RunningKeyService keyService_;
  testing::PromptScript prompt_;
  ModalScript modals_;
  std::unique_ptr<testing::SimulatedModem> modem_;
  TfrmMonitorSplash* splash_ = nullptr;
  TfrmMonitor* monitor_ = nullptr;
  std::vector<std::string> pointOfSaleRequests_;
  TProcessorLinkFactory previousLinks_;
  bool linksSet_ = false;
};

TEST_F(MonitorMenusTest, OfflineTransactionsAreStoredEncryptedAndTravelBackThroughTheHost) {
  InstallFirstProcessor();
  Start(false);
  AnswerOfflineDialog(true);
  Trigger("mnuOfflineMode");
  EXPECT_TRUE(Core().Offline());
  EXPECT_EQ(CountLines("Enabling Offline Processing"), 1);
  EXPECT_TRUE(TVSKKDRini().OfflineProcessing);
  ASSERT_EQ(prompt_->Texts().size(), 1u);
  EXPECT_EQ(prompt_->Texts()[0],
            "Offline Processing has been enabled.  Transactions will be automatically approved by Quorlen and must be "
            "processed at a later time to complete the transaction.");
  monitor_->findChild<QMenu*>("mnuFile")->aboutToShow();
  EXPECT_EQ(monitor_->findChild<QAction*>("mnuOfflineMode")->text(), "&Disable Offline Processing...");

  WriteRequest(kMerchant + "SALE1.req", kSale + "\r\n");
  ASSERT_TRUE(TickUntil([&] { return FileExists(root_.File(kMerchant + "SALE1.ans")); }));
  EXPECT_NE(root_.Read(kMerchant + "SALE1.ans").find("OFFLIN"), std::string::npos);
  EXPECT_EQ(Decrypted("Quorlen/Offline/Offline.req"), kSale + "\n");
  // A line that the processing will refuse joins it.
  AppendOfflineRequestLine(kNoAmount);

  // Off, and Yes to sending the pending file.
  prompt_->ClearShown();
  AnswerOfflineDialog(false);
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Trigger("mnuOfflineMode");
  EXPECT_FALSE(Core().Offline());
  EXPECT_FALSE(TVSKKDRini().OfflineProcessing);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Process all pending Offline transactions?"});
  EXPECT_EQ(CountLines("Disabling Offline Processing"), 1);
  EXPECT_EQ(CountLines("Processing Offline Transaction File "), 1);
  EXPECT_FALSE(FileExists(OfflineRequestFilePath()));
  EXPECT_EQ(Decrypted("Quorlen/LocalTran/offline.req"), kSale + "\n" + kNoAmount + "\n");
  // Carried out: nothing is left for the next start to carry out again.
  EXPECT_FALSE(ReplayConfirmed());

  // Answered, its answer is read back by the server, told and removed: the
  // next replay of the name is no rest of this one.
  ASSERT_TRUE(TickUntil([&] { return CountLines("of the offline replay") == 1; }));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/LocalTran/offline.ans")));
  EXPECT_EQ(CountLines("is taken back: 2 lines, 1 approved, 1 not approved (0 of them not sent), kept in "), 1);
  EXPECT_EQ(CountLines("line 1: approved \"Y12345"), 1);
  EXPECT_EQ(CountLines("line 2: declined, kept to be sent again \"N"), 1);
  EXPECT_EQ(modem_->Details("message").size(), 1u);
  // The refused line waits, encrypted, in the error file.
  EXPECT_EQ(Decrypted("Quorlen/LocalTran/offline.err"), kNoAmount + "\n");
}

TEST_F(MonitorMenusTest, SwitchingOfflineOffKeepsOrReportsThePendingFile) {
  Start(true);
  // Cancel changes nothing.
  AnswerOfflineDialog(true, false);
  Trigger("mnuOfflineMode");
  EXPECT_FALSE(Core().Offline());
  EXPECT_TRUE(prompt_->Texts().empty());

  AnswerOfflineDialog(true);
  Trigger("mnuOfflineMode");
  ASSERT_TRUE(Core().Offline());
  AppendOfflineRequestLine(kSale);
  // No to the question: the file stays in "Offline".
  prompt_->ClearShown();
  AnswerOfflineDialog(false);
  Trigger("mnuOfflineMode");
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Process all pending Offline transactions?"});
  EXPECT_TRUE(FileExists(OfflineRequestFilePath()));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/LocalTran/offline.req")));
  EXPECT_FALSE(ReplayConfirmed());

  // Without a pending file the operator is told that it is off.
  ::unlink(OfflineRequestFilePath().c_str());
  AnswerOfflineDialog(true);
  Trigger("mnuOfflineMode");
  prompt_->ClearShown();
  AnswerOfflineDialog(false);
  Trigger("mnuOfflineMode");
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Offline Processing has been Disabled."});
  EXPECT_TRUE(modals_.Done());
}

TEST_F(MonitorMenusTest, AnOfflineFileChosenInTheDialogIsRenamedCheckedAndMoved) {
  Start(true);
  // No tick takes the moved files away while the test looks at them.
  Core().StopCommand();
  const std::string offline = root_.File("Quorlen/Offline/");
  root_.Write("Quorlen/Offline/offline.err", TQVEncrypt().EncryptString(kSale) + "\r\n");

  // No offline file: Yes to choosing another, the ".err" file is chosen.
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  ChooseFile(offline + "offline.err");
  Trigger("mnuProcessOfflineFile");
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"No Offline transactions found.  Process a different file?"});
  EXPECT_FALSE(FileExists(offline + "offline.err"));
  EXPECT_EQ(Decrypted("Quorlen/LocalTran/offline.req"), kSale + "\n");

  // The same name waits in "LocalTran": the warning, and the file stays.
  prompt_->ClearShown();
  root_.Write("Quorlen/Offline/other.req", TQVEncrypt().EncryptString(kSale) + "\r\n");
  AppendOfflineRequestLine(kSale);
  prompt_->QueueAnswer(TPromptAnswer::Yes);  // the default offline file
  Trigger("mnuProcessOfflineFile");
  ASSERT_EQ(prompt_->Texts().size(), 2u);
  EXPECT_NE(prompt_->Texts()[1].find("a file of that name is waiting to be processed"), std::string::npos);
  EXPECT_TRUE(FileExists(OfflineRequestFilePath()));

  // The ".req" name of an ".err" file is taken: the warning, nothing moved.
  prompt_->ClearShown();
  root_.Write("Quorlen/Offline/other.err", TQVEncrypt().EncryptString(kSale) + "\r\n");
  prompt_->QueueAnswer(TPromptAnswer::No);
  ChooseFile(offline + "other.err");
  Trigger("mnuProcessOfflineFile");
  ASSERT_EQ(prompt_->Texts().size(), 2u);
  EXPECT_NE(prompt_->Texts()[1].find("must be renamed to other.req and a file with that name already exists"),
            std::string::npos);
  EXPECT_TRUE(FileExists(offline + "other.err"));
  EXPECT_TRUE(FileExists(offline + "other.req"));

  // A line under another key: the warning names it, nothing moved.
  prompt_->ClearShown();
  TQVEncrypt foreign;
  root_.Write("Quorlen/Offline/foreign.req",
              TQVEncrypt().EncryptString(kSale) + "\r\n" + foreign.EncryptStringWithKey(kSale, "a foreign key") + "\r\n");
  prompt_->QueueAnswer(TPromptAnswer::No);
  ChooseFile(offline + "foreign.req");
  Trigger("mnuProcessOfflineFile");
  ASSERT_EQ(prompt_->Texts().size(), 2u);
  EXPECT_NE(prompt_->Texts()[1].find("line 2 of"), std::string::npos) << prompt_->Texts()[1];
  EXPECT_TRUE(FileExists(offline + "foreign.req"));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/LocalTran/foreign.req")));

  // Cancel to the first question ends the command.
  prompt_->ClearShown();
  prompt_->QueueAnswer(TPromptAnswer::Cancel);
  Trigger("mnuProcessOfflineFile");
  EXPECT_EQ(prompt_->Texts().size(), 1u);
  EXPECT_TRUE(modals_.Done());
}

TEST_F(MonitorMenusTest, WithSecurityOnTheCommandsAskForALogInAndTheirRight) {
  {
    TVSKKDRini merchants;
    TUserList users = LoadUsers(merchants);
    users[0] = testing::NamedUser("BOSS", "pw");
    users[1] = testing::NamedUser("CLERK", "pw");  // no rights at all
    StoreUsers(merchants, users);
    merchants.Save();
  }
  Start(true);
  const char* commands[] = {"mnuOfflineMode", "mnuProcessOfflineFile", "mnuSetup",
                            "Checkforupdate1", "mnuProcessor",   "mnuPurgeCreditCardNumbers",
                            "mnuEncryptionKeyManagement"};
  for (const char* command : commands) {
    // Cancel in the log-in ends the command without a word.
    modals_.Then([](QWidget* widget) {
      ASSERT_NE(As<TfrmSecurity>(widget), nullptr);
      Click(widget, "btnCancel");
    });
    Trigger(command);
    EXPECT_TRUE(prompt_->Texts().empty()) << command;
    // A user without the right is refused.
    modals_.Then([](QWidget* widget) {
      ASSERT_NE(As<TfrmSecurity>(widget), nullptr);
      widget->findChild<QLineEdit*>("txtUserID")->setText("clerk");
      widget->findChild<QLineEdit*>("txtPassword")->setText("PW");
      Click(widget, "btnOK");
    });
    Trigger(command);
    ASSERT_EQ(prompt_->Shown().size(), 1u) << command;
    EXPECT_EQ(prompt_->Shown()[0].text, "Access Denied.");
    EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen");
    prompt_->ClearShown();
  }
  EXPECT_TRUE(modals_.Done());
  EXPECT_FALSE(Core().Offline());
  EXPECT_EQ(CountLines("Quorlen Server Stopped"), 0);
}

TEST_F(MonitorMenusTest, TheAboutBoxNamesTheProcessorsAndAnyKeyClosesIt) {
  Start(true);
  EXPECT_EQ(Core().AboutText(),
            "Quorlen Server Version 6.1.2\nCredit Card Processor - TWL\nGift Card Processor - Fennick");
  for (const char* action : {"mnuAbout", "About1"}) {
    modals_.Then([](QWidget* widget) {
      TfrmAbout* form = As<TfrmAbout>(widget);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->lblText()->text().toStdString(),
                "Quorlen Server Version 6.1.2\nCredit Card Processor - TWL\nGift Card Processor - Fennick");
      EXPECT_TRUE(form->lblBeta()->isHidden());
      QTest::keyClick(form, Qt::Key_Space);
    });
    Trigger(action);
  }
  EXPECT_TRUE(modals_.Done());
  // The processor dialog's choice shows at once.
  TVSKKDRini merchants;
  merchants.CreditCardProcessor = 1;
  merchants.GiftCardProcessor = 1;
  merchants.Save();
  EXPECT_EQ(Core().AboutText(),
            "Quorlen Server Version 6.1.2\nCredit Card Processor - Concord\nGift Card Processor - Concord");
}

TEST_F(MonitorMenusTest, TheProcessorCommandRestartsBeforeTheNextRequest) {
  // A stand-in restart program in the program folder notes its switches.
  ASSERT_TRUE(ForceDirectories(root_.File("programs"), 0755));
  SetProgramFolderForTesting(root_.File("programs"));
  const std::string restart = root_.File("programs/RivuvirUR");
  // Written aside and moved into place, so that the notes appear whole.
  root_.Write("programs/RivuvirUR", "#!/bin/sh\necho \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
  ASSERT_EQ(::chmod(restart.c_str(), 0755), 0);
  Start(true);
  // The choice is saved and the server restarted before another request is
  // taken: none is answered under a processor it was not started for (the
  // command given during a call: work_thread_test).
  modals_.Then([](QWidget* widget) {
    ASSERT_NE(widget->findChild<QRadioButton*>("rbCCConcord"), nullptr);
    widget->findChild<QRadioButton*>("rbCCConcord")->setChecked(true);
    Click(widget, "Button1");
  });
  Trigger("mnuProcessor");
  WriteRequest(kMerchant + "SALE1.req", kSale + "\r\n");
  WriteRequest(kMerchant + "SALE2.req", kSale + "\r\n");
  Core().TimerTick();
  EXPECT_EQ(prompt_->Texts(),
            std::vector<std::string>{"The Quorlen Server and the Quorlen Client must be restarted after changing the "
                                     "current credit or gift card processor.  \n\nThe Server will now restart "
                                     "automatically."});
  EXPECT_EQ(TVSKKDRini().CreditCardProcessor, 1);
  // Both wait in their folder as written, for the restarted server.
  for (const char* sale : {"SALE1", "SALE2"}) {
    EXPECT_EQ(root_.Read(kMerchant + sale + ".req"), kSale + "\r\n");
    for (const char* other : {".ans", ".hld", ".qvh"}) EXPECT_FALSE(FileExists(root_.File(kMerchant + sale + other)));
  }
  EXPECT_TRUE(monitor_->CloseRequested());
  EXPECT_GE(CountLines("Server shutdown"), 1);
  // Traced as its own way of stopping, not as a key change's restart.
  EXPECT_EQ(CountLines("Stop asked (the restart after a processor change): the request in hand is answered, nothing "
                       "more is taken; the requests waiting stay in their folders for the next start"),
            1);
  EXPECT_TRUE(testing::Eventually([&] { return FileExists(restart + ".args"); }));
  EXPECT_EQ(root_.Read("programs/RivuvirUR.args"), "/T\n");
  SetProgramFolderForTesting("");
  // The end asked for is the program's message loop's: one runs and ends, so
  // that the later tests' dialogs run theirs again.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(MonitorMenusTest, TheSetupCommandStopsShowsTheDialogReloadsAndStartsAgain) {
  Start(true);
  modals_.Then([this](QWidget* widget) {
    EXPECT_EQ(widget->windowTitle(), "Quorlen Server - Setup");
    // The server is stopped while the dialog is open.
    EXPECT_EQ(CountLines("Quorlen Server Stopped"), 1);
    EXPECT_FALSE(Core().Listener().Active());
    qobject_cast<QDialog*>(widget)->reject();
  });
  Trigger("btnSetup");
  EXPECT_TRUE(modals_.Done());
  EXPECT_EQ(CountLines("Quorlen Server Started"), 2);
  EXPECT_TRUE(Core().Listener().Active());
  WriteRequest(kMerchant + "SALE1.req", kSale + "\r\n");
  ASSERT_TRUE(TickUntil([&] { return FileExists(root_.File(kMerchant + "SALE1.ans")); }));
}

// The owner who asked for a tool or the help the installation lacks is told
// so in a box, and the log names it.
TEST_F(MonitorMenusTest, ToolsThatAreNotInstalledAreTracedByName) {
  Start(true);
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  for (const char* action : {"APNotCapturedUtility1", "QuorlenServerHelp1", "Checkforupdate1"}) {
    Trigger(action);
  }
  // Said plainly, without a file name of another system; the log names where it looked.
  const auto lacks = [](const char* what) { return "This installation of Quorlen Server has no " + std::string(what); };
  EXPECT_EQ(prompt_->Texts(),
            (std::vector<std::string>{lacks("AP Not Captured utility") + ".", lacks("help file") + ".",
                                      "An Internet connection is required to check for updates.\n\nContinue?",
                                      lacks("update checker") + "."}));
  for (const std::string& text : prompt_->Texts()) {
    EXPECT_EQ(text.find(".exe"), std::string::npos) << text;
    EXPECT_EQ(text.find(".HLP"), std::string::npos) << text;
  }
  EXPECT_EQ(CountLines(lacks("AP Not Captured utility") + " (" + InstallDirFilePath("QVAPNotCaptured.exe") + ")"), 1);
  EXPECT_EQ(CountLines(lacks("help file") + " (" + InstallDirFilePath("QUORLEN Help.HLP") + ")"), 1);
  EXPECT_EQ(CountLines(lacks("update checker") + " (" + InstallDirFilePath("QVUpgrade.exe") + ")"), 1);
  // "Hide" hides the window.
  monitor_->show();
  // Looked at by eye: QUORLEN_SCREENSHOT_DIR=... keeps pictures of the window and its menus.
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    EXPECT_TRUE(monitor_->grab().save(QString(folder) + "/monitor_menus.png"));
    for (const char* name : {"mnuFile", "Utilities1", "Help1"}) {
      auto* menu = monitor_->findChild<QMenu*>(name);
      menu->popup(QPoint(0, 0));
      EXPECT_TRUE(menu->grab().save(QString(folder) + "/" + name + ".png"));
      menu->hide();
    }
  }
  Trigger("btnExit");
  EXPECT_TRUE(monitor_->isHidden());
}

}  // namespace
}  // namespace quorlen
