// How long a restart keeps what a point of sale may still wait for: the
// terminal's own waits by default (its transaction time-out for a request
// not yet taken, and that with the hold ceiling for one the server held), or
// the administrator's "ANSWERWAITTIME" for all three; and the moments a start
// measures them from, on the boot's clock where the wall clock was set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "common/settings/monitor_setup.h"
#include "common/system/system_helpers.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/loop/restart_window.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using std::chrono::seconds;

constexpr std::int64_t kSecond = 1'000'000'000;

class PointOfSaleWaitsTest : public testing::TempRootTest {
 protected:
  static void Set(const std::string& file, const char* section, const char* key, const std::string& value) {
    TMemIniFile ini(file);
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.UpdateFile());
  }
  static std::string TerminalSettings() { return MapPath(JoinPath(InstallDir(), "Quorlen.ini")); }
};

TEST_F(PointOfSaleWaitsTest, TheTerminalsWaitsUnlessTheAdministratorSetsTheLongest) {
  const struct {
    const char* what;
    const char* answerWait;       // nullptr: absent
    const char* transactionTime;  // nullptr: absent
    seconds answer, sent, held;
  } cases[] = {
      {"the terminal's defaults", nullptr, nullptr, seconds(600), seconds(90), seconds(690)},
      {"the terminal's own time-out", nullptr, "45", seconds(600), seconds(45), seconds(645)},
      {"a time-out that is no time", nullptr, "0", seconds(600), seconds(90), seconds(690)},
      {"a time-out that is no number", nullptr, "soon", seconds(600), seconds(90), seconds(690)},
      {"the administrator's longest wait", "1200", "45", seconds(1200), seconds(1200), seconds(1200)},
      {"a setting out of range", "0", nullptr, seconds(600), seconds(90), seconds(690)},
      {"a setting that is no number", "ten minutes", "30", seconds(600), seconds(30), seconds(630)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set(TMonitorSetup::FileName(), "SETUP", "ANSWERWAITTIME", c.answerWait != nullptr ? c.answerWait : "");
    Set(TerminalSettings(), "GENERAL", "TRANSACTIONTIMEOUT", c.transactionTime != nullptr ? c.transactionTime : "");
    const TPointOfSaleWaits waits = PointOfSaleWaits();
    EXPECT_EQ(waits.answer, c.answer);
    EXPECT_EQ(waits.sent, c.sent);
    EXPECT_EQ(waits.held, c.held);
  }
}

// A request written before the wait began, counting back from the start, and
// the clock set forward since the last run: its requests are stamped on the
// clock of then, earlier by as much.
TEST_F(PointOfSaleWaitsTest, ARequestIsWaitedForFromItsWritingOnEitherClock) {
  const TBootMoment now{1'800'000'000 * kSecond, 7200 * kSecond, "boot-1"};
  const std::int64_t start = now.wall - kSecond;
  const seconds wait(90);
  const std::int64_t bound = start - 90 * kSecond;
  const auto ago = [&](std::int64_t wallAgo, std::int64_t bootAgo, const char* boot) {
    return TBootMoment{now.wall - wallAgo, now.boot - bootAgo, boot};
  };
  const struct {
    const char* what;
    TBootMoment lastRan;
    std::int64_t since;
  } cases[] = {
      {"no mark", {}, bound},
      {"a moment ago", ago(5 * kSecond, 5 * kSecond, "boot-1"), bound},
      {"an hour ago", ago(3600 * kSecond, 3600 * kSecond, "boot-1"), bound},
      {"clock set an hour forward", ago(3605 * kSecond, 5 * kSecond, "boot-1"), bound - 3600 * kSecond},
      {"clock set an hour back", ago(5 * kSecond - 3600 * kSecond, 5 * kSecond, "boot-1"), bound},
      {"another boot", ago(5 * kSecond, -3600 * kSecond, "boot-0"), bound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RequestsWrittenSince(c.lastRan, now, wait, start), c.since);
  }
}

// A request the last run held is waited for as long as the terminal waits
// for a held one, counted from its taking: back from the mark by what is
// left of that wait after the stop; after a longer stop, none is.
TEST_F(PointOfSaleWaitsTest, AHeldRequestIsWaitedForWithinTheHeldWaitOfItsTaking) {
  const TBootMoment now{1'800'000'000 * kSecond, 7200 * kSecond, "boot-1"};
  const seconds wait(690);
  const auto ago = [&](std::int64_t wallAgo, std::int64_t bootAgo, const char* boot) {
    return TBootMoment{now.wall - wallAgo, now.boot - bootAgo, boot};
  };
  const struct {
    const char* what;
    TBootMoment lastRan;
    std::int64_t since;  // 0: none
  } cases[] = {
      {"no mark", {}, 0},
      {"killed, started 5 s later", ago(5 * kSecond, 5 * kSecond, "boot-1"), now.wall - 690 * kSecond},
      {"down as long as the wait", ago(690 * kSecond, 690 * kSecond, "boot-1"), now.wall - 690 * kSecond},
      {"down longer", ago(691 * kSecond, 691 * kSecond, "boot-1"), 0},
      // On the boot clock: the holds are stamped on the last run's wall clock.
      {"clock set an hour forward", ago(3605 * kSecond, 5 * kSecond, "boot-1"), now.wall - 3600 * kSecond - 690 * kSecond},
      {"clock set back, down too long", ago(5 * kSecond, 691 * kSecond, "boot-1"), 0},
      {"a mark of no boot", ago(100 * kSecond, 0, ""), now.wall - 690 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HeldRequestsSince(c.lastRan, now, wait), c.since);
  }
}

}  // namespace
}  // namespace quorlen
