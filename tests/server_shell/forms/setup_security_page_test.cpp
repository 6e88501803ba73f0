// The Security page of the server setup dialog: the users and their rights,
// what an edit marks, and the audit entries and warnings of a save.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "common/users/security.h"
#include "common/users/user_rights.h"
#include "server/setup/user_security_rights.h"
#include "tests/server_shell/forms/setup_dialog_fixture.h"
#include "tests/support/audit_capture.h"

namespace quorlen {
namespace {

// Checks the Security page against the three places where its edits show: the dialog's own user
// list, the settings file and the audit log. StoreUsersBefore writes six known users, the first
// call that needs the dialog then builds it from the file, and later checks compare its live list
// with StoredUsers. Save clears the recorded boxes first, so Warnings covers the last save, while
// Entries goes on growing through the whole test. The users must be stored before the first Get or
// SelectUser, because these open the dialog. This function gives the exact warning expected for
// one user.
std::string Warning(const std::string& user) {
  return "SECURITY WARNING!! \n\nThe option to display the full CC # in the TWL Item Detail report has been "
         "enabled for user " +
         user +
         ".  \n\nNOTE - It is strongly recommended that this option not be enabled on an ongoing basis.  If it is "
         "necessary to enable this option it is recommended that it be disabled as soon as possible.";
}

class SecurityPageTest : public testing::SetupDialogTest {
 public:
  // The capture and the log are ready before a test opens the dialog, so an entry written early is
  // not lost.
  void SetUp() override {
    SetUpInstallation("");
    audit_ = std::make_unique<testing::AuditCapture>();
    log_ = std::make_unique<TSysEventLog>("Quorlen Server");
    SetSysEventLog(log_.get());
  }
  // The order matters. The form goes first, as it may still use the log; then the process-wide
  // pointer is cleared before the log it points to is freed. The capture outlives both.
  void TearDown() override {
    form_.reset();
    SetSysEventLog(nullptr);
    log_.reset();
    audit_.reset();
    SetupDialogTest::TearDown();
  }

  // Stores users as the installation had them before the dialog opened.
  void StoreUsersBefore(const std::function<void(TUserList&)>& edit) {
    // Loads what the installation holds, names the users name0 to name5 with pw0 to pw5, and then
    // lets the caller's edit run. As the edit comes last it can replace the names and passwords
    // too. The dialog must not be open yet, or it would go on showing the older users.
    TVSKKDRini settings(false);
    TUserList users = LoadUsers(settings);
    for (int i = 0; i < 6; ++i) {
      users[i].UserName = "name" + std::to_string(i);
      users[i].Password = "pw" + std::to_string(i);
    }
    edit(users);
    StoreUsers(settings, users);
    settings.Save();
  }
  // Reads the settings anew on each call, so the result is what was saved and not what the dialog
  // holds.
  static TUserList StoredUsers() { return LoadUsers(TVSKKDRini(false)); }

  // Opens the dialog if there is none, so the first call in a test decides which stored state is
  // loaded.
  template <class W = QWidget>
  W* Get(const char* name) {
    W* control = Form().Control<W>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  void SelectUser(int row) { Get<QListWidget>("lbUsers")->setCurrentRow(row); }
  // The match has to be exact: "Gift Card - Multi Issue" is also the start of "Gift Card - Multi
  // Issue w/Value". A caption that is missing or listed twice fails here with its name; a missing
  // one still returns null, which the callers do not check.
  QListWidgetItem* Right(const char* list, const char* caption) {
    const QList<QListWidgetItem*> items = Get<QListWidget>(list)->findItems(caption, Qt::MatchExactly);
    EXPECT_EQ(items.size(), 1) << caption;
    return items.isEmpty() ? nullptr : items.front();
  }
  bool Checked(const char* list, const char* caption) { return Right(list, caption)->checkState() == Qt::Checked; }
  std::vector<std::string> ListItems(const char* list) {
    std::vector<std::string> items;
    for (int i = 0; i < Get<QListWidget>(list)->count(); ++i) {
      items.push_back(Get<QListWidget>(list)->item(i)->text().toStdString());
    }
    return items;
  }
  void Save() {
    // Boxes of an earlier save are forgotten, so Warnings tells about this save alone.
    prompt_->ClearShown();
    Form().mnuSaveClick();
  }
  // The entries written so far as "id|text|flag-as-type".
  std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (const TEventLogEntry& entry : audit_->Entries()) {
      // The text is the third string of an entry; one with fewer strings shows "?" instead of
      // being read past its end. A result looks like "7|Security enabled for all QV users".
      texts.push_back(std::to_string(entry.eventId) + "|" + (entry.strings.size() > 2 ? entry.strings[2] : "?"));
    }
    return texts;
  }
  // Also checks the caption and icon of each box, so a test that calls this needs to compare the
  // texts only.
  std::vector<std::string> Warnings() {
    std::vector<std::string> texts;
    for (const TPromptRequest& box : prompt_->Shown()) {
      EXPECT_EQ(box.caption, "Quorlen Server Setup");
      EXPECT_EQ(box.icon, TPromptIcon::Warning);
      texts.push_back(box.text);
    }
    return texts;
  }

