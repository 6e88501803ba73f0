/*
 * Feeds card swipes and keyed account numbers to TCCUtil and checks the account, name, expiry and
 * track data it fills in. Each case first writes the server settings, because DEFAULTTRACK decides
 * which track ends up in DefaultTrackData. ParseSwipe then fills the parser's public fields, which
 * the tests read back, with Found condensing the four sentinel fields into one text. The last test
 * covers the free functions that return track data directly, using sentinels set in the same file.
 */
#include "common/cards/cc_util.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings/monitor_setup.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// After the second caret of track 1, and after the equals sign of track 2, the expiry comes as
// year and month: 2512 gives year 25 and month 12. The bare forms are the same tracks without
// their start and end sentinels, which is how the parser hands them back.
const std::string kTrack1 = "%B4111111111111111^DOE/JOHN ^2512101000000000?";
const std::string kTrack2 = ";4111111111111111=25121010000000000?";
const std::string kTrack1Bare = "B4111111111111111^DOE/JOHN ^2512101000000000";
const std::string kTrack2Bare = "4111111111111111=25121010000000000";
const std::string kAccount = "4111111111111111";

// An ASSERT needs a function returning void, and its failure leaves only this helper, not the
// calling test.
void WriteServerSettings(const std::string& text) {
  ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(), text));
}

// The cases are filled by position and nearly all members are strings, so two swapped values would
// still compile. Keep the order when adding a member.
struct SwipeCase {
  const char* what;
  std::string swipe;
  int defaultTrack;
  bool ok;
  std::string account;
  std::string name;
  std::string expYear;
  std::string expMonth;
  std::string track1;
  std::string track2;
  std::string defaultTrackData;
  std::string found;  // track-1 start, end, track-2 start, end, '.' for none
};

// Writes a dot for an empty sentinel so that each position keeps its meaning: "..;?" says that
// only track 2 had its start and end characters.
std::string Found(const TCCUtil& p) {
  std::string out;
  for (const std::string* s :
       {&p.Track1StartChar, &p.Track1EndChar, &p.Track2StartChar, &p.Track2EndChar}) {
    out += s->empty() ? "." : *s;
  }
  return out;
}

class SwipeTest : public TempRootTest {};

TEST_F(SwipeTest, EverySwipeForm) {
  // A vertical bar in a swipe marks a line end. Two tracks need either sentinels or line ends to
  // be told apart; with neither, the swipe is refused and every field stays empty. When the
  // preferred track is absent, DefaultTrackData takes the one that is there. An account alone in
  // track 2 sentinels fills DefaultTrackData but not Track2Data, and a keyed account fills
  // neither. Of the keyed lengths tried, 16 digits pass while 12 and 17 fail.
  const SwipeCase cases[] = {
      {"both tracks with sentinels, track 1 preferred", kTrack1 + kTrack2, 1, true, kAccount,
       "DOE/JOHN", "25", "12", kTrack1Bare, kTrack2Bare, kTrack1Bare, "%???"},
      {"both tracks with sentinels, track 2 preferred", kTrack1 + kTrack2, 2, true, kAccount,
       "DOE/JOHN", "25", "12", kTrack1Bare, kTrack2Bare, kTrack2Bare, "%???"},
      {"both tracks with line ends", kTrack1 + "|" + kTrack2 + "|", 1, true, kAccount, "DOE/JOHN",
       "25", "12", kTrack1Bare, kTrack2Bare, kTrack1Bare, "%?;?"},
      {"both tracks, no sentinels, line ends", kTrack1Bare + "|" + kTrack2Bare + "|", 2, true,
       kAccount, "DOE/JOHN", "25", "12", kTrack1Bare, kTrack2Bare, kTrack2Bare, "...."},
      {"both tracks, no sentinels, no line ends", kTrack1Bare + kTrack2Bare, 1, false, "", "", "",
       "", "", "", "", "...."},
      {"track 2 first", kTrack2 + kTrack1, 1, true, kAccount, "DOE/JOHN", "25", "12", kTrack1Bare,
       kTrack2Bare, kTrack1Bare, "%?;?"},
      {"track 2 first with line ends", kTrack2 + "|" + kTrack1 + "|", 2, true, kAccount,
       "DOE/JOHN", "25", "12", kTrack1Bare, kTrack2Bare, kTrack2Bare, "%?;?"},
      {"track 2 alone", kTrack2, 1, true, kAccount, "", "25", "12", "", kTrack2Bare, kTrack2Bare,
       "..;?"},
      {"track 1 alone", kTrack1, 2, true, kAccount, "DOE/JOHN", "25", "12", kTrack1Bare, "",
       kTrack1Bare, "%?.."},
      {"lower case", "%b4111111111111111^doe/john ^2512101000000000?", 1, true, kAccount,
       "DOE/JOHN", "25", "12", kTrack1Bare, "", kTrack1Bare, "%?.."},
      {"track 2 account only", ";4111111111111111?", 1, true, kAccount, "", "", "", "", "",
       kAccount, "...."},
      {"track 2 account only, too short", ";411111111111?", 1, false, "", "", "", "", "", "", "",
       "...."},
      {"keyed with blanks", "4111 1111 1111 1111", 1, true, kAccount, "", "", "", "", "", "",
       "...."},
      {"keyed twelve digits", "411111111111", 1, false, "", "", "", "", "", "", "", "...."},
      {"keyed seventeen digits", "41111111111111111", 1, false, "", "", "", "", "", "", "",
       "...."},
      {"empty", "", 1, false, "", "", "", "", "", "", "", "...."},
  };
  for (const SwipeCase& c : cases) {
    // The settings are written before the parser is created, so the wanted track is in place
    // whenever the parser reads it.
    WriteServerSettings("[DEFAULT]\r\nDEFAULTTRACK=" + std::to_string(c.defaultTrack) + "\r\n");
    TCCUtil parser;
    EXPECT_EQ(parser.ParseSwipe(c.swipe), c.ok) << c.what;
    EXPECT_EQ(parser.Account, c.account) << c.what;
    EXPECT_EQ(parser.CardholderName, c.name) << c.what;
    EXPECT_EQ(parser.ExpYear, c.expYear) << c.what;
    EXPECT_EQ(parser.ExpMonth, c.expMonth) << c.what;
    EXPECT_EQ(parser.Track1Data, c.track1) << c.what;
    EXPECT_EQ(parser.Track2Data, c.track2) << c.what;
    EXPECT_EQ(parser.DefaultTrackData, c.defaultTrackData) << c.what;
    EXPECT_EQ(Found(parser), c.found) << c.what;
  }
}

