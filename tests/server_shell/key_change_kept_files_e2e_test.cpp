// A key change over what the real server keeps, with the real key service:
// requests the server set aside (a file larger than any request, kept in
// pieces) and left at start-up (in clear, as the terminal writes them, and an
// offline hold of encrypted lines), beside a file of every other kind of the
// table. Through the key dialog, every kept file reads with the real
// "QorlnSrv /DECRYPT" afterwards exactly as before, and the box says what was
// done; a terminal left running through the change (a process that fetched
// the old key) sells once the server is back.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/forms/Fencryptionkey.h"
#include "common/store/card_key_change.h"
#include "common/store/key_bound_files.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/row_spool.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/folder_listings.h"
#include "server/intake/kept_in_pieces.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/server_shell/key_change_fixture.h"
#include "tests/support/real_server.h"
#include "tests/support/scripted_prompt.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr const char* kNewKey = "the key after the change";
const std::string kSale = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123";
constexpr const char* kRestart =
    "The Quorlen Server must be restarted for the new key to take effect.  The Quorlen Server will now "
    "automatically restart.";

class KeyChangeKeptFilesTest : public KeyChangeServerTest {
 protected:
  void TearDown() override {
    if (terminal_ > 0) {
      ::kill(terminal_, SIGKILL);
      ::waitpid(terminal_, nullptr, 0);
    }
    KeyChangeServerTest::TearDown();
  }

