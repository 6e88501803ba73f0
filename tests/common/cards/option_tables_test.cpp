/*
 * Checks the lookups between option texts and their numbers: state codes for checks, check service
 * names, and the names for address and card code support. Most are plain table lookups tested
 * without files. The index of a check service also depends on the credit processor in the
 * settings, so its test stands apart and uses the temporary root.
 */
#include "common/cards/option_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// One state with its code in each of the two numberings; the service number decides which applies.
struct StateCase {
  const char* state;
  int tarnwell;  // code for services 8 and 9; 0 refused there
  int other;     // code for every other service
};

// The full table: a wrong or missing row is a check sent with the wrong state.
const StateCase kStates[] = {
    {"AL", 2, 38},  {"AK", 1, 32},  {"AZ", 3, 9},   {"AR", 4, 5},   {"CA", 5, 6},
    {"CO", 7, 7},   {"CT", 8, 8},   {"DE", 9, 4},   {"DC", 10, 51}, {"FL", 11, 30},
    {"GA", 12, 10}, {"HI", 13, 11}, {"ID", 14, 12}, {"IL", 15, 13}, {"IN", 16, 14},
    {"IA", 17, 15}, {"KS", 18, 16}, {"KY", 19, 17}, {"LA", 20, 18}, {"ME", 21, 19},
    {"MD", 22, 20}, {"MA", 23, 21}, {"MI", 24, 22}, {"MN", 25, 23}, {"MS", 26, 24},
    {"MO", 27, 25}, {"MT", 28, 26}, {"NE", 29, 27}, {"NV", 30, 28}, {"NH", 31, 29},
    {"NJ", 32, 2},  {"NM", 33, 31}, {"NY", 34, 3},  {"NC", 35, 33}, {"ND", 36, 34},
    {"OH", 37, 35}, {"OK", 38, 36}, {"OR", 39, 37}, {"PA", 40, 1},  {"RI", 41, 39},
    {"SC", 42, 40}, {"SD", 43, 41}, {"TN", 44, 42}, {"TX", 45, 43}, {"UT", 46, 44},
    {"VT", 47, 45}, {"VA", 48, 46}, {"WA", 49, 47}, {"WV", 50, 48}, {"WI", 51, 49},
    {"WY", 52, 50}, {"AB", 61, 52}, {"BC", 62, 53}, {"MB", 63, 54}, {"NB", 64, 55},
    {"NF", 65, 56}, {"NT", 71, 57}, {"NS", 66, 58}, {"ON", 67, 59}, {"PE", 68, 60},
    {"PQ", 69, 61}, {"SK", 70, 62}, {"YT", 72, 63}, {"PR", 92, 69}, {"OC", 0, 70},
    {"SS", 0, 71},  {"VI", 91, 77}, {"MR", 98, 99},
};

TEST(StateCodes, BothServiceColumns) {
  for (const StateCase& s : kStates) {
    for (const int service : {8, 9}) {
      // No row holds -5, so a refused state such as OC under service 8 passes only if the code was
      // really set to 0.
      int code = -5;
      EXPECT_EQ(StateToCheckStateCode(s.state, service, code), s.tarnwell != 0) << s.state;
      EXPECT_EQ(code, s.tarnwell) << s.state << " service " << service;
    }
    // Even -1, which is no service, falls to the second column and is not refused.
    for (const int service : {0, 1, 4, 5, 10, -1}) {
      int code = -5;
      EXPECT_TRUE(StateToCheckStateCode(s.state, service, code)) << s.state;
      EXPECT_EQ(code, s.other) << s.state << " service " << service;
    }
  }
}

TEST(StateCodes, NumbersAndOtherTexts) {
  struct Case {
    const char* state;
    int service;
    bool ok;
    int code;  // -5: left as it was
  };
  // Refusals come in two kinds. Text that is empty or longer than two characters leaves the code
  // alone, at -5; two characters that match nothing, such as "ca" or "XX", set it to 0. Numbers up
  // to 99 pass through unchanged in either numbering.
  for (const Case& c : {Case{"42", 8, true, 42}, Case{"42", 0, true, 42}, Case{"0", 9, true, 0},
                        Case{"99", 3, true, 99}, Case{"100", 3, false, -5},
                        Case{"ABC", 3, false, -5}, Case{"", 3, false, -5},
                        Case{"-1", 3, false, 0}, Case{"ca", 8, false, 0},
                        Case{"XX", 3, false, 0}}) {
    int code = -5;
    EXPECT_EQ(StateToCheckStateCode(c.state, c.service, code), c.ok) << c.state;
    EXPECT_EQ(code, c.code) << c.state;
  }
}

TEST(OptionNames, CheckServiceAndAvsNames) {
  EXPECT_EQ(CheckVerTypeName(0), "None");
  EXPECT_EQ(CheckVerTypeName(5), "TeleCheck");
  EXPECT_EQ(CheckVerTypeName(10), "Tarnwell eCheck");
  // Numbers outside 0 to 10 give the text "0", not "None".
  EXPECT_EQ(CheckVerTypeName(11), "0");
  EXPECT_EQ(CheckVerTypeName(-1), "0");

  EXPECT_EQ(AvsCvv2SupportIndex("None"), 0);
  EXPECT_EQ(AvsCvv2SupportIndex("AVS only"), 1);
  EXPECT_EQ(AvsCvv2SupportIndex("AVS & CVC\\CVV2"), 2);
  // Case counts, and an unknown name falls back to 0, the same index as "None".
  EXPECT_EQ(AvsCvv2SupportIndex("avs only"), 0);
  EXPECT_EQ(AvsCvv2SupportName(1), "AVS only");
  EXPECT_EQ(AvsCvv2SupportName(2), "AVS & CVC\\CVV2");
  for (const int i : {0, -1, 3, 7}) EXPECT_EQ(AvsCvv2SupportName(i), "None") << i;
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

using testing::TempRootTest;

TEST_F(TempRootTest, CheckServiceIndexFollowsTheCreditProcessor) {
  EXPECT_EQ(CheckVerTypeIndex("TeleCheck"), 5);
  EXPECT_EQ(CheckVerTypeIndex("Tarnwell eCheck"), 10);
  EXPECT_EQ(CheckVerTypeIndex("telecheck"), 0);
  EXPECT_EQ(CheckVerTypeIndex(""), 0);
  // From here on the name no longer matters: TeleCheck moves from 5 to 1, and even "None" gives 1.
  root_.Write("TWL/DezOri.INI", "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n");
  EXPECT_EQ(CheckVerTypeIndex("TeleCheck"), 1);
  EXPECT_EQ(CheckVerTypeIndex("None"), 1);
}

}  // namespace
}  // namespace quorlen