// One parser may serve several swipes, so a refused one has to clear the fields, or the previous
// card's data would pass for the new card's.
TEST_F(SwipeTest, AFailedParseLeavesNothingOfTheLastOne) {
  TCCUtil parser;
  ASSERT_TRUE(parser.ParseSwipe(kTrack1 + kTrack2));
  EXPECT_FALSE(parser.ParseSwipe("12345"));
  EXPECT_EQ(parser.Account, "");
  EXPECT_EQ(parser.Track1Data, "");
  EXPECT_EQ(parser.CardholderName, "");
  EXPECT_EQ(Found(parser), "....");
}

TEST_F(SwipeTest, MissingSeparatorsInsideATrackStillParse) {
  // One '^' only: no name, and the expiry comes from the first characters.
  TCCUtil parser;
  EXPECT_TRUE(parser.ParseSwipe("%B4111111111111111^DOE?"));
  EXPECT_EQ(parser.Account, kAccount);
  EXPECT_EQ(parser.CardholderName, "");
  EXPECT_EQ(parser.ExpYear, "%B");
  EXPECT_EQ(parser.ExpMonth, "41");
}

TEST(SwipeHelpers, CountAndNthPosition) {
  EXPECT_EQ(TCCUtil::CountChar("a|b|c", '|'), 2);
  // Positions count from 1, which leaves 0 free to mean that there is no such occurrence.
  EXPECT_EQ(TCCUtil::NthCharPos("a^b^", '^', 1), 2);
  EXPECT_EQ(TCCUtil::NthCharPos("a^b^", '^', 2), 0);  // the last character never counts
  EXPECT_EQ(TCCUtil::NthCharPos("a^b", '^', 3), 0);
}

TEST_F(SwipeTest, OneTrackWrappersAndConfiguredSentinels) {
  WriteServerSettings(
      "[DEFAULT]\r\nDEFAULTTRACK=2\r\n[CCTRACK]\r\nTRACK1SENTINAL=%?\r\nTRACK2SENTINAL=;=\r\n");
  EXPECT_EQ(GetTrack2(kTrack1 + kTrack2), kTrack2Bare);
  // Unlike DefaultTrackData, GetTrack2 does not fall back to track 1: a swipe without track 2
  // gives an empty text.
  EXPECT_EQ(GetTrack2(kTrack1), "");
  EXPECT_EQ(GetTrack2("garbage"), "");
  // Track 2 is the default here and the equals sign is among its configured sentinels, so the 16
  // account digits run straight into the 17 that follow.
  EXPECT_EQ(SwipeTrackData(kTrack1 + kTrack2), "411111111111111125121010000000000");
  // The characters are removed wherever they stand, not just at the ends of the text.
  EXPECT_EQ(RemoveTrackSentinalCharacters("%AB;C=D?"), "ABCD");
}

}  // namespace
}  // namespace quorlen
