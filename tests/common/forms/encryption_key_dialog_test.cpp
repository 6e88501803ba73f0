// The key dialog, headless, over a seeded database with the real key service
// on a free loopback port and the prompt scripted: its opening, the checks
// before anything is touched, both purposes, a failure, the document link and
// the restart hook after a change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/forms/Fencryptionkey.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "tests/common/forms/fixed_pitch_check.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/audit_capture.h"
#include "tests/support/key_service_process.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

constexpr const char* kStored = "Service Key";
constexpr const char* kNew = "fresh key";
constexpr const char* kAccount = "4111111111111111";
constexpr const char* kSucceeded = "The Encryption Key has been successfully changed.";
constexpr const char* kRestart =
    "The Quorlen Server must be restarted for the new key to take effect.  The Quorlen Server will now "
    "automatically restart.";
constexpr const char* kFailed = "The Encryption Key conversion did not complete successfully.";
constexpr const char* kWrongPrevious = "Error changing Encryption Key - Invalid previous key entered";

// Runs each test on a temporary root, with log_ as the event log and prompt_ recording the boxes.
// SetUp creates neither the key service nor the form; a test calls Open first, with the key the
// service is to hold.
class EncryptionKeyDialogTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SetSysEventLog(&log_);
    ASSERT_TRUE(ForceDirectories(JoinPath(InstallDir(), "History")));
  }
  void TearDown() override {
    // The form goes first, while the log and the service still exist. The hook is cleared because
    // a test's hook refers to that test's local variables, and the event log pointer is cleared
    // before log_ itself is destroyed with the fixture.
    form_.reset();
    SetEncryptionKeyRestartHook({});
    SetSysEventLog(nullptr);
    service_.reset();
    ::unsetenv(KeyServicePortVariable);
    RearmKeyFetch();
    TempRootTest::TearDown();
  }

  // The key service holding `key`, one stored row, and the form.
  void Open(const std::string& key) {
    // The order matters: the key is in place before the service starts, the port is known only
    // once the service runs, and the fetch is rearmed after the port is published. Only then is
    // the row inserted, as its account is to be stored under this very key.
    ASSERT_TRUE(testing::HoldKey(key));
    service_ = std::make_unique<testing::KeyServiceProcess>(JoinPath(QuorlenRoot(), "keyservice.port"));
    ASSERT_TRUE(service_->Running());
    ::setenv(KeyServicePortVariable, std::to_string(service_->Port()).c_str(), 1);
    RearmKeyFetch();
    TQVDatabase database;
    database.VerifyAndUpgrade();
    TQVTransactionValues values;
    values.QVPROCESSOR = "1";
    values.TRANTYPE = "1";
    values.ACCOUNT = kAccount;
    values.ACCOUNTX = "XXXXXXXXXXXX1111";
    values.AMT = "1000";
    database.InsertTransaction(values);
    // Keeps the encrypted account as it stands before the change. Comparing the column with it
    // later shows whether the row was rewritten, even where both values decrypt to the same
    // account.
    stored_ = StoredAccount();
    form_ = std::make_unique<TfrmEncryptionKey>();
  }

  // The row as restored data under `key` would hold it.
  void StoreRowUnder(const std::string& key) {
    TQVDatabase database;
    // Writes the column directly, whatever key the service holds, so the row and the service can
    // be under different keys. stored_ is read again afterwards, or the later comparisons would be
    // with the row that Open inserted.
    database.Exec("update QVTRANSACTION set ACCOUNT = ?", {TQVEncrypt(key).EncryptString(kAccount)});
    stored_ = StoredAccount();
  }

  // Gives the column as stored, without decrypting it, through a database object of its own.
  // Columns count from 1, and a table without rows gives an empty string.
  static std::string StoredAccount() {
    TQVDatabase database;
    database.Exec("select ACCOUNT from QVTRANSACTION");
    return database.First() ? database.Column(1).AsString() : std::string();
  }
  // The key the service holds now.
  static std::string ServiceKey() {
    // Rearmed before each read, so that the answer comes from the service and not from a key
    // fetched before the change.
    RearmKeyFetch();
    return TQVEncrypt().GetCurrentKey();
  }

  template <class W = QWidget>
  W* Get(const char* name) {
    // A name that is not found is reported with that name, but EXPECT does not end the test and
    // null is still returned. Callers that need no special widget class leave W at QWidget and
    // find the control by name alone.
    W* control = form_->findChild<W*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QLineEdit* Previous() { return Get<QLineEdit>("txtEncKeyPrevious"); }
  QLineEdit* New() { return Get<QLineEdit>("txtEncKeyNew"); }
  QLineEdit* Confirm() { return Get<QLineEdit>("txtEncKeyConfirmNew"); }
  void Type(const char* previous, const char* key, const char* confirm) {
    // The box is disabled while the default key is in force. Its text is then left alone, as a
    // user could not type there either.
    if (Previous()->isEnabled()) Previous()->setText(previous);
    New()->setText(key);
    Confirm()->setText(confirm);
  }
  void Change() { Get<QPushButton>("btnEncKeyChange")->click(); }
  // Collects the texts of the server's own entries since the fixture was built. Nothing empties
  // the capture within a test, so a test with several changes sees the entries add up.
  std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      // The key service writes its own entries beside ours.
      if (entry.source != "Quorlen Server") continue;
      EXPECT_EQ(entry.strings.front(), "N/A");  // an empty user text
      texts.push_back(entry.strings.back());
    }
    return texts;
  }
  // Compares the texts as one list, so a missing, extra or reordered box fails too. The icon and
  // caption must be the same for all boxes shown; a test that has already caused boxes calls
  // ClearShown first.
  void ExpectBoxes(const std::vector<std::string>& texts, TPromptIcon icon, const char* caption) {
    std::vector<std::string> shown;
    for (const TPromptRequest& box : prompt_->Shown()) {
      shown.push_back(box.text);
      EXPECT_EQ(box.icon, icon) << box.text;
      EXPECT_EQ(box.caption, caption) << box.text;
    }
    EXPECT_EQ(shown, texts);
  }
  // The state of the key boxes after a change that got past the first checks, whether it then
  // succeeded or failed. It also holds for a previous-key box that opened disabled with the
  // default text in plain view.
  void ExpectMaskedAndEmpty() {
    for (QLineEdit* box : {Previous(), New(), Confirm()}) {
      EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
      EXPECT_EQ(box->echoMode(), QLineEdit::Password) << box->objectName().toStdString();
      EXPECT_TRUE(box->isEnabled());
    }
  }

  // Members are built in this order and destroyed in reverse, so the capture is there before log_
  // and outlasts it.
  testing::AuditCapture audit_;
  TSysEventLog log_{"Quorlen Server"};
  testing::PromptScript prompt_;
  std::unique_ptr<testing::KeyServiceProcess> service_;
  std::unique_ptr<TfrmEncryptionKey> form_;
  std::string stored_;
};

