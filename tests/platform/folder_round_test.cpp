// A round of looks at a list of folders: every folder in the first round and
// after the list is set again; then only those whose notifications told of a
// change, and every round those not found or whose changes go unreported.
#include "platform/folder_round.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/mapped_folders.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;
using TDue = std::vector<std::size_t>;

class FolderRoundTest : public TempRootTest {
 protected:
  FolderRoundTest() {
    for (const char* name : {"A", "B", "C"}) ForceDirectories(root_.File(name));
    for (const char* name : {"A", "B", "C", "D"}) names_.push_back(root_.File(name));
    // Watched already, as the request loop's wake-up watches them.
    for (const std::string& name : names_) (void)TFolderWatch::Instance().Watch(name);
    round_.Reset(names_.size());
  }

  // A round: the folders due, each then looked at. Folder C stands for one
  // on a file system whose changes may go unreported.
  TDue Round() {
    bool all = false;
    const TDue due = round_.Begin(&all);
    EXPECT_EQ(all, due.size() == names_.size());
    for (const std::size_t i : due) {
      TMappedFolders::TLook look;
      const std::string path = folders_.Existing(names_[i], &look);
      round_.Looked(i, path, look.watched && i != 2);
    }
    return due;
  }

  std::vector<std::string> names_;
  TMappedFolders folders_;
  TFolderRound round_;
};

TEST_F(FolderRoundTest, OnlyChangedUnreportedAndMissingFoldersAreLookedAtAgain) {
  ASSERT_GE(TFolderWatch::Instance().Fd(), 0);
  const auto nothing = [] {};
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"nothing changed", nothing},
      {"a file written into B", [&] { root_.Write("B/one.req", "C1"); }},
      {"nothing changed since", nothing},
      {"D made", [&] { ForceDirectories(root_.File("D")); }},
      // Its look watched it anew, which counts as a change: once more.
      {"D found", nothing},
      {"D watched", nothing},
      {"A removed", [&] { ASSERT_EQ(::rmdir(root_.File("A").c_str()), 0); }},
      {"A still missing", nothing},
  };
  const std::vector<TDue> expected = {{2, 3}, {1, 2, 3}, {2, 3}, {2, 3}, {2, 3}, {2}, {0, 2}, {0, 2}};
  EXPECT_EQ(Round(), (TDue{0, 1, 2, 3}));  // the first round: every one
  for (std::size_t step = 0; step < steps.size(); ++step) {
    steps[step].second();
    EXPECT_EQ(Round(), expected[step]) << steps[step].first;
  }
  round_.Reset(names_.size());
  EXPECT_EQ(Round(), (TDue{0, 1, 2, 3}));
}

TEST(FolderWatchJournal, ChangedSinceNamesEachChangedFolderOnceAndMovesTheSerialOn) {
  testing::TempRoot root;
  const std::string a = root.File("A");
  const std::string b = root.File("B");
  ForceDirectories(a);
  ForceDirectories(b);
  TFolderWatch& watch = TFolderWatch::Instance();
  ASSERT_TRUE(watch.Watch(a));
  ASSERT_TRUE(watch.Watch(b));
  std::uint64_t serial = 0;
  std::vector<std::string> changed;
  watch.Take();
  ASSERT_TRUE(watch.ChangedSince(serial, changed));
  changed.clear();
  ASSERT_TRUE(watch.ChangedSince(serial, changed));
  EXPECT_TRUE(changed.empty());

  root.Write("B/x.tmp", "1");
  root.Write("A/y.tmp", "2");
  root.Write("B/z.tmp", "3");
  watch.Take();
  ASSERT_TRUE(watch.ChangedSince(serial, changed));
  EXPECT_EQ(changed, (std::vector<std::string>{a, b}));  // by their last change
  changed.clear();
  ASSERT_TRUE(watch.ChangedSince(serial, changed));
  EXPECT_TRUE(changed.empty());
}

}  // namespace
}  // namespace quorlen
