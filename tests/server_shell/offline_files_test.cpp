// Feeding offline files back: the check that every encrypted line decrypts
// (nothing is written back), the ".req" name, and the move into "LocalTran"
// that never replaces a waiting file.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "platform/system_root.h"
#include "server/jobs/offline_files.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

// The request in clear: the tests encrypt it to get a readable line, and one writes it as it is to
// get a line that must be refused.
const std::string kSale = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123";

class OfflineFilesTest : public testing::SettingsTest {
 protected:
  // Uses the cipher's default key, the one the check decrypts with, so a line made here counts as
  // the installation's own.
  std::string Encrypted(const std::string& line) { return TQVEncrypt().EncryptString(line); }
  std::string Offline(const std::string& name) { return root_.File("Quorlen/Offline/" + name); }

  testing::RunningKeyService keyService_;
  testing::PromptScript prompt_;
};

TEST_F(OfflineFilesTest, EncryptedAndQuotedLinesPassAndNothingIsWrittenBack) {
  // Four lines: encrypted, quoted, empty, encrypted. The quoted and the empty one pass without
  // being ciphertext, and the exact bytes are kept for comparison, line ends included.
  const std::string bytes = Encrypted(kSale) + "\r\n\"a quoted line, read as it stands\"\r\n\r\n" + Encrypted(kSale) + "\r\n";
  root_.Write("Quorlen/Offline/Offline.req", bytes);
  EXPECT_TRUE(DecodeOfflineFile(Offline("Offline.req")));
  EXPECT_EQ(root_.Read("Quorlen/Offline/Offline.req"), bytes);
  EXPECT_TRUE(prompt_->Texts().empty());
}

TEST_F(OfflineFilesTest, LinesThatDoNotDecryptAreNamedAndTheFileIsRefused) {
  TQVEncrypt foreign;
  const std::string otherKey = foreign.EncryptStringWithKey(kSale, "another installation's key");
  const std::string bytes = Encrypted(kSale) + "\r\n" + otherKey + "\r\n" + kSale + "\r\n";
  root_.Write("Quorlen/Offline/Offline.req", bytes);
  testing::TraceCapture trace;
  EXPECT_FALSE(DecodeOfflineFile(Offline("Offline.req")));
  ASSERT_EQ(prompt_->Texts().size(), 1u);
  // Lines count from 1, and the check goes on past the first bad line: one box names them all.
  EXPECT_NE(prompt_->Texts()[0].find("lines 2, 3 of " + Offline("Offline.req")), std::string::npos)
      << prompt_->Texts()[0];
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen Server");
  EXPECT_TRUE(trace.Contains("ERROR: DecodeOfflineFile- the lines 2, 3 of"));
  EXPECT_EQ(root_.Read("Quorlen/Offline/Offline.req"), bytes);
}

TEST_F(OfflineFilesTest, FileNamesBecomeRequestNames) {
  struct Case {
    const char* name;
    const char* result;
  };
  // An ".err" ending is replaced, while a name without a three-letter extension gets ".req" added
  // after all of it. The extension is compared without regard to case.
  const Case cases[] = {
      {"offline.err", "offline.req"},
      {"Offline.REQ", "Offline.REQ"},    // already a request: kept
      {"offline.errx", "offline.errx.req"},  // no three-letter extension
      {"offline", "offline.req"},
  };
  // The first and the last case both end as "offline.req", so each pass removes its result; a file
  // left over would make the last rename fail as taken.
  for (const Case& c : cases) {
    root_.Write(std::string("Quorlen/Offline/") + c.name, "x");
    // The path is passed by reference and comes back as the new name once the file is renamed.
    std::string path = Offline(c.name);
    EXPECT_TRUE(PrepareOfflineFileName(path)) << c.name;
    EXPECT_EQ(path, Offline(c.result));
    EXPECT_TRUE(FileExists(Offline(c.result))) << c.name;
    ::unlink(Offline(c.result).c_str());
  }
  EXPECT_TRUE(prompt_->Texts().empty());
}

TEST_F(OfflineFilesTest, ATakenRequestNameIsWarnedAboutAndNothingMoves) {
  // Different contents in the two files would show if either had replaced the other.
  root_.Write("Quorlen/Offline/offline.err", "error lines");
  root_.Write("Quorlen/Offline/offline.req", "pending lines");
  std::string path = Offline("offline.err");
  EXPECT_FALSE(PrepareOfflineFileName(path));
  // On refusal the caller's path still names the file that exists.
  EXPECT_EQ(path, Offline("offline.err"));
  EXPECT_EQ(prompt_->Texts(),
            std::vector<std::string>{"Error:  Unable to process offline file.  To process the offline file the file "
                                     "must be renamed to offline.req and a file with that name already exists."});
  EXPECT_EQ(root_.Read("Quorlen/Offline/offline.err"), "error lines");
  EXPECT_EQ(root_.Read("Quorlen/Offline/offline.req"), "pending lines");
}

TEST_F(OfflineFilesTest, TheMoveNeverReplacesAWaitingFile) {
  root_.Write("Quorlen/Offline/Offline.req", "new lines");
  root_.Write("Quorlen/LocalTran/offline.req", "waiting lines");
  testing::TraceCapture trace;
  // The second argument is the name the file gets in "LocalTran", here in another case than the
  // source's.
  EXPECT_FALSE(MoveIntoLocalTran(Offline("Offline.req"), "offline.req"));
  EXPECT_EQ(root_.Read("Quorlen/LocalTran/offline.req"), "waiting lines");
  EXPECT_EQ(root_.Read("Quorlen/Offline/Offline.req"), "new lines");
  ASSERT_EQ(prompt_->Texts().size(), 1u);
  EXPECT_NE(prompt_->Texts()[0].find("a file of that name is waiting to be processed"), std::string::npos);
  EXPECT_TRUE(trace.Contains("ERROR: MoveOfflineFile- cannot move"));

  ::unlink(root_.File("Quorlen/LocalTran/offline.req").c_str());
  // The same call succeeds once the name is free, and the source is gone afterwards, so its lines
  // are not left to be fed in twice.
  EXPECT_TRUE(MoveIntoLocalTran(Offline("Offline.req"), "offline.req"));
  EXPECT_EQ(root_.Read("Quorlen/LocalTran/offline.req"), "new lines");
  EXPECT_FALSE(FileExists(Offline("Offline.req")));
}

}  // namespace
}  // namespace quorlen