  // A terminal: a process of its own that fetched the key in force and, told
  // to, writes a sale as the terminal writes it (the request text encrypted
  // under the key it holds), then ends.
  void StartTerminal() {
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    terminal_ = ::fork();
    ASSERT_GE(terminal_, 0);
    if (terminal_ == 0) {
      (void)TQVEncrypt().GetCurrentKey();
      char byte = 'r';
      (void)!::write(ready[1], &byte, 1);
      if (::read(go[0], &byte, 1) != 1) ::_exit(2);
      const std::string line = TQVEncrypt().EncryptString(kSale);
      const bool written = !line.empty() && WriteFileAtomic(root_.File(kMerchant + "TSALE.req"), line + "\r\n", 0660);
      ::_exit(written ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    goTerminal_ = go[1];
  }

  // The key changed through the dialog, as the operator does; the boxes it showed.
  static std::vector<std::string> ChangeThroughTheDialog(const std::string& from, const std::string& to) {
    QtTestApp();
    PromptScript prompt;
    RearmKeyFetch();
    TfrmEncryptionKey form;
    auto* previous = form.findChild<QLineEdit*>("txtEncKeyPrevious");
    if (previous->isEnabled()) previous->setText(QString::fromStdString(from));
    form.findChild<QLineEdit*>("txtEncKeyNew")->setText(QString::fromStdString(to));
    form.findChild<QLineEdit*>("txtEncKeyConfirmNew")->setText(QString::fromStdString(to));
    form.findChild<QPushButton*>("btnEncKeyChange")->click();
    EXPECT_TRUE(form.KeyChanged());
    return prompt->Texts();
  }

  pid_t terminal_ = -1;
  int goTerminal_ = -1;
};

TEST_F(KeyChangeKeptFilesTest, EveryKeptFileReadsAfterTheChangeAndATerminalOpenThroughItSells) {
  StartServer();
  const std::string oldKey = TQVEncrypt().GetCurrentKey();
  StartTerminal();

  // Set aside while the server runs: a file larger than any request, kept a piece a line.
  std::string big;
  while (big.size() <= kLargestRequestFile) big += kSale + "\r\n";
  WriteRequest(kMerchant + "BIG.req", big);
  ASSERT_TRUE(Eventually([&] { return !FileExists(root_.File(kMerchant + "BIG.req")); })) << Log();
  StopServer();

  // Left at start-up: in clear over two lines, one written as the terminal
  // writes it, and an offline hold of encrypted lines.
  const std::string twoLines = kSale + "\r\n" + kSale + "\r\n";
  WriteOld("OLD1.req", twoLines);
  WriteOld("OLD2.req", TQVEncrypt().EncryptString(kSale) + "\r\n");
  WriteOld("OFFLN.hld", TQVEncrypt().EncryptString("QV_SALE,1,4111111111111111,10.00") + "\r\n" +
                            TQVEncrypt().EncryptString("QV_SALE,2,5454545454545454,12.00") + "\r\n");
  LaunchServer();
  StopServer();

  // The other kinds, as their writers write them.
  const std::string row = TQVRowSpool::Serialize(TQVTransactionValues{});
  root_.Write("Quorlen/Offline/Offline.req", TQVEncrypt().EncryptString("QV_SALE,3,4111111111111111,9.00") + "\r\n");
  root_.Write(kMerchant + "OFFLINE.err", TQVEncrypt().EncryptString("QV_SALE,4,4111111111111111,8.00") + "\r\n");
  root_.Write("Quorlen/Spool/00000000000000000001.row", TQVEncrypt().EncryptString(row));
  root_.Write("Quorlen/Journal/00000000000000000002.row", TQVEncrypt().EncryptString(row));
  root_.Write("Quorlen/Quarantine/00000000000000000003.row", TQVEncrypt().EncryptString(row));

  SetKeyChangeSources({[this] { return KeyBoundFiles({root_.File(kMerchant)}); }, {}});
  std::vector<TKeyBoundFile> kept;
  for (const TKeyBoundFile& file : KeyBoundFiles({root_.File(kMerchant)})) {
    if (file.kind->layout == TKeyFileLayout::EncryptedLines || file.kind->layout == TKeyFileLayout::KeptContent) {
      kept.push_back(file);
    }
  }
  std::map<std::string, std::string> before;
  std::vector<std::string> kinds;
  for (const TKeyBoundFile& file : kept) {
    SCOPED_TRACE(file.path);
    const auto [code, shown] = Decrypt(file.path);
    ASSERT_EQ(code, 0) << shown;
    before[file.path] = shown;
    kinds.push_back(file.kind->name);
  }
  // What the server kept is among them, whole.
  std::string listed;
  for (const auto& [path, shown] : before) {
    listed += path + " (" + std::to_string(shown.size()) + " bytes): " + ::testing::PrintToString(shown.substr(0, 70)) + "\n";
  }
  SCOPED_TRACE(listed);
  const auto shownAs = [&](const std::function<bool(const std::string&)>& test) {
    return std::count_if(before.begin(), before.end(), [&](const auto& f) { return test(f.second); });
  };
  EXPECT_EQ(shownAs([&](const std::string& shown) { return shown == twoLines; }), 1);
  // One line of the terminal's, shown as a line.
  EXPECT_EQ(shownAs([&](const std::string& shown) { return shown == kSale + "\n"; }), 1);
  EXPECT_EQ(shownAs([&](const std::string& shown) {
              return shown == "QV_SALE,1,4111111111111111,10.00\r\nQV_SALE,2,5454545454545454,12.00\r\n";
            }),
            1);
  // The file larger than any request: its first bytes (and the line end
  // that ends what is shown).
  EXPECT_EQ(shownAs([&](const std::string& shown) {
              return shown.size() > TKeptInPieces::kLargestKeptBytes / 2 &&
                     big.compare(0, shown.size() - 1, shown, 0, shown.size() - 1) == 0;
            }),
            1);
  for (const char* kind : {"request kept below History", "offline request file", "OFFLINE error file",
                           "spooled row", "journal entry of a call in flight",
                           "damaged spooled row or journal entry set aside"}) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  }

  // The change, through the dialog.
  EXPECT_EQ(ChangeThroughTheDialog(oldKey, kNewKey),
            (std::vector<std::string>{"The Encryption Key has been successfully changed.", kRestart}));

  for (const TKeyBoundFile& file : kept) {
    SCOPED_TRACE(file.path);
    const auto [code, shown] = Decrypt(file.path);
    EXPECT_EQ(code, 0) << shown;
    EXPECT_EQ(shown, before[file.path]);
    // Under the new key only.
    std::string content;
    ASSERT_TRUE(ReadWholeFile(file.path, content));
    const std::string first = content.substr(0, content.find_first_of("\r\n"));
    std::string plain;
    if (LooksEncrypted(first)) {
      EXPECT_FALSE(TQVEncrypt(oldKey).TryDecryptString(first, plain) && !plain.empty() &&
                   before[file.path].find(plain) != std::string::npos);
    }
  }

  // The server back (as its restart program starts it), and the terminal
  // that held the old key sells.
  LaunchServer();
  char go = 'g';
  ASSERT_EQ(::write(goTerminal_, &go, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(terminal_, &status, 0), terminal_);
  terminal_ = -1;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pointOfSaleRequests_.push_back("TSALE.req");
  EXPECT_EQ(Answer(kMerchant + "TSALE.ans"), "\"YTRNING\"\r\n") << Log();

  // A kept file under a key this installation never held: a second change
  // leaves it as it is, names it in its box, and does not say it succeeded.
  StopServer();
  const std::string aside = kept.front().path.substr(0, kept.front().path.find_last_of('/'));
  const std::string foreign = aside + "/FOREIGN.req";
  // A line of another key may now and then pass a key's check by chance;
  // one that passes neither key's check is the foreign line the change meets.
  constexpr const char* kThirdKey = "a third key";
  std::string line;
  for (std::string plain; line.empty() || TQVEncrypt(kNewKey).TryDecryptString(line, plain) ||
                          TQVEncrypt(kThirdKey).TryDecryptString(line, plain);) {
    line = TQVEncrypt("a key never held").EncryptString(kSale);
  }
  ASSERT_TRUE(WriteFileAtomic(foreign, line + "\r\n", 0600));
  const std::vector<std::string> boxes = ChangeThroughTheDialog(kNewKey, kThirdKey);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            "The Encryption Key has been changed, but not everything stored under the previous key could be "
            "re-encrypted.\n\n1 value could not be read under the previous key and was left as it was:\n1 file:\n" +
                foreign);
  EXPECT_EQ(boxes[1], kRestart);
  EXPECT_EQ(Decrypt(foreign).first, 1);
  // The restarted server took the spooled row and the journal entry under
  // the new key (none set aside as damaged); the rest read under the third.
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Spool/00000000000000000001.row")));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Journal/00000000000000000002.row")));
  std::vector<std::string> quarantined;
  EXPECT_TRUE(ReadFolderNames(root_.File("Quorlen/Quarantine"), quarantined));
  EXPECT_EQ(quarantined, std::vector<std::string>{"00000000000000000003.row"});
  for (const TKeyBoundFile& file : kept) {
    if (FileExists(file.path)) { EXPECT_EQ(Decrypt(file.path), std::make_pair(0, before[file.path])) << file.path; }
  }
}

}  // namespace
}  // namespace quorlen
