// The process's change notifications of folders: a watched folder's count
// stays while nothing changes and grows with every change, whoever makes it;
// a folder that went away has no count; every listener hears each event.
#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/mapped_folders.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Gives each test a folder of its own and a listener that notes the entry names told of it. The
// watch is one object for the whole process and outlives the test. The listener captures `this`,
// so the destructor must remove it, or a later event would call into a fixture that is gone.
class FolderWatchTest : public TempRootTest {
 protected:
  FolderWatchTest() {
    folder_ = root_.File("Merchant1");
    ForceDirectories(folder_);
    // Other folders may be watched through the same object, so events are kept only when they name
    // this test's folder.
    listener_ = watch_.AddListener([this](const TFolderWatch::TEvent& event) {
      if (event.folder == folder_) heard_.push_back(event.name);
    });
  }
  ~FolderWatchTest() override { watch_.RemoveListener(listener_); }

  // Takes in the waiting notifications before it reads the count; without Take a change just made
  // could still be missing from it. A folder with no count fails the test here.
  std::uint64_t Count() {
    watch_.Take();
    std::uint64_t count = 0;
    EXPECT_TRUE(watch_.Generation(folder_, count));
    return count;
  }

  TFolderWatch& watch_ = TFolderWatch::Instance();
  std::string folder_;
  int listener_ = 0;
  std::vector<std::string> heard_;
};

TEST_F(FolderWatchTest, EveryChangeRaisesTheCountAndNothingElseDoes) {
  ASSERT_GE(watch_.Fd(), 0);
  ASSERT_TRUE(watch_.Watch(folder_));
  ASSERT_TRUE(watch_.Watch(folder_));  // twice is once
  std::uint64_t before = Count();
  EXPECT_EQ(Count(), before);  // nothing changed

  // The steps build on each other and must stay in this order: one.tmp is written, renamed to
  // one.req, and one.req is then deleted.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a file written", [&] { root_.Write("Merchant1/one.tmp", "C1"); }},
      {"renamed in", [&] { std::rename(root_.File("Merchant1/one.tmp").c_str(), root_.File("Merchant1/one.req").c_str()); }},
      {"deleted", [&] { ::unlink(root_.File("Merchant1/one.req").c_str()); }},
      {"a folder made in it", [&] { ForceDirectories(root_.File("Merchant1/sub")); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    const std::uint64_t after = Count();
    // One change can raise several events, as a written file is created, modified and closed, so
    // the count need only grow, not grow by one.
    EXPECT_GT(after, before) << what;
    before = after;
  }
  EXPECT_NE(std::find(heard_.begin(), heard_.end(), "one.req"), heard_.end());
}

// With a filter only the entries of interest count and are heard; the
// folder's own events still count.
TEST_F(FolderWatchTest, AFilterLeavesOutTheEntriesOfNoInterest) {
  ASSERT_TRUE(watch_.Watch(folder_));
  // Asked of the system too: the watch made already is asked for them only.
  constexpr std::uint32_t kComing = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;
  // The filter belongs to the process-wide watch, so it is cleared in a destructor: an ASSERT that
  // returns early would otherwise leave it in force for the tests that follow. The unique_ptr lets
  // the test drop it midway as well.
  struct TFilterSet {
    TFilterSet() {
      TFolderWatch::Instance().SetEntryFilter(
          [](std::string_view name, std::uint32_t mask) { return name.ends_with(".req") && (mask & kComing) != 0; },
          kComing);
    }
    ~TFilterSet() { TFolderWatch::Instance().SetEntryFilter(nullptr); }
  };
  auto filtered = std::make_unique<TFilterSet>();
  std::uint64_t before = Count();
  // Names heard before the filter was set would fail the check below that each one ends in .req.
  heard_.clear();

  // The bool says whether the count must grow. Name and kind of event must both fit: renaming
  // one.req to one.hld gives a moved-from event with the right name but a kind outside kComing,
  // and a moved-to event of the right kind but with the wrong name, so neither counts.
  const std::vector<std::tuple<const char*, std::function<void()>, bool>> changes = {
      {"a file of another name written", [&] { root_.Write("Merchant1/one.tmp", "C1"); }, false},
      {"renamed in under a name of interest",
       [&] { std::rename(root_.File("Merchant1/one.tmp").c_str(), root_.File("Merchant1/one.req").c_str()); }, true},
      {"renamed away from it", [&] { std::rename(root_.File("Merchant1/one.req").c_str(), root_.File("Merchant1/one.hld").c_str()); }, false},
      {"deleted under another name", [&] { ::unlink(root_.File("Merchant1/one.hld").c_str()); }, false},
      {"written under a name of interest", [&] { root_.Write("Merchant1/two.req", "C1"); }, true},
      {"deleted under a name of interest", [&] { ::unlink(root_.File("Merchant1/two.req").c_str()); }, false},
  };
  for (const auto& [what, change, counts] : changes) {
    change();
    const std::uint64_t after = Count();
    if (counts) {
      EXPECT_GT(after, before) << what;
    } else {
      EXPECT_EQ(after, before) << what;
    }
    before = after;
  }
  for (const std::string& name : heard_) EXPECT_TRUE(name.ends_with(".req")) << name;
  EXPECT_NE(std::find(heard_.begin(), heard_.end(), "one.req"), heard_.end());

  // The folder itself is never left out.
  std::uint64_t serial = 0;
  // The first call only moves `serial` past the changes made so far. With the list emptied after
  // it, the folder can be named below only for the rename.
  std::vector<std::string> changed;
  (void)watch_.ChangedSince(serial, changed);
  const std::string moved = folder_ + ".moved";
  ASSERT_EQ(std::rename(folder_.c_str(), moved.c_str()), 0);
  watch_.Take();
  changed.clear();
  EXPECT_TRUE(watch_.ChangedSince(serial, changed));
  // The folder must be told under the path it was watched by, though on disk it now has the other
  // name.
  EXPECT_NE(std::find(changed.begin(), changed.end(), folder_), changed.end());
  ASSERT_EQ(std::rename(moved.c_str(), folder_.c_str()), 0);

  // Without the filter every event counts again, a deletion too.
  filtered.reset();
  ASSERT_TRUE(watch_.Watch(folder_));
  root_.Write("Merchant1/three.tmp", "C1");
  // Counted after the write, so that only the deletion can raise it. The filter would have left
  // that out twice over, by its name and by its kind.
  before = Count();
  ASSERT_EQ(::unlink(root_.File("Merchant1/three.tmp").c_str()), 0);
  EXPECT_GT(Count(), before);
}

TEST_F(FolderWatchTest, AFolderThatWentAwayHasNoCountAndIsLookedAtAgain) {
  TMappedFolders folders;
  // The test never calls Watch itself: that Generation has a count below shows that Existing set
  // the watch.
  ASSERT_EQ(folders.Existing(folder_), folder_);
  std::uint64_t count = 0;
  watch_.Take();
  ASSERT_TRUE(watch_.Generation(folder_, count));
  ASSERT_EQ(::rmdir(folder_.c_str()), 0);
  // There is no Take between the rmdir and Generation, so the loss must be known once a new round
  // of looks has begun.
  TMappedFolders::BeginLooks();
  EXPECT_FALSE(watch_.Generation(folder_, count));
  EXPECT_EQ(folders.Existing(folder_), "");
  // Made again: found and watched again.
  ForceDirectories(folder_);
  TMappedFolders::BeginLooks();
  EXPECT_EQ(folders.Existing(folder_), folder_);
  EXPECT_TRUE(watch_.Generation(folder_, count));
}

}  // namespace
}  // namespace quorlen