// Covers the opening state, the keyboard order and a full change from the default key. The
// previous key passed to Type is empty here and goes unused, because that box is disabled.
TEST_F(EncryptionKeyDialogTest, WithTheDefaultKeyItShowsDefaultAndAChangeReEncryptsFromIt) {
  Open(testing::DefaultKey());
  EXPECT_EQ(form_->windowTitle(), "Encryption Key Management");
  EXPECT_EQ(Get<QGroupBox>("groupEncKey")->title(), "Encryption Key Management");
  EXPECT_EQ(Get<QLabel>("lblCISPDocLink")->text(), "Quorlen CISP Documentation");
  EXPECT_EQ(Get<QPushButton>("btnEncKeyChange")->text(), "Change Encryption Key");
  EXPECT_EQ(Get<QPushButton>("btnCancel")->text(), "Cancel");
  auto* purposes = Get<QComboBox>("cmbEncKeyPurposeOfChange");
  ASSERT_EQ(purposes->count(), 2);
  EXPECT_EQ(purposes->itemText(0), KeyChangeModify);
  EXPECT_EQ(purposes->itemText(1), KeyChangeMatch);
  EXPECT_EQ(purposes->currentIndex(), 0);
  EXPECT_FALSE(purposes->isEditable());
  EXPECT_EQ(Previous()->text(), DefaultEntryText);
  EXPECT_EQ(Previous()->echoMode(), QLineEdit::Normal);
  EXPECT_FALSE(Previous()->isEnabled());
  // Whatever fonts the machine has, the keys are drawn in one that spaces
  // every letter alike.
  for (QLineEdit* box : {Previous(), New(), Confirm()}) {
    EXPECT_TRUE(testing::DrawsEveryLetterAtOneWidth(box->font())) << box->objectName().toStdString();
  }
  for (QLineEdit* box : {New(), Confirm()}) EXPECT_EQ(box->echoMode(), QLineEdit::Password);
  // Keyboard order: the three keys, the purpose, then Cancel and Change.
  const char* order[] = {"txtEncKeyPrevious", "txtEncKeyNew", "txtEncKeyConfirmNew", "cmbEncKeyPurposeOfChange",
                         "btnCancel", "btnEncKeyChange"};
  // Six names make five neighbouring pairs, so the loop stops one short of the end; otherwise
  // order[i + 1] would read past the array.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    // The focus chain also holds widgets that Tab passes over, such as labels, so the walk goes on
    // to the next one that accepts Tab.
    QWidget* next = Get(order[i])->nextInFocusChain();
    while ((next->focusPolicy() & Qt::TabFocus) == 0) next = next->nextInFocusChain();
    EXPECT_EQ(next->objectName().toStdString(), order[i + 1]);
  }
  if (const char* shots = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    form_->show();
    QApplication::processEvents();
    form_->grab().save(QString(shots) + "/encryption-key-dialog.png");
    Get<QComboBox>("cmbEncKeyPurposeOfChange")->setCurrentIndex(1);
    New()->setText(kNew);
    form_->grab().save(QString(shots) + "/encryption-key-dialog-restore.png");
    // The purpose and the new key are put back, so that the change below starts from the same form
    // whether or not pictures were taken.
    Get<QComboBox>("cmbEncKeyPurposeOfChange")->setCurrentIndex(0);
    New()->clear();
  }

  Type("", kNew, kNew);
  Change();
  ExpectBoxes({kSucceeded, kRestart}, TPromptIcon::Information, "Quorlen Server Setup");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Encryption Key successfully changed"});
  EXPECT_TRUE(form_->KeyChanged());
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(Get<QProgressBar>("progressEncKey")->value(), 0);
  ExpectMaskedAndEmpty();
  EXPECT_EQ(ServiceKey(), kNew);
  // The two checks belong together: the first shows that the row was rewritten, the second that it
  // now reads under the new key and still holds the same account.
  EXPECT_NE(StoredAccount(), stored_);
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(StoredAccount()), kAccount);
}

