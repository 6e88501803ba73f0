/*
 * Checks how the text on a gift issue page becomes the six text fields of a request for several
 * cards, and how the cards of a range are counted. Three helpers each fill the page members of one
 * kind of issue, and the tables hand those pages to GiftMultiIssueFields. The last test calls
 * GiftRangeAccountCount directly; its rule for serials also explains the range rows of the first
 * table.
 */
#include "terminal/submission/gift_multi_issue.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TGiftMultiIssuePage CountPage(const char* start, const char* cards, const char* amount) {
  TGiftMultiIssuePage page;
  page.countStart = start;
  page.countCards = cards;
  page.countAmount = amount;
  return page;
}

TGiftMultiIssuePage ListPage(std::vector<TGiftListRow> rows) {
  TGiftMultiIssuePage page;
  page.listRows = std::move(rows);
  return page;
}

TGiftMultiIssuePage RangePage(const char* start, const char* end, const char* amount) {
  TGiftMultiIssuePage page;
  page.rangeStart = start;
  page.rangeEnd = end;
  page.rangeAmount = amount;
  return page;
}

// An empty list row gives no account, mode or value, yet both counts include it: three rows with
// two accounts still send "3" and "3". Amounts leave as cents, so "12.5" becomes "1250". A range
// repeats its one amount for each card, and a count of 1 is raised to 2 because both ends are
// sent.
TEST(GiftMultiIssueTest, EachKindGivesTheFieldsOfItsRequest) {
  struct Case {
    const char* name;
    const char* kind;
    TGiftMultiIssuePage page;
    TGiftMultiIssueFields fields;
  } cases[] = {
      {"count", "Count", CountPage("6000000000000011", "12", "12.5"),
       {"6000000000000011", "M", "C", "1", "12", "1250"}},
      {"a list whose middle account is empty",
       "List",
       ListPage({{"6000000000000011", "10.00"}, {"", "99.00"}, {"6000000000000029", "5.25"}}),
       {"6000000000000011;6000000000000029", "M;M", "L", "3", "3", "1000;525"}},
      {"a list whose last row is empty keeps the ';' after the row before",
       "List",
       ListPage({{"6000000000000011", "10.00"}, {"6000000000000029", "5.25"}, {"", ""}}),
       {"6000000000000011;6000000000000029;", "M;M;", "L", "3", "3", "1000;525;"}},
      {"a range of five cards",
       "Range",
       RangePage("6000000000001005", "6000000000001049", "20.00"),
       {"6000000000001005;6000000000001049", "M;M", "R", "2", "5", "2000;2000;2000;2000;2000"}},
      {"a range of one card is sent as two",
       "Range",
       RangePage("6000000000001005", "6000000000001007", "1"),
       {"6000000000001005;6000000000001007", "M;M", "R", "2", "2", "100;100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGiftMultiIssueFields fields;
    ASSERT_TRUE(GiftMultiIssueFields(c.kind, c.page, fields));
    EXPECT_EQ(fields.accounts, c.fields.accounts);
    EXPECT_EQ(fields.modes, c.fields.modes);
    EXPECT_EQ(fields.rangeType, c.fields.rangeType);
    EXPECT_EQ(fields.groupCount, c.fields.groupCount);
    EXPECT_EQ(fields.accountCount, c.fields.accountCount);
    EXPECT_EQ(fields.values, c.fields.values);
  }
}

// Kinds match by exact case, so "count" is refused although "Count" works.
TEST(GiftMultiIssueTest, NothingForAnUnknownKindOrARangeThatCannotBeCounted) {
  // Marker values show that a refused call leaves the caller's fields as they were.
  const TGiftMultiIssueFields untouched{"a", "b", "c", "d", "e", "f"};
  struct Case {
    const char* kind;
    TGiftMultiIssuePage page;
  } cases[] = {
      {"count", CountPage("6000000000000011", "2", "1.00")},
      {"", TGiftMultiIssuePage()},
      {"Range", RangePage("60000000000A1005", "6000000000001049", "1.00")},
      {"Range", RangePage("6000000000001005", "100105", "1.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TGiftMultiIssueFields fields = untouched;
    EXPECT_FALSE(GiftMultiIssueFields(c.kind, c.page, fields));
    EXPECT_EQ(fields.accounts, untouched.accounts);
    EXPECT_EQ(fields.values, untouched.values);
  }
}

// The last digit is dropped before subtracting: 1005 to 1049 is serial 100 to 104, so 104 - 100 +
// 1 = 5. Reversed ends give 100 - 104 + 1 = -3 and still return true, so success alone does not
// promise a positive count.
TEST(GiftMultiIssueTest, TheRangeCountIsTheSerialsBeforeTheCheckDigit) {
  struct Case {
    const char* start;
    const char* end;
    bool counted;
    long long count;
  } cases[] = {
      {"6000000000001005", "6000000000001049", true, 5},
      {"6000000000001005", "6000000000001005", true, 1},
      {"0001009", "0001049", true, 5},
      {"6000000000001049", "6000000000001005", true, -3},
      {"6000000000001005", "60000000010010X9", false, 0},
      {"001009", "0001049", false, 0},
      {"", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.end);
    long long count = 0;
    EXPECT_EQ(GiftRangeAccountCount(c.start, c.end, count), c.counted);
    if (c.counted) {
      EXPECT_EQ(count, c.count);
    }
  }
}

}  // namespace
}  // namespace quorlen