  std::unique_ptr<testing::AuditCapture> audit_;
  std::unique_ptr<TSysEventLog> log_;
};

TEST_F(SecurityPageTest, ThePageShowsTheUsersAndTheirRightsInOrder) {
  StoreUsersBefore([](TUserList& users) {
    // One of the two neighbouring gift rights is set and the other left clear, so a list that is
    // off by one line would tick the wrong box.
    users[3].EnableUser = true;
    users[3].TransGiftMultiIssue = true;
    users[3].ServerPurge = true;
  });
  EXPECT_EQ(ListItems("lbUsers"), (std::vector<std::string>{"Manager", "User 1", "User 2", "User 3", "User 4",
                                                            "User 5"}));
  EXPECT_EQ(ListItems("clbServerSecurity"),
            (std::vector<std::string>{"Enable/Disable Offline Processing", "Process Offline Files", "Processor", "Setup",
                                      "Purge Credit Card Numbers", "Encryption Key Management"}));
  const std::vector<std::string> standAlone = ListItems("clbStandAloneSecurity");
  ASSERT_EQ(standAlone.size(), 27u);
  EXPECT_EQ(standAlone.front(), "Reports");
  EXPECT_EQ(standAlone[14], "Gift Card - Multi Issue");
  EXPECT_EQ(standAlone[15], "Gift Card - Multi Issue w/Value");
  EXPECT_EQ(standAlone.back(), "Display full CC# in TWL Item Detail rpt");
  EXPECT_EQ(Get<QCheckBox>("chkEnableSecurity")->text(), "Enable User Security");
  EXPECT_EQ(Get("chkEnableSecurity")->toolTip(), "Enable security.  If enabled users must login to access Quorlen.");
  EXPECT_EQ(Get<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);

  // The Manager is always enabled; security is on (nothing turned it off).
  ASSERT_TRUE(Get<QCheckBox>("chkEnableSecurity")->isChecked());
  EXPECT_EQ(Get<QListWidget>("lbUsers")->currentRow(), 0);
  EXPECT_TRUE(Get<QCheckBox>("chkEnableUser")->isChecked());
  EXPECT_FALSE(Get("chkEnableUser")->isEnabled());
  EXPECT_EQ(Get<QLineEdit>("txtUserName")->text(), "name0");

  SelectUser(3);
  EXPECT_TRUE(Get<QCheckBox>("chkEnableUser")->isChecked());
  EXPECT_TRUE(Get("chkEnableUser")->isEnabled());
  EXPECT_EQ(Get<QLineEdit>("txtUserName")->text(), "name3");
  EXPECT_EQ(Get<QLineEdit>("txtPassword")->text(), "pw3");
  EXPECT_TRUE(Checked("clbStandAloneSecurity", "Gift Card - Multi Issue"));
  EXPECT_FALSE(Checked("clbStandAloneSecurity", "Gift Card - Multi Issue w/Value"));
  EXPECT_TRUE(Checked("clbServerSecurity", "Purge Credit Card Numbers"));
  SelectUser(2);
  // After the enabled User 3, this shows that the box follows the selection and does not keep the
  // last tick.
  EXPECT_FALSE(Get<QCheckBox>("chkEnableUser")->isChecked());
  // Pictures are saved only when the variable names a folder; no check depends on them.
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
    Form().Pages()->setCurrentWidget(Get("tabSecurity"));
    Form().grab().save(QString("%1/h56-security.png").arg(folder));
  }