TEST_F(EncryptionKeyDialogTest, WrongPreviousKeyEmptyOrBlankNewKeyAndDifferingConfirmationTouchNothing) {
  Open(kStored);
  // Each case has a single thing wrong, so the message tells which check stopped it. The previous
  // key must match in case and in trailing blanks, a new key made only of blanks and control
  // characters counts as empty, and the confirmation must match in case too.
  const struct {
    const char* previous;
    const char* key;
    const char* confirm;
    const char* message;
    const char* focus;
  } cases[] = {
      {"service key", kNew, kNew, "Invalid Previous Key", "txtEncKeyPrevious"},
      {"Service Key ", kNew, kNew, "Invalid Previous Key", "txtEncKeyPrevious"},
      {"", kNew, kNew, "Invalid Previous Key", "txtEncKeyPrevious"},
      {kStored, "", "", "Invalid new key", "txtEncKeyNew"},
      {kStored, "   ", "   ", "Invalid new key", "txtEncKeyNew"},
      {kStored, " \t\x01", " \t\x01", "Invalid new key", "txtEncKeyNew"},
      {kStored, "Fresh key", "fresh key", "New keys do not match", "txtEncKeyNew"},
  };
  form_->show();
  form_->activateWindow();
  int wrongPrevious = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + std::string(" / ") + c.key);
    prompt_->ClearShown();
    // Starts each case with the focus on Cancel, so that the focus checked below can only have
    // been moved by the refusal.
    Get("btnCancel")->setFocus();
    Type(c.previous, c.key, c.confirm);
    Change();
    ExpectBoxes({c.message}, TPromptIcon::Warning, "Quorlen Server Setup");
    EXPECT_EQ(form_->focusWidget(), Get(c.focus));
    // Only a wrong previous key leaves an audit entry. The expected list grows to three over the
    // first three cases and stays at three for the other four.
    if (std::string(c.message) == "Invalid Previous Key") ++wrongPrevious;
    EXPECT_EQ(Entries(), std::vector<std::string>(wrongPrevious, kWrongPrevious));
    EXPECT_FALSE(form_->KeyChanged());
    EXPECT_EQ(StoredAccount(), stored_);
    EXPECT_EQ(ServiceKey(), kStored);
  }
}

