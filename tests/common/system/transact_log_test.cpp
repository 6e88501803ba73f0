/*
 * Checks which log entries reach the trace sink under the level stored in the server's ini file.
 * An entry carries an error flag, a level and a text; it is compared with the configured level and
 * then handed unchanged to the sink, which a capture object replaces during a test. The level is
 * kept between entries, so the tests separate a change saved by the program, seen at once, from an
 * edit on disk, seen after a short delay.
 */
#include "common/system/transact_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/settings/monitor_setup.h"
#include "platform/ini_file.h"

#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;
using testing::TraceCapture;

class TransactLogTest : public SettingsTest {
 protected:
  // As the setup dialog saves it; nullptr removes the key.
  static void SaveLevel(const char* level) {
    // The change reaches the disk through UpdateFile, which is also the route that makes a new
    // level count for the very next entry. EditLevel writes the file directly and does not take
    // that route.
    TMemIniFile ini(TMonitorSetup::FileName());
    if (level == nullptr) {
      ini.DeleteKey("LOGGING", "DETAILLEVEL");
    } else {
      ini.WriteString("LOGGING", "DETAILLEVEL", level);
    }
    ASSERT_TRUE(ini.UpdateFile());
  }
  // As the owner edits the file by hand.
  void EditLevel(const std::string& level) {
    WriteInstalled("QorlnSrv.ini", "[LOGGING]\r\nDETAILLEVEL=" + level + "\r\n");
  }
};

TEST_F(TransactLogTest, ConfiguredLevelDecidesWhichEntriesPass) {
  struct Case {
    const char* level;  // nullptr: key absent
    bool detailShown;
    bool basicShown;
  };
  // An entry passes when its level is not above the configured one: "0" lets level 0 through and
  // stops level 1, and "-1" stops both. An absent key and the unreadable "abc" act like "0".
  const Case cases[] = {{nullptr, false, true}, {"0", false, true}, {"1", true, true},
                        {"2", true, true},      {"-1", false, false}, {"abc", false, true}};
  for (const Case& c : cases) {
    SaveLevel(c.level);
    // A new capture for each case keeps texts of the previous case from counting.
    TraceCapture capture;
    TransactLog(false, 0, "basic");
    TransactLog(false, 1, "detail");
    EXPECT_EQ(capture.Contains("basic"), c.basicShown) << (c.level ? c.level : "absent");
    EXPECT_EQ(capture.Contains("detail"), c.detailShown) << (c.level ? c.level : "absent");
    // What a caller asks before it builds an entry says the same.
    EXPECT_EQ(TraceLevelPasses(0), c.basicShown) << (c.level ? c.level : "absent");
    EXPECT_EQ(TraceLevelPasses(1), c.detailShown) << (c.level ? c.level : "absent");
  }
}

TEST_F(TransactLogTest, ALevelSavedByTheProgramTakesEffectWithTheNextEntry) {
  TraceCapture capture;
  TransactLog(false, 1, "first");
  SaveLevel("1");
  TransactLog(false, 1, "second");
  SaveLevel("-1");
  TransactLog(false, 0, "third");
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"second"});
}

// The level is not read for every entry; an edit by hand is seen within a
// second, and then for good.
TEST_F(TransactLogTest, ALevelEditedOnDiskTakesEffectWithinASecond) {
  TraceCapture capture;
  TransactLog(false, 1, "before");
  EditLevel("1");
  int tries = 0;
  // Ends as soon as the entry is seen; otherwise it gives up after roughly ten seconds, which
  // leaves slow machines ample room.
  while (!capture.Contains("after") && ++tries < 1000) {
    TransactLog(false, 1, "after");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(capture.Contains("after"));
  EXPECT_FALSE(capture.Contains("before"));
  TransactLog(false, 1, "then");
  EXPECT_TRUE(capture.Contains("then"));
}

TEST_F(TransactLogTest, EntriesPassUnchangedWithTheirErrorFlag) {
  TraceCapture capture;
  TransactLog(true, 0, "ERROR: Purchase- host down");
  TransactLog(false, 0, "~LINE~");
  const auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].isError);
  EXPECT_EQ(entries[0].text, "ERROR: Purchase- host down");
  EXPECT_FALSE(entries[1].isError);
  EXPECT_EQ(entries[1].text, "~LINE~");
}

TEST_F(TransactLogTest, WithoutASinkOrWithAFailingSinkTheCallerGoesOn) {
  const TraceSink previous = SetTraceSink(nullptr);
  EXPECT_NO_THROW(TransactLog(false, 0, "nobody listens"));
  // Logging must not stop the work being logged, so an exception from the sink may not reach the
  // caller.
  SetTraceSink([](bool, const std::string&) { throw std::runtime_error("window gone"); });
  EXPECT_NO_THROW(TransactLog(true, 0, "lost"));
  SetTraceSink(previous);
}

}  // namespace
}  // namespace quorlen
