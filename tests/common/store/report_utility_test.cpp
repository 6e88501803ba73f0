#include "common/store/report_utility.h"

#include <gtest/gtest.h>

#include "common/base/qv_exception.h"

namespace quorlen {
namespace {

TEST(ReportUtilityTest, CardTypeByLeadingDigits) {
  struct Case {
    const char* account;
    int type;
  };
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
  EXPECT_THROW(utility.GetCardType("4A11111111111"), EQuorlenError);
  EXPECT_THROW(utility.GetCardType(" 411111111111"), EQuorlenError);
}

TEST(ReportUtilityTest, CardTypeNameOfAnAccount) {
  struct Account {
    const char* account;
    const char* name;
  };
  const Account accounts[] = {{"5412345678901234", "MasterCard"}, {"4111111111111111", "VISA"},
                              {"371234567890123", "American Express"},
                              {"30012345678901", "Diners Club"}, {"6011123456789012", "Discover"},
                              {"3530123456789012", "JCB"},       {"X111111111111111", "Unknown"},
                              {"9912345678901234", "Unknown"}};
  for (const Account& a : accounts) EXPECT_EQ(CardTypeName(a.account), a.name) << a.account;
  EXPECT_THROW(CardTypeName("AB12345678901234"), EQuorlenError);
}

}  // namespace
}  // namespace quorlen
