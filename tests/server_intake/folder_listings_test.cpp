#include "server/intake/folder_listings.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/system_root.h"
#include "server/intake/folder_scan.h"
#include "server/intake/transact_file_queue.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

class FolderListingsTest : public TempRootTest {
 public:
  FolderListingsTest() {
    // The server's filter of the notifications: request files coming only.
    TFolderWatch::Instance().SetEntryFilter(&TTransactFileQueue::IsRequestArrival, IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    ForceDirectories(root_.File("Tran/Drop"));
    folder_ = root_.File("Tran/Drop");
  }

  // Lists the folder as a pass of the request loop does: the notifications taken first.
  const TFolderListings::TListing& List() {
    TFolderWatch::Instance().Take();
    const TFolderListings::TListing* listing = listings_.List(folder_);
    EXPECT_NE(listing, nullptr);
    return *listing;
  }

  // A file renamed into the folder, as a point of sale drops a request.
  void Arrive(const std::string& name) {
    root_.Write("Tran/" + name, "C1,x\r\n");
    ASSERT_EQ(std::rename(root_.File("Tran/" + name).c_str(), JoinPath(folder_, name).c_str()), 0);
  }

  void Write(const std::string& relative, const std::string& bytes) { root_.Write(relative, bytes); }
  std::string File(const std::string& relative) const { return root_.File(relative); }

  static bool Names(const TFolderListings::TListing& listing, const std::string& name) {
    return std::find(listing.names.begin(), listing.names.end(), name) != listing.names.end();
  }

  TFolderListings listings_;
  std::string folder_;
};

// While a drop arrives, each look adds the names its notifications told,
// without reading the folder's thousands of names again: another file made
// meanwhile (not told) is not seen until the folder is read again. The
// look-ups whatever the case find the new names at once.
TEST_F(FolderListingsTest, ADropStillArrivingAddsTheToldNamesWithoutAReading) {
  Arrive("a.req");
  const TFolderListings::TListing& first = List();
  ASSERT_TRUE(first.fresh);
  if (!first.watched) GTEST_SKIP() << "no notifications for the temporary folder";
  const std::uint64_t read = first.read;
  EXPECT_TRUE(first.heard.empty());

  root_.Write("Tran/Drop/other.txt", "x");
  Arrive("b.req");
  Arrive("c.REQ");
  const TFolderListings::TListing& second = List();
  EXPECT_FALSE(second.fresh);
  EXPECT_EQ(second.read, read);
  EXPECT_EQ(second.heard, (std::vector<std::string>{"b.req", "c.REQ"}));
  EXPECT_TRUE(Names(second, "a.req") && Names(second, "b.req") && Names(second, "c.REQ"));
  EXPECT_FALSE(Names(second, "other.txt"));
  EXPECT_EQ(ScannedSpelling(JoinPath(folder_, "B.REQ")), JoinPath(folder_, "b.req"));
  EXPECT_EQ(ScannedSpelling(JoinPath(folder_, "c.req")), JoinPath(folder_, "c.REQ"));

  // Told twice of one file (made, then closed after writing): named once.
  root_.Write("Tran/Drop/d.req", "C1,x\r\n");
  const TFolderListings::TListing& third = List();
  EXPECT_EQ(third.read, read);
  EXPECT_EQ(std::count(third.names.begin(), third.names.end(), "d.req"), 1);
  EXPECT_GE(std::count(third.heard.begin(), third.heard.end(), "d.req"), 1);

  listings_.Stale(folder_);
  const TFolderListings::TListing& fourth = List();
  EXPECT_TRUE(fourth.fresh);
  EXPECT_GT(fourth.read, read);
  EXPECT_TRUE(fourth.heard.empty());
  EXPECT_TRUE(Names(fourth, "other.txt"));
}

// The folder is read again whenever what was told cannot stand for a
// reading: a request of a base name the folder holds in another spelling
// (its hold or answer of that spelling must be found whatever the case);
// the folder itself moved away and back.
TEST_F(FolderListingsTest, TheFolderIsReadAgainWhenTheToldNamesCannotTellAll) {
  struct TCase {
    const char* what;
    const char* held;  // in the folder at its reading
    void (*change)(FolderListingsTest& test);
  };
  const TCase cases[] = {
      {"a base name held in another case", "R1.ANS", [](FolderListingsTest& test) { test.Arrive("r1.req"); }},
      {"a base name told in another case", nullptr,
       [](FolderListingsTest& test) {
         test.Arrive("s1.req");
         test.List();
         test.Arrive("S1.req");
       }},
      {"the folder moved away and back", nullptr,
       [](FolderListingsTest& test) {
         const std::string away = test.File("Tran/Away");
         ASSERT_EQ(std::rename(test.folder_.c_str(), away.c_str()), 0);
         ASSERT_EQ(std::rename(away.c_str(), test.folder_.c_str()), 0);
         test.Arrive("t1.req");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Arrive("first.req");
    if (c.held != nullptr) Write(std::string("Tran/Drop/") + c.held, "x");
    const TFolderListings::TListing& first = List();
    if (!first.watched) GTEST_SKIP() << "no notifications for the temporary folder";
    const std::uint64_t read = first.read;
    root_.Write("Tran/Drop/unheard.txt", "x");
    c.change(*this);
    const TFolderListings::TListing& again = List();
    EXPECT_TRUE(again.fresh);
    EXPECT_GT(again.read, read);
    EXPECT_TRUE(Names(again, "unheard.txt"));
    ASSERT_EQ(std::system(("rm -f '" + folder_ + "'/*").c_str()), 0);
    listings_.Stale(folder_);
    List();
  }
}

}  // namespace
}  // namespace quorlen
