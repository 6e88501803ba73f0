// What a stop left half done, finished or wiped by the next start: the hidden
// files of a transaction folder (a request being put back, whole requests
// being put back under their name, a hold file of the server's own being
// made) written over and removed, a file that other names hold only unnamed;
// and a file larger than any request taken to be kept encrypted, kept (or,
// its copy whole, written over) and removed, an unfinished copy removed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system_root.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/kept_in_pieces.h"
#include "server/intake/set_aside_folder.h"
#include "server/loop/stop_leftovers.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::TraceCapture;

const std::string kSale = "C1,CL,1,4111111111111111,1205,10.00\r\n";

class StopLeftoversTest : public testing::TempRootTest {
 protected:
  bool Exists(const std::string& relative) const { return FileExists(root_.File(relative)); }
};

TEST_F(StopLeftoversTest, HiddenFilesAStopLeftInATransactionFolderAreWipedAndNothingElse) {
  const struct Case {
    const char* name;
    bool linked;  // another name holds its bytes: only unnamed
    bool wiped;
  } cases[] = {
      {".a.req.1234567.back", false, true},
      {".b.req.whole", false, true},
      {".c.req.whole", true, true},
      {".d.hld.own", false, true},
      // A client's file it still writes, and names that only look alike.
      {".e.req", false, false},
      {".back", false, false},
      {"f.req.back", false, false},
  };
  for (const Case& c : cases) {
    root_.Write(std::string("Tran/M1/") + c.name, kSale);
    if (c.linked) {
      const std::string other = root_.File(std::string("Tran/M1/") + c.name + ".req");
      ASSERT_EQ(::link(root_.File(std::string("Tran/M1/") + c.name).c_str(), other.c_str()), 0);
    }
  }
  // A folder of such a name is none of the server's.
  ASSERT_TRUE(ForceDirectories(root_.File("Tran/M1/.g.req.9.back")));
  TraceCapture trace;
  EXPECT_EQ(WipeWhatAStopLeftHalfDone({"C:\\Tran\\M1", ""}), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("Tran/M1/") + c.name;
    EXPECT_EQ(Exists(path), !c.wiped);
    if (c.linked) {
      EXPECT_EQ(root_.Read(path + ".req"), kSale) << "the bytes another name holds";
    }
    if (c.wiped) {
      EXPECT_TRUE(trace.Contains("Request file " + root_.File(path) + " left by the last run ("));
    }
  }
  EXPECT_TRUE(trace.Contains(root_.File("Tran/M1/.a.req.1234567.back") +
                             " left by the last run (a held request being put back): written over and removed"));
  EXPECT_TRUE(std::filesystem::is_directory(root_.File("Tran/M1/.g.req.9.back")));
}

TEST_F(StopLeftoversTest, AFileTakenToBeKeptEncryptedIsFinishedWhereverTheStopCame) {
  std::string big;
  while (big.size() < 200000) big += kSale;
  const std::string aside = "Quorlen/History/Set aside 2026-12-13 09-08-07/";
  const struct Case {
    const char* name;
    bool unfinished;  // a part of its copy under the unfinished name
    bool whole;       // its copy whole under its name (the file partly written over)
  } cases[] = {
      {"taken.req", false, false},
      {"copying.req", true, false},
      {"copied.req", false, true},
  };
  for (const Case& c : cases) {
    const std::string kept = aside + c.name;
    root_.Write(kept + kTakenToKeep, big);
    if (c.unfinished) root_.Write(kept + ".unfinished", "part");
    if (c.whole) {
      ASSERT_EQ(KeepEncryptedInPieces(root_.File(kept + kTakenToKeep), root_.File(kept)).deleted, true);
      root_.Write(kept + kTakenToKeep, std::string(1000, '\0') + big.substr(1000));
    }
  }
  // An unfinished copy of a file still in its transaction folder, and one
  // a stop cut short before it took its name.
  root_.Write(aside + "other.req.unfinished", "part");
  const std::string cut = aside + ".third.req.0123456789abcdef01234567.tmp";
  root_.Write(cut, "part");
  TraceCapture trace;
  EXPECT_EQ(FinishKeepingLeftByAStop("C:\\Quorlen\\History"), 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = aside + c.name;
    EXPECT_FALSE(Exists(kept + kTakenToKeep));
    EXPECT_FALSE(Exists(kept + ".unfinished"));
    // Kept whole: the copy holds the file as it was before any of it was written over.
    std::string clear;
    const std::string content = root_.Read(kept);
    for (std::size_t at = 0; at < content.size();) {
      const std::size_t end = content.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      std::string piece;
      ASSERT_TRUE(DecryptRequestContent(content.substr(at, end + 2 - at), piece));
      clear += piece;
      at = end + 2;
    }
    EXPECT_TRUE(clear == big);
    EXPECT_TRUE(trace.Contains("Request file " + root_.File(kept + kTakenToKeep) + " left by the last run"));
  }
  EXPECT_FALSE(Exists(aside + "other.req.unfinished"));
  EXPECT_TRUE(trace.Contains("Unfinished encrypted copy " + root_.File(aside + "other.req.unfinished") +
                             " left by the last run: removed"));
  EXPECT_FALSE(Exists(cut));
  EXPECT_TRUE(trace.Contains("Unfinished copy " + root_.File(cut) + " left by the last run: removed"));
  testing::ExpectNoCardNumbers(root_.Path());
}

}  // namespace
}  // namespace quorlen
