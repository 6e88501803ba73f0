/*
 * Pins the helpers that turn stored card, gift and zone data into report text, mostly by running
 * tables of inputs and expected results through them. The card tests take one classification at
 * two levels: first the numeric type, then the brand name. Both levels separate an account of no
 * known brand, which gives 0 or "Unknown", from leading text that is no number, which raises
 * EQuorlenError. There is no fixture, so a new case usually needs just a new table row.
 */
#include "common/store/report_utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "tests/support/scoped_time_zone.h"

namespace quorlen {
namespace {

TEST(ReportUtilityTest, CardTypeByLeadingDigits) {
  struct Case {
    const char* account;
    int type;
  };
  // Many rows sit on either side of a limit: 12 digits give 0 and 13 give a brand, 305 is type 4
  // but 306 is 0, 3589 is type 7 but 3590 is 0. A leading X gives 0 without raising.
  const Case cases[] = {
      {"", 0},
      {"411111111111", 0},            // 12 digits: too short
      {"4111111111111", 2},           // 13 digits
      {"X111111111111111", 0},        // masked
      {"5012345678901234", 1},
      {"5512345678901234", 1},
      {"5612345678901234", 0},
      {"3412345678901234", 3},
      {"3712345678901234", 3},
      {"6011123456789012", 5},
      {"6512345678901234", 5},
      {"6221234567890123", 5},
      {"6441123456789012", 0},
      {"3001234567890123", 4},
      {"3051234567890123", 4},
      {"3061234567890123", 0},
      {"3612345678901234", 1},        // 36 is card type 1, not Diners
      {"3812345678901234", 4},
      {"3528123456789012", 7},
      {"3589123456789012", 7},
      {"3590123456789012", 0},
      {"411111XXXXXX1111", 2},        // masked in the middle keeps its brand
      {"601112XXXXXX9012", 5},
  };
  const TReportUtility utility;
  for (const Case& c : cases) {
    EXPECT_EQ(utility.GetCardType(c.account), c.type) << c.account;
  }
}

TEST(ReportUtilityTest, LeadingPartThatIsNoNumberRaises) {
  const TReportUtility utility;
  // Both texts are 13 characters long, so the result 0 for short accounts does not apply. The 4
  // alone would suggest type 2, yet the letter after it still raises.
  EXPECT_THROW(utility.GetCardType("4A11111111111"), EQuorlenError);
  EXPECT_THROW(utility.GetCardType(" 411111111111"), EQuorlenError);
}

TEST(ReportUtilityTest, CardTypeNameOfAnAccount) {
  struct Account {
    const char* account;
    const char* name;
  };
  // 99 is a number that belongs to no brand, so it yields "Unknown" just as the masked account
  // does.
  const Account accounts[] = {{"5412345678901234", "MasterCard"}, {"4111111111111111", "VISA"},
                              {"371234567890123", "American Express"},
                              {"30012345678901", "Diners Club"}, {"6011123456789012", "Discover"},
                              {"3530123456789012", "JCB"},       {"X111111111111111", "Unknown"},
                              {"9912345678901234", "Unknown"}};
  for (const Account& a : accounts) EXPECT_EQ(CardTypeName(a.account), a.name) << a.account;
  EXPECT_THROW(CardTypeName("AB12345678901234"), EQuorlenError);
}

TEST(ReportUtilityTest, SplitDelimitedTrimsAndKeepsEmptyFieldsAsABlank) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  };
  // A trailing delimiter opens one more field, so "a,b," gives three, and empty text still gives
  // one. Tabs are trimmed like blanks.
  const Case cases[] = {
      {"a, ,b", {"a", " ", "b"}},
      {"a,b,", {"a", "b", " "}},
      {" x ,,\ty\t", {"x", " ", "y"}},
      {"single", {"single"}},
      {"", {" "}},
  };
  for (const Case& c : cases) {
    // Starting with an old entry proves that the call replaces the list rather than appending to
    // it.
    std::vector<std::string> fields{"old"};
    TReportUtility::SplitDelimited(c.text, ',', fields);
    EXPECT_EQ(fields, c.fields) << c.text;
  }
  std::vector<std::string> fields;
  // With ';' as the delimiter, a comma is ordinary text and stays inside its field.
  TReportUtility::SplitDelimited("a;b,c", ';', fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "b,c"}));
}