TEST_F(EncryptionKeyDialogTest, TheRestorePurposeOnlyStoresAKeyTheDataReadsUnderAndTheModifyPurposeReEncrypts) {
  Open(kStored);
  // Data that does not read under the key it is to match: nothing changes,
  // or the rows would be under one key and the service under another.
  Get<QComboBox>("cmbEncKeyPurposeOfChange")->setCurrentIndex(1);
  Type(kStored, kNew, kNew);
  Change();
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  // rfind with position 0 can match only at the start, so 0 means that the text begins with these
  // words; what follows them is left open.
  EXPECT_EQ(prompt_->Shown()[0].text.rfind("The stored card data does not read under the new key", 0), 0u);
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);
  EXPECT_FALSE(form_->KeyChanged());
  EXPECT_EQ(ServiceKey(), kStored);
  EXPECT_EQ(StoredAccount(), stored_);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Error changing Encryption Key - the key set to match restored data "
                                                "does not read the stored card data"});
  ExpectMaskedAndEmpty();

  // Restored data under the new key: only the key is stored.
  StoreRowUnder(kNew);
  form_ = std::make_unique<TfrmEncryptionKey>();
  prompt_->ClearShown();
  Get<QComboBox>("cmbEncKeyPurposeOfChange")->setCurrentIndex(1);
  Type(kStored, kNew, kNew);
  Change();
  ExpectBoxes({kSucceeded, kRestart}, TPromptIcon::Information, "Quorlen Server Setup");
  EXPECT_EQ(StoredAccount(), stored_);  // no row touched
  EXPECT_EQ(ServiceKey(), kNew);
  EXPECT_EQ(Entries().back(), "Encryption Key successfully changed");

  // The service now holds kNew, which is not the default key, so the new form opens with an empty,
  // enabled previous-key box. The purpose is left at its first entry, so this change has to
  // rewrite the row.
  form_ = std::make_unique<TfrmEncryptionKey>();
  prompt_->ClearShown();
  EXPECT_EQ(Previous()->text(), "");
  EXPECT_TRUE(Previous()->isEnabled());
  Type(kNew, "newer key", "newer key");
  Change();
  ExpectBoxes({kSucceeded, kRestart}, TPromptIcon::Information, "Quorlen Server Setup");
  EXPECT_EQ(ServiceKey(), "newer key");
  EXPECT_EQ(TQVEncrypt("newer key").DecryptString(StoredAccount()), kAccount);
  EXPECT_EQ(Entries().back(), "Encryption Key successfully changed");
}

// A kept request under a key the installation never held cannot move: the
// key is changed all the same (every other value moved), but the box says
// what stayed, file by file, and never that the change succeeded.
TEST_F(EncryptionKeyDialogTest, AChangeThatLeftAFileUnreadSaysSoAndNamesIt) {
  Open(kStored);
  const std::string folder = JoinPath(InstallDir(), "History/Set aside 2026-12-13 10-00-00");
  ASSERT_TRUE(ForceDirectories(folder));
  std::string foreign;
  // A wrong key may now and then yield something that passes for text, so the value is encrypted
  // again until kStored cannot read it. This counts on EncryptString giving a different result
  // each time. The empty check comes first, so the first round encrypts before anything is
  // decrypted.
  for (std::string plain; foreign.empty() || TQVEncrypt(kStored).TryDecryptString(foreign, plain);) {
    foreign = TQVEncrypt("a key never held").EncryptString("C1,CLERK1,77,4111111111111111");
  }
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, "FOREIGN.req"), foreign + "\r\n", 0600));
  // This file does read under the previous key, so it must not be counted: the box below speaks of
  // 1 value in 1 file although two requests lie in the folder.
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, "GOOD.req"),
                              TQVEncrypt(kStored).EncryptString("C1,CLERK1,78,4111111111111111") + "\r\n", 0600));
  Type(kStored, kNew, kNew);
  Change();
  const std::vector<TPromptRequest> shown = prompt_->Shown();
  // The warning takes the place of the success box, and the restart box still follows, because the
  // service does hold the new key.
  ASSERT_EQ(shown.size(), 2u);
  const TPromptRequest& box = shown[0];
  EXPECT_EQ(box.icon, TPromptIcon::Warning);
  EXPECT_EQ(box.caption, "Quorlen Server Setup");
  EXPECT_EQ(box.text,
            "The Encryption Key has been changed, but not everything stored under the previous key could be "
            "re-encrypted.\n\n1 value could not be read under the previous key and was left as it was:\n1 file:\n" +
                JoinPath(folder, "FOREIGN.req"));
  EXPECT_EQ(shown[1].text, kRestart);
  EXPECT_EQ(ServiceKey(), kNew);
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(StoredAccount()), kAccount);
  EXPECT_EQ(Entries().back().rfind("Encryption Key changed; 1 value could not be read", 0), 0u) << Entries().back();
  EXPECT_TRUE(form_->KeyChanged());
}

