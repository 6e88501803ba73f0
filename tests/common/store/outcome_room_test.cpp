// The free-space floor below which nothing that moves money goes to a host:
// read from the server's settings, told once per episode of a full disk.
#include "common/store/outcome_room.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/system_helpers.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

class OutcomeRoomTest : public testing::TempRootTest {
 protected:
  void SetFloor(const std::string& megabytes) {
    TMemIniFile settings(MapPath(InstallDir() + "\\QorlnSrv.ini"));
    settings.WriteString("SETUP", "MINFREESPACEMB", megabytes);
    ASSERT_TRUE(settings.UpdateFile());
  }
};

TEST_F(OutcomeRoomTest, TheFloorIsTheSettingOrItsDefault) {
  const struct {
    const char* value;
    int64_t floor;
  } cases[] = {{nullptr, kDefaultFreeSpaceFloorMB},
               {"0", 0},
               {"500", 500},
               {"+500", 500},
               {"8796093022207", kMaxFreeSpaceFloorMB},
               {"-3", kDefaultFreeSpaceFloorMB},
               {"many", kDefaultFreeSpaceFloorMB},
               {"12abc", kDefaultFreeSpaceFloorMB},
               {"", kDefaultFreeSpaceFloorMB},
               // Megabytes whose bytes overflow, and beyond what a number holds.
               {"8796093022208", kDefaultFreeSpaceFloorMB},
               {"99999999999999", kDefaultFreeSpaceFloorMB},
               {"99999999999999999999999", kDefaultFreeSpaceFloorMB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "missing" : c.value);
    if (c.value != nullptr) SetFloor(c.value);
    EXPECT_EQ(FreeSpaceFloorMB(), c.floor);
  }
}

TEST_F(OutcomeRoomTest, AFloorOutOfRangeIsTracedOnceAndKeepsTheCheckOn) {
  const testing::TraceCapture trace;
  SetFloor("99999999999999");
  EXPECT_EQ(FreeSpaceFloorMB(), kDefaultFreeSpaceFloorMB);
  EXPECT_EQ(FreeSpaceFloorMB(), kDefaultFreeSpaceFloorMB);
  ASSERT_EQ(trace.Entries().size(), 1u);
  EXPECT_TRUE(trace.Entries()[0].isError);
  EXPECT_NE(trace.Entries()[0].text.find("MINFREESPACEMB=99999999999999"), std::string::npos) << trace.Entries()[0].text;
}

TEST_F(OutcomeRoomTest, AFloorAboveWhatIsFreeRefusesAndIsToldOncePerEpisode) {
  const testing::AuditCapture audit;
  const testing::TraceCapture trace;
  SetFloor("0");
  EXPECT_TRUE(RoomForOutcomes("Sale", "Quorlen Server"));
  // More than any disk of a test machine holds.
  SetFloor("1000000000000");
  EXPECT_FALSE(RoomForOutcomes("Sale", "Quorlen Server"));
  EXPECT_FALSE(RoomForOutcomes("Sale", "Quorlen Server"));
  EXPECT_EQ(audit.Entries().size(), 1u);
  ASSERT_EQ(trace.Entries().size(), 1u);
  EXPECT_TRUE(trace.Entries()[0].isError);
  EXPECT_NE(trace.Entries()[0].text.find(kDiskFullText), std::string::npos) << trace.Entries()[0].text;
  // Room comes back, and a second episode is told again.
  SetFloor("1");
  EXPECT_TRUE(RoomForOutcomes("Sale", "Quorlen Server"));
  SetFloor("1000000000000");
  EXPECT_FALSE(RoomForOutcomes("Sale", "Quorlen Server"));
  EXPECT_EQ(audit.Entries().size(), 2u);
}

// A step's folders on file systems of their own: the one with the least
// room refuses, and is named, however much room the root's file system has;
// a folder not made yet is measured where it would be made.
TEST_F(OutcomeRoomTest, EachFolderAStepWritesIsMeasuredTheFullestRefuses) {
  constexpr int64_t kMB = 1024 * 1024;
  constexpr int64_t kMargin = 1024;  // megabytes the free space of either may change by meanwhile
  const std::string root = QuorlenRoot();
  const std::string other = "/dev/shm";
  const int64_t rootFree = FreeBytesAt(root) / kMB;
  const int64_t otherFree = FreeBytesAt(other) / kMB;
  if (otherFree < 0 || rootFree < otherFree + 3 * kMargin) {
    GTEST_SKIP() << other << " is no smaller file system of its own here";
  }
  const testing::TraceCapture trace;
  SetFloor(std::to_string(otherFree + kMargin));
  EXPECT_TRUE(RoomForOutcomes("Sale", "Quorlen Server"));
  EXPECT_TRUE(RoomForOutcomes("Sale", "Quorlen Server", {root, root + "/not/made/yet"}));
  EXPECT_FALSE(RoomForOutcomes("Sale", "Quorlen Server", {root, other + "/not/made/yet"}));
  std::string told;
  for (const auto& entry : trace.Entries()) {
    if (entry.text.find(kDiskFullText) != std::string::npos) told += entry.text + "\n";
  }
  EXPECT_NE(told.find("MB free in " + other + "/not/made/yet, at least"), std::string::npos) << told;
  // A folder that cannot be measured at all leaves the others to decide.
  EXPECT_EQ(FreeBytesAt(""), -1);
}

}  // namespace
}  // namespace quorlen