  // Switching users writes and marks nothing.
  SelectUser(5);
  SelectUser(0);
  EXPECT_FALSE(Form().SaveButton()->isEnabled());
  EXPECT_TRUE(Entries().empty());
  for (const TSecurity& user : Form().Core().Users()) {
    EXPECT_FALSE(user.SecurityChanged);
    EXPECT_FALSE(user.PasswordChanged);
  }

  // With security off the page is greyed, "Enable User" too.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(false);
  EXPECT_TRUE(Form().SaveButton()->isEnabled());
  for (const char* control : {"lbUsers", "txtUserName", "txtPassword", "clbServerSecurity", "clbStandAloneSecurity",
                              "btnServerSecurityAll", "btnStandAloneSecurityAll", "chkEnableUser"}) {
    EXPECT_FALSE(Get(control)->isEnabled()) << control;
  }
  for (const TSecurity& user : Form().Core().Users()) EXPECT_FALSE(user.EnableAllUserSecurity);
}

TEST_F(SecurityPageTest, EditsSetTheUsersFlagsAndBoxesCutAtFifteen) {
  StoreUsersBefore([](TUserList&) {});
  SelectUser(2);
  Get("txtPassword")->setFocus();
  QTest::keyClicks(Get("txtPassword"), "x");
  // A reference into the dialog's live list: the checks further down see later edits without
  // fetching the user again.
  const TSecurity& user = Form().Core().Users()[2];
  EXPECT_TRUE(user.PasswordChanged);
  EXPECT_TRUE(user.SecurityChanged);
  // The typed key is added to the end of the stored password, "pw2".
  EXPECT_EQ(user.Password, "pw2x");
  EXPECT_TRUE(Form().SaveButton()->isEnabled());
  EXPECT_FALSE(Form().Core().Users()[1].SecurityChanged);

  QTest::keyClicks(Get("txtUserName"), "ABCDEFGHIJKLMNOPQRST");
  QTest::keyClicks(Get("txtPassword"), "abcdefghijklmnopqrst");
  // The limit counts what was there already: "name2" has five characters, so ten of the twenty
  // typed letters fit, A to J.
  EXPECT_EQ(user.UserName, "name2ABCDEFGHIJ");
  // "pw2x" takes four of the fifteen places, so eleven of the typed letters are kept.
  EXPECT_EQ(user.Password.size(), 15u);

  // The server "All" and the pop-up menu; the stand-alone "All" leaves the
  // full-card-number right as it is, set or not.
  Get<QPushButton>("btnServerSecurityAll")->click();
  EXPECT_TRUE(user.ServerPurge && user.ServerEncKey && user.ServerOfflineProcessing);
  // The pop-up's action is a child of the list and is found by its object name, so the menu need
  // not be opened.
  Get("clbServerSecurity")->findChild<QAction*>("SelectNone1")->trigger();
  EXPECT_FALSE(user.ServerPurge || user.ServerEncKey || user.ServerSetup || user.Processor);
  // Both states are tried, because a button that always cleared the right, or always set it, would
  // pass with one of them.
  for (const bool fullNumbers : {false, true}) {
    Right("clbStandAloneSecurity", "Display full CC# in TWL Item Detail rpt")
        ->setCheckState(fullNumbers ? Qt::Checked : Qt::Unchecked);
    Get<QPushButton>("btnStandAloneSecurityAll")->click();
    EXPECT_EQ(user.ShowFullCCNumbers, fullNumbers);
    EXPECT_TRUE(user.TransGiftMultiIssueValue && user.AllMIDs && user.Reports);
  }
}

// A user never set up holds "(No USER)" as its password: the box shows no
// dots of it, and an edit of another field keeps it as stored.
TEST_F(SecurityPageTest, APasswordNeverSetShowsNoDotsAndStaysAsStored) {
  StoreUsersBefore([](TUserList& users) {
    users[4].UserName = NoUserText;
    users[4].Password = NoUserText;
  });
  SelectUser(4);
  auto* box = Get<QLineEdit>("txtPassword");
  EXPECT_EQ(box->text(), "");
  EXPECT_EQ(box->placeholderText(), "(not set)");
  const TSecurity& user = Form().Core().Users()[4];
  QTest::keyClicks(Get("txtUserName"), "x");
  // The box is empty while the stored text is not. Copying all boxes to the user on a name edit
  // would wipe the password, and this catches it.
  EXPECT_EQ(user.Password, NoUserText);
  EXPECT_FALSE(user.PasswordChanged);
  QTest::keyClicks(box, "new");
  // The typed text replaces the stored marker as a whole and is not added to it.
  EXPECT_EQ(user.Password, "new");
  EXPECT_TRUE(user.PasswordChanged);
  SelectUser(2);
  // The hint belongs to the selected user and goes away for one who has a password.
  EXPECT_EQ(box->placeholderText(), "");
}

TEST_F(SecurityPageTest, ASaveRoundTripsTheUsersAndAuditsTheChangedOne) {
  StoreUsersBefore([](TUserList& users) {
    users[0].EnableUser = true;
    users[4].TransGiftMultiIssue = true;
  });
  SelectUser(1);
  Get<QCheckBox>("chkEnableUser")->setChecked(true);
  Get<QLineEdit>("txtPassword")->setText("secret");
  // The rights are ticked in another order than the audit entry lists them. The entry names
  // Offline Processing before Server Setup, so its order does not come from the clicks.
  for (const char* right : {"Encryption Key Management", "Setup", "Enable/Disable Offline Processing"}) {
    Right("clbServerSecurity", right)->setCheckState(Qt::Checked);
  }
  for (const char* right : {"Reports", "Credit Card - Check Verification", "Gift Card - Multi Issue w/Value",
                            "Credit Card - Void"}) {
    Right("clbStandAloneSecurity", right)->setCheckState(Qt::Checked);
  }
  Save();
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{
                           "7|Security enabled for all QV users",
                           "7|The following security settings are enabled for User 1:\nUser Name = name1\n"
                           "Password was changed\nOffline Processing\nServer Setup\nReports \nCC Void\nCheck\n"
                           "Gift Multi-Issue with Value\n",
                       }));
  // The save clears both marks, or the next one would report the same change again.
  EXPECT_FALSE(Form().Core().Users()[1].SecurityChanged);
  EXPECT_FALSE(Form().Core().Users()[1].PasswordChanged);

  const TUserList stored = StoredUsers();
  const TUserList& shown = Form().Core().Users();
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].UserName, shown[i].UserName);
    EXPECT_EQ(stored[i].Password, shown[i].Password);
    EXPECT_EQ(stored[i].EnableUser, shown[i].EnableUser);
    // Goes through the table of rights by member pointer, so a right added to that table is
    // compared here without a new line.
    for (const TSecurityRight& right : SecurityRights()) {
      EXPECT_EQ(stored[i].*right.member, shown[i].*right.member) << right.caption;
    }
  }
  EXPECT_EQ(stored[1].Password, "secret");
  EXPECT_TRUE(stored[1].ServerEncKey);
  // The untouched user keeps the one gift right without the other.
  EXPECT_TRUE(stored[4].TransGiftMultiIssue);
  EXPECT_FALSE(stored[4].TransGiftMultiIssueValue);
  // The save must leave sections alone that the dialog knows nothing about.
  EXPECT_EQ(root_.Read("TWL/DezOri.INI").find("CUSTOM=kept") != std::string::npos, true);

  // With the form gone, SelectUser builds a new dialog from the saved file.
  form_.reset();
  SelectUser(1);
  EXPECT_EQ(Get<QLineEdit>("txtPassword")->text(), "secret");
  EXPECT_TRUE(Checked("clbServerSecurity", "Encryption Key Management"));
}

