// The link's rules that need no line: the result map, what a sent entry of
// the traffic log keeps, and the windows the environment may shorten.
#include <gtest/gtest.h>

#include <cstdlib>

#include "linkservers/link/link_windows.h"
#include "linkservers/link/ms_since_midnight.h"
#include "linkservers/link/msg_agent.h"
#include "linkservers/link/traffic_log.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using std::chrono::milliseconds;

TEST(LinkResultTest, EachLinkStatusMapsToItsInternalCode) {
  // The sign is dropped, so -11 maps like 11, and only the low 16 bits count, so 65536 + 2 maps
  // like 2. The unlisted status 1000 gets -1028, the same code as 1 and 36.
  const std::pair<int, int> cases[] = {
      {0, 0},         {1, -1028},     {2, -1029},     {3, -1010},     {5, -1014},     {6, -1015},
      {7, -1016},     {9, -1018},     {11, -1020},    {-11, -1020},   {12, -1021},    {13, -1008},
      {14, -1022},    {19, -1027},    {20, -4000},    {32, -4012},    {-32, -4012},   {35, -4015},
      {36, -1028},    {-36, -1028},   {1000, -1028},  {65536 + 2, -1029}};
  for (const auto& [status, code] : cases) EXPECT_EQ(CMsgAgent::MapLinkResult(status), code) << status;
}

TEST(TrafficLogTest, ASentEntryKeepsTheMessageOnlyUpToItsThirdSeparator) {
  const std::string fs(1, 0x1C);
  // The cut falls right after the third separator, so the card number in the fourth field is
  // replaced by "...". A message with fewer separators is kept whole, and the dots are still
  // added.
  const std::pair<std::string, std::string> cases[] = {
      {"*02R" + fs + "B" + fs + "CM1000100" + fs + "4111111111111111" + fs + "1229",
       "*02R" + fs + "B" + fs + "CM1000100" + fs + "..."},
      {"*02R" + fs + "B" + fs + "CM1000100" + fs, "*02R" + fs + "B" + fs + "CM1000100" + fs + "..."},
      // E-check bodies: up to the kind after ":SPKT:".
      {"\x02LOC:SPKT:71:CR:T123456789A:25.00:25.00:DDL123\x03x", "\x02LOC:SPKT:71..."},
      {"\x02LOC:SPKT:L:NA=1,AA100,NV0,AV0\x03x", "\x02LOC:SPKT:L..."},
      {"\x02LOC:SPKT:\x03x", "\x02LOC:SPKT:..."},
      {"*02R" + fs + "B", "*02R" + fs + "B..."},
      {"", "..."},
  };
  for (const auto& [message, kept] : cases) EXPECT_EQ(CTxRxLog::SentPart(message), kept) << message;
}

TEST(TrafficLogTest, TheMillisecondsComeFromTheSystemClockInUtc) {
  testing::TempRoot root;
  // The time is 20000 whole days plus 1 h 2 min 3.004 s: 3600000 + 120000 + 3000 + 4 = 3723004 ms.
  // Whole days must fall away.
  SetClockForTesting([] { return TimePoint(milliseconds(86400000LL * 20000 + 3723004)); });
  EXPECT_EQ(GetMsSinceMidnight(), 3723004);
  ResetClockForTesting();
}

TEST(LinkWindowsTest, TheEnvironmentOnlyShortensTheWindows) {
  ::setenv(kLinkWindowsVariable, "carrier=2000,enq=90000,frame=x,deadline=-5,bogus=1,drop=0,overhead=100", 1);
  // A value counts only if it is a number from zero up to the default: 90000 exceeds 20000, "x"
  // and -5 are refused, and 0 is accepted.
  const TLinkWindows w = LinkWindows();
  ::unsetenv(kLinkWindowsVariable);
  EXPECT_EQ(w.Carrier, milliseconds(2000));
  EXPECT_EQ(w.Enq, milliseconds(20000));
  EXPECT_EQ(w.Frame, milliseconds(30000));
  EXPECT_EQ(w.Deadline, milliseconds(30000));
  EXPECT_EQ(w.DropWait, milliseconds(0));
  EXPECT_EQ(w.DialOverhead, milliseconds(100));

  // With the variable gone the defaults return, so nothing is remembered from the first call.
  const TLinkWindows defaults = LinkWindows();
  EXPECT_EQ(defaults.Carrier, milliseconds(25000));
  // Two numbers, each dialled at least once.
  EXPECT_EQ(DiallingBudget(defaults, 0), 2 * milliseconds(25000 + 20000 + 35000));
  // One dial may take 80000 ms, so three rounds over two numbers give 480000 ms.
  EXPECT_EQ(DiallingBudget(defaults, 3), 6 * milliseconds(25000 + 20000 + 35000));
}

}  // namespace
}  // namespace quorlen