TEST_F(EncryptionKeyDialogTest, AFailedChangeSaysSoAndLeavesThePreviousKeyBoxMaskedAndEmpty) {
  Open(kStored);
  // Runs the same failure for both purposes. Each round needs a form of its own, as the one before
  // it has been used and its boxes emptied.
  for (int purpose : {0, 1}) {
    SCOPED_TRACE(purpose);
    form_ = std::make_unique<TfrmEncryptionKey>();
    prompt_->ClearShown();
    Get<QComboBox>("cmbEncKeyPurposeOfChange")->setCurrentIndex(purpose);
    // Restored data under the new key, so that only the store can fail.
    if (purpose == 1) StoreRowUnder(kNew);
    // In the second round the service is already gone and this does nothing.
    service_.reset();  // the new key cannot be stored
    Type(kStored, kNew, kNew);
    Change();
    ASSERT_FALSE(prompt_->Shown().empty());
    EXPECT_EQ(prompt_->Shown().back().text, kFailed);
    EXPECT_EQ(prompt_->Shown().back().icon, TPromptIcon::Warning);
    EXPECT_EQ(prompt_->Shown().back().caption, "Quorlen Server Setup");
    EXPECT_FALSE(form_->KeyChanged());
    EXPECT_TRUE(Get<QPushButton>("btnEncKeyChange")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("btnCancel")->isEnabled());
    ExpectMaskedAndEmpty();
    // The stored value must be exactly the one from before, not merely one that decrypts: a row
    // left under the new key would not match the key in force.
    EXPECT_EQ(StoredAccount(), stored_);
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(EncryptionKeyDialogTest, TheMissingDocumentIsReported) {
  Open(kStored);
  // Calls the link's handler directly. Its box carries the dialog's own title as caption, unlike
  // the boxes of a key change.
  form_->lblCISPDocLinkClick();
  ExpectBoxes({"Document not found"}, TPromptIcon::Information, "Encryption Key Management");
}

TEST_F(EncryptionKeyDialogTest, ShowingTheDialogRunsTheRestartHookOnceAfterAChangeAndNotAfterCancel) {
  Open(kStored);
  // ShowEncryptionKeyDialog opens a form of its own, so the one made by Open is not needed.
  form_.reset();
  int restarts = 0;
  SetEncryptionKeyRestartHook([&] {
    // The form is gone before the program starts to end.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ++restarts;
  });
  // The show call blocks until the dialog closes, so the typing and the click are queued before
  // it. Both runs fill in all three keys, so the cancelled one proves that typing alone changes
  // nothing.
  const auto operate = [](bool change) {
    QTimer::singleShot(0, [change] {
      auto* form = qobject_cast<TfrmEncryptionKey*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      form->findChild<QLineEdit*>("txtEncKeyPrevious")->setText(kStored);
      form->findChild<QLineEdit*>("txtEncKeyNew")->setText(kNew);
      form->findChild<QLineEdit*>("txtEncKeyConfirmNew")->setText(kNew);
      form->findChild<QPushButton*>(change ? "btnEncKeyChange" : "btnCancel")->click();
    });
    ShowEncryptionKeyDialog();
  };
  operate(false);
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(ServiceKey(), kStored);
  operate(true);
  // The count is still 1 in total, so the cancelled run added nothing and the change ran the hook
  // a single time.
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(ServiceKey(), kNew);
}

}  // namespace
}  // namespace quorlen