TEST_F(SecurityPageTest, TheFullCardNumberRightWarnsOnEverySaveUntilSecurityIsOff) {
  StoreUsersBefore([](TUserList& users) {
    users[2].ShowFullCCNumbers = true;
    users[5].ShowFullCCNumbers = true;
  });
  // An edit of one name, so that there is something to save.
  SelectUser(1);
  Get<QLineEdit>("txtUserName")->setText("clerk");
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    // The first save left nothing to write, so the second pass changes the name again, from
    // "clerk" to "clerk1".
    if (save == 1) Get<QLineEdit>("txtUserName")->setText("clerk" + QString::number(save));
    // The log is not cleared between saves. The count taken here marks where the entries of the
    // next save begin.
    const size_t before = Entries().size();
    Save();
    EXPECT_EQ(Warnings(), (std::vector<std::string>{Warning("User 2"), Warning("User 5")}));
    const std::vector<std::string> all = Entries();
    const std::vector<std::string> written(all.begin() + static_cast<long>(before), all.end());
    // Four entries: one for each of the two users with the right, one for the state of security,
    // and a last one whose text is not compared.
    ASSERT_EQ(written.size(), 4u);
    // The entry uses the stored name, "name2", where the warning box calls the same person "User
    // 2".
    EXPECT_EQ(written[0], "5|Enabled for QV user name2");
    EXPECT_EQ(written[1], "5|Enabled for QV user name5");
    EXPECT_EQ(written[2], "7|Security enabled for all QV users");
  }

  // Security off: the right goes for everyone, two entries say so.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(false);
  size_t before = Entries().size();
  Save();
  EXPECT_TRUE(Warnings().empty());
  std::vector<std::string> all = Entries();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
            (std::vector<std::string>{"5|Disabled for all QV users", "7|Security DISABLED for all QV users"}));
  // Read from the file: the right is gone for the two users who held it, not just hidden while
  // security is off.
  for (const TSecurity& user : StoredUsers()) {
    EXPECT_FALSE(user.ShowFullCCNumbers);
    EXPECT_FALSE(user.EnableAllUserSecurity);
  }

  // Still off at the next save: no state entry.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(true);
  // On and off again leaves the state as it was but counts as an edit, so the save below runs.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(false);
  before = Entries().size();
  Save();
  all = Entries();
  EXPECT_EQ(all.size(), before);
  EXPECT_FALSE(Form().SaveButton()->isEnabled());
}

