// A card-data key change killed at each of its steps, over the requests the
// real server kept below History, with the real key service: the next start
// of the real server finishes the change (where the service holds the new
// key) or undoes it, leaves no temporary of it anywhere below the root, and
// says which in its trace and in the audit; every kept request reads with
// the real "QorlnSrv /DECRYPT" under the installation's key as before.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/card_key_change.h"
#include "common/store/key_bound_files.h"
#include "platform/system_root.h"
#include "tests/server_shell/key_change_fixture.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace testing;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
const std::string kSale = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123";
constexpr const char* kSaid = "An interrupted card-data key change was ";

class KeyChangeKillTest : public KeyChangeServerTest {
 protected:
  std::vector<TKeyBoundFile> Files() const { return KeyBoundFiles({root_.File(kMerchant)}); }

  // A change from `from` to `to` in a process of its own, killed at `step`.
  void ChangeKilledAt(const std::string& step, const std::string& from, const std::string& to) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetKeyChangeSources({[this] { return Files(); }, {}});
      SetKeyChangeStageHook([step](const std::string& reached) {
        if (reached == step) ::raise(SIGKILL);
      });
      RearmKeyFetch();
      int rows = 0;
      (void)TEncryptionKey().ChangeKeyAndReEncrypt(from, to, {}, rows);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the change never reached " << step;
  }

  // What of a change lies below the root: its journal, temporaries and
  // their unfinished writes.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root_.Path(), error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().filename().string().find("keychange") != std::string::npos) found.push_back(it->path().string());
    }
    return found;
  }

  // The last thing the start said of an interrupted change in `text`.
  static std::string LastSaid(const std::string& text) {
    const std::size_t at = text.rfind(kSaid);
    return at == std::string::npos ? std::string() : text.substr(at + std::string(kSaid).size(), 8);
  }
};

TEST_F(KeyChangeKillTest, AKillAtEachStepIsFinishedOrUndoneByTheNextStartWhichSaysWhich) {
  // Requests the server kept below History at its start: in clear over two
  // lines, and one written as the terminal writes it.
  StartServer();
  StopServer();
  WriteOld("OLD1.req", kSale + "\r\n" + kSale + "\r\n");
  WriteOld("OLD2.req", TQVEncrypt().EncryptString(kSale) + "\r\n");
  LaunchServer();
  StopServer();
  std::map<std::string, std::string> before;
  for (const TKeyBoundFile& file : Files()) {
    if (file.kind->layout != TKeyFileLayout::KeptContent) continue;
    const auto [code, shown] = Decrypt(file.path);
    ASSERT_EQ(code, 0) << file.path << ": " << shown;
    before[file.path] = shown;
  }
  ASSERT_EQ(before.size(), 2u);

  // No card row is stored here (training mode): once the service holds the
  // new key, nothing is left to commit, and the change is finished.
  const struct {
    const char* step;
    bool finished;
  } steps[] = {
      {"preparing", false}, {kKeyChangeFilePrepared, false}, {"prepared", false}, {"storing", false},
      {"stored", true},     {"committed", true},             {kKeyChangeFileRenamed, true},
  };
  RearmKeyFetch();
  std::string key = TQVEncrypt().GetCurrentKey();
  int change = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const std::string next = "key of change " + std::to_string(++change);
    ASSERT_NO_FATAL_FAILURE(ChangeKilledAt(step.step, key, next));
    EXPECT_NE(Leftovers(), std::vector<std::string>{});

    LaunchServer();
    const std::string said = step.finished ? "finished" : "undone: ";
    EXPECT_EQ(LastSaid(Log()), said.substr(0, 8)) << Log();
    EXPECT_EQ(LastSaid(root_.Read("events.log")), said.substr(0, 8)) << root_.Read("events.log");
    StopServer();
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    if (step.finished) key = next;
    RearmKeyFetch();
    EXPECT_EQ(TQVEncrypt().GetCurrentKey(), key);
    for (const auto& [path, shown] : before) EXPECT_EQ(Decrypt(path), std::make_pair(0, shown)) << path;
  }
}

}  // namespace
}  // namespace quorlen