// POSIX zone strings, so no zone files are needed.
TEST(ReportUtilityTest, EasternTimeOffsetFromTheStandardOffset) {
  struct Case {
    const char* zone;
    int hours;
    int minutes;
  };
  // Hours count from the zone's standard time to Eastern standard time, five hours behind UTC:
  // CST6 gives 5 - 6 = -1 and UTC0 gives 5 - 0 = 5. Zones with daylight saving rules expect the
  // same result all year.
  const Case cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", 0, 0},
      {"CST6CDT,M3.2.0,M11.1.0", -1, 0},
      {"PST8PDT,M3.2.0,M11.1.0", -3, 0},
      {"<-0930>9:30", -4, 30},  // bias 570
      {"MST7", -2, 0},          // no daylight saving time: its own offset
      {"UTC0", 5, 0},
      {"<+0530>-5:30", 10, -30},
  };
  for (const Case& c : cases) {
    const testing::ScopedTimeZone zone(c.zone);
    // No case expects 99, so a call that returns true without setting both outputs fails.
    int hours = 99;
    int minutes = 99;
    EXPECT_TRUE(TReportUtility::GetEasternTimeOffset(hours, minutes));
    EXPECT_EQ(hours, c.hours) << c.zone;
    EXPECT_EQ(minutes, c.minutes) << c.zone;
  }
}

TEST(ReportUtilityTest, GiftTranTypeTextLongAndOneLetter) {
  struct Case {
    const char* name;
    const char* caption;
    const char* letter;
  };
  // Both spellings of a name must give the same text. Letters are not always initials, because
  // Issue, Activate and Redeem hold I, A and R; Adjust is therefore J and Return E.
  const Case cases[] = {
      {"SV ISSUANCE", "Issue", "I"},
      {"SV ACTIVATION", "Activate", "A"},
      {"SV REDEEMPTION", "Redeem", "R"},
      {"SV REDEMPTION", "Redeem", "R"},
      {"SV TRANSACTION VOID", "Void", "V"},
      {"SV ADJUSTMENT", "Adjust", "J"},
      {"SV RETURN ISSUANCE", "Return", "E"},
      {"SV BALANCE INQUIRY", "Bal Inquiry", "Q"},
      {"SV MULTI ISSSUANCE", "Multi Issue", "M"},
      {"SV MULTI ISSUANCE", "Multi Issue", "M"},
      {"SV MULTI ISSSUANCE VALUE", "Multi Issue", "M"},
      {"SV MULTI ISSUANCE VALUE", "Multi Issue", "M"},
      {"SV ACCOUNT COMBINATION", "Combine", "C"},
      {"SV ACCOUNT REPLACEMENT", "Replace", "P"},
      {"SV BATCH CLOSEOUT", "Batch Close", "B"},
      {"SV TIP REDEEMPTION", "Tip Redeem", "T"},
      {"SV TIP REDEMPTION", "Tip Redeem", "T"},
      {"sv issuance", "Unknown", "Unknown"},  // compared exactly
      {"SV ISSUANCE ", "Unknown", "Unknown"},
      {"GIFT SALE", "Unknown", "Unknown"},
      {"", "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TReportUtility::GiftTranTypeText(c.name, false), c.caption) << c.name;
    // An unrecognised name gives the full word "Unknown" even when one letter is asked for.
    EXPECT_EQ(TReportUtility::GiftTranTypeText(c.name, true), c.letter) << c.name;
  }
}

}  // namespace
}  // namespace quorlen