TEST_F(SecurityPageTest, TurningSecurityOnLeavesTheManagerEveryRightAndTheManagerGetsIn) {
  // An installation with security off whose Manager holds no right at all.
  StoreUsersBefore([](TUserList& users) {
    // The Manager is reset first and the loop follows, so security is off for him as well,
    // whatever a new TSecurity holds.
    users[0] = TSecurity();
    for (TSecurity& user : users) user.EnableAllUserSecurity = false;
  });
  ASSERT_FALSE(Get<QCheckBox>("chkEnableSecurity")->isChecked());
  Get<QCheckBox>("chkEnableSecurity")->setChecked(true);
  // The Manager's rights show ticked at once, the full card numbers excepted.
  for (const TSecurityRight& right : SecurityRights()) {
    const char* list = right.list == TRightsList::Server ? "clbServerSecurity" : "clbStandAloneSecurity";
    // One expression covers both outcomes: the box must be ticked for each right except the one
    // whose member is ShowFullCCNumbers.
    EXPECT_EQ(Checked(list, right.caption), right.member != &TSecurity::ShowFullCCNumbers) << right.caption;
  }
  // The dialog opens with the Manager selected, so the name and password go to him.
  Get<QLineEdit>("txtUserName")->setText("owner");
  Get<QLineEdit>("txtPassword")->setText("Secret1");
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
    Form().Pages()->setCurrentWidget(Get("tabSecurity"));
    Form().grab().save(QString("%1/101-security-enabled.png").arg(folder));
  }
  Save();
  EXPECT_FALSE(Form().SaveButton()->isEnabled());
  // No box is expected; if one does appear, its text is reported as the failure.
  for (const std::string& text : Warnings()) ADD_FAILURE() << text;

  // The Manager logs in with any letter case and reaches every right: the
  // server's Setup (2), the terminal's Setup (5), the transactions.
  const TUserList stored = StoredUsers();
  EXPECT_TRUE(stored[0].EnableAllUserSecurity);
  EXPECT_TRUE(stored[0].EnableUser);
  for (int right : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17}) {
    // Asks the stored settings and not the dialog. The account was saved as "owner" with
    // "Secret1".
    EXPECT_TRUE(CheckUserRight("OWNER", "SECRET1", right)) << right;
  }
  EXPECT_FALSE(CheckUserRight("owner", "wrong", 2));

  // Turned off and on again later: the Manager's rights stay as they were.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(false);
  Save();
  SelectUser(0);
  // Takes all server rights from the Manager and then gives back Setup alone. Had switching on
  // filled his rights once more, "Processor" would be ticked below.
  Get("clbServerSecurity")->findChild<QAction*>("SelectNone1")->trigger();
  Right("clbServerSecurity", "Setup")->setCheckState(Qt::Checked);
  Get<QCheckBox>("chkEnableSecurity")->setChecked(true);
  EXPECT_FALSE(Checked("clbServerSecurity", "Processor"));
  EXPECT_TRUE(Checked("clbServerSecurity", "Setup"));
}

TEST_F(SecurityPageTest, SecurityOnWithoutAnyoneHoldingSetupIsRefused) {
  StoreUsersBefore([](TUserList& users) { users[3].EnableUser = true; });
  // The whole file is kept as text, so the comparison after the refused save shows that not even
  // one key was written.
  const std::string before = root_.Read("TWL/DezOri.INI");
  // The Manager gives up the right; User 3 holds it but is not enabled.
  SelectUser(0);
  Right("clbServerSecurity", "Setup")->setCheckState(Qt::Unchecked);
  SelectUser(4);
  // The user in row 4 now holds Setup but is not enabled, and the enabled users do not hold it.
  // The right counts only when both are true of the same user.
  Right("clbServerSecurity", "Setup")->setCheckState(Qt::Checked);
  Save();
  ASSERT_EQ(Warnings(), std::vector<std::string>{kNoSetupRight});
  EXPECT_EQ(root_.Read("TWL/DezOri.INI"), before);
  // The edits are still unsaved, so Save stays on, and the dialog has moved to the page where the
  // user can put it right.
  EXPECT_TRUE(Form().SaveButton()->isEnabled());
  EXPECT_EQ(Form().Pages()->currentWidget(), Get("tabSecurity"));
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
    Form().grab().save(QString("%1/101-security-refused.png").arg(folder));
  }

  // An enabled user with the right, or security off, saves.
  Get<QCheckBox>("chkEnableUser")->setChecked(true);
  Save();
  EXPECT_TRUE(Warnings().empty());
  EXPECT_TRUE(StoredUsers()[4].ServerSetup && StoredUsers()[4].EnableUser);
  SelectUser(4);
  Right("clbServerSecurity", "Setup")->setCheckState(Qt::Unchecked);
  Save();
  EXPECT_EQ(Warnings(), std::vector<std::string>{kNoSetupRight});
  // The same users, still without Setup, can be saved once security is off: nobody needs the right
  // then.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(false);
  Save();
  EXPECT_TRUE(Warnings().empty());
  EXPECT_FALSE(StoredUsers()[0].EnableAllUserSecurity);
}

TEST_F(SecurityPageTest, TheAdministratorsKeyTurnsSecurityOffUntilTheUsersAreSavedAgain) {
  StoreUsersBefore([](TUserList& users) {
    // Setup goes from all users, the Manager included, while security stays on.
    for (TSecurity& user : users) user.ServerSetup = false;
  });
  // No one can reach Setup; the administrator adds the key by hand.
  EXPECT_FALSE(CheckUserRight("name0", "pw0", 2));
  std::string file = root_.Read("TWL/DezOri.INI");
  // The 12 is the length of the heading with its line break: ten characters and two. The heading
  // is put back with the new key below it. If the file had no such heading, replace would throw.
  file.replace(file.find("[SECURITY]\r\n"), 12, "[SECURITY]\r\nUSERSECURITY=0\r\n");
  root_.Write("TWL/DezOri.INI", file);
  // With the key in place even an empty name and password pass.
  EXPECT_TRUE(CheckUserRight("", "", 2));
  // The key overrides what is stored with the users: their own flags have not been saved since,
  // yet each one loads with security off.
  for (const TSecurity& user : StoredUsers()) EXPECT_FALSE(user.EnableAllUserSecurity);

  // The dialog shows security off; a save stores that in the users and drops the key.
  EXPECT_FALSE(Get<QCheckBox>("chkEnableSecurity")->isChecked());
  Get<QCheckBox>("chkEnableSecurity")->setChecked(true);
  // On and off again ends in the state that was loaded but gives the save something to write. No
  // user holds Setup, and the save still passes because security is off.
  Get<QCheckBox>("chkEnableSecurity")->setChecked(false);
  Save();
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(root_.Read("TWL/DezOri.INI").find("USERSECURITY"), std::string::npos);
  // The key is gone by now, so security off comes from the users' own flags.
  EXPECT_FALSE(StoredUsers()[0].EnableAllUserSecurity);
}

}  // namespace
}  // namespace quorlen
