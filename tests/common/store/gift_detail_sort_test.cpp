// The gift detail rows sorted by the report window's column ids.
#include <gtest/gtest.h>

#include "common/store/gift_detail_items.h"

namespace quorlen {
namespace {

// The number is the row's place in the unsorted list, so an order after sorting can be checked as
// a list of row numbers. The texts not set here stay as a new row has them.
TReportGCDetailRow Row(int number, const std::string& account, const std::string& date, const std::string& amount) {
  TReportGCDetailRow row;
  row.RowNumber = number;
  row.Texts[gcACCOUNT] = account;
  row.Texts[gcDATE] = date;
  row.Texts[gcAMOUNT] = amount;
  return row;
}

TEST(GiftDetailSortTest, ColumnIdsNameTheirTexts) {
  // Ids 0 to 18 each name one text. The last three rows fix the edges: -1, 19 and -7 all give -1,
  // the value for no column.
  const int ids[][2] = {{0, gcREQTYPE},       {1, gcRESPONSECODE},   {2, gcACCOUNT},     {3, gcACCOUNTEXP},
                        {4, gcAMOUNT},        {5, gcPREVBALANCE},    {6, gcCURRBALANCE}, {7, gcBATCHNUM},
                        {8, gcBATCHREFNUM},   {9, gcDATE},           {10, gcTIME},       {11, gcINPUTTYPE},
                        {12, gcTRANSID},      {13, gcREGISTER},      {14, gcCUSTOMCLERK}, {15, gcCUSTOMRECEIPT},
                        {16, gcCUSTOMREGISTER}, {17, gcCOMMENT},     {18, gcCARDTYPE},   {-1, -1},
                        {19, -1},             {-7, -1}};
  for (const auto& [id, text] : ids) EXPECT_EQ(TReportGCDetailItems::SortKeyColumn(id), text) << id;
}

TEST(GiftDetailSortTest, AmountsCompareAsSignedCents) {
  struct Case {
    const char* A;
    const char* B;
    int Order;
  };
  // The sign may lead or trail, so "-1250" equals "1250-". Text that is no whole number of cents
  // counts as 0, which puts "12.50" below "1".
  const Case cases[] = {
      {"1250-", "900", -1}, {"900", "1250+", -1}, {"1250+", "1250", 0}, {"-1250", "1250-", 0},
      {"", "0", 0},         {"12.50", "0", 0},    {"12.50", "1", -1},   {"abc", "", 0},
      {"99999999999", "0", 0},  // beyond 32 bits: counts 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareCentsText(c.A, c.B), c.Order) << c.A << " " << c.B;
    // Swapping the two sides must give the exact negative, as a sort needs a consistent order.
    EXPECT_EQ(CompareCentsText(c.B, c.A), -c.Order) << c.B << " " << c.A;
  }
}

TEST(GiftDetailSortTest, RowsSortByUpToThreeKeysAndKeepLoadOrderWhenEqual) {
  const std::vector<TReportGCDetailRow> rows = {
      Row(1, "B", "20060303", "1250+"), Row(2, "A", "20060302", ""),     Row(3, "B", "20060301", "900"),
      Row(4, "A", "20060301", "12.50"), Row(5, "A", "20060302", "1250-"), Row(6, "B", "20060301", "5"),
  };
  struct Case {
    std::array<int, 3> Keys;
    std::vector<int> Order;  // row numbers
  };
  // In the third case account A holds -1250, 0 and 0 (rows 5, 2, 4) and account B holds 5, 900 and
  // 1250 (rows 6, 3, 1). A missing second key is skipped, but a missing first key turns off
  // sorting altogether.
  const Case cases[] = {
      {{4, -1, -1}, {5, 2, 4, 6, 3, 1}},   // amount: "1250-", then the zeros in load order, 5, 900, "1250+"
      {{2, 9, -1}, {4, 2, 5, 3, 6, 1}},    // account, then date; equal rows in load order
      {{2, -1, 4}, {5, 2, 4, 6, 3, 1}},    // an unset second key is passed over
      {{-1, 2, 9}, {1, 2, 3, 4, 5, 6}},    // no first key: load order
      {{25, 2, 9}, {1, 2, 3, 4, 5, 6}},    // an unknown id is none
  };
  for (const Case& c : cases) {
    TGCDetailSortKeys keys;
    for (size_t k = 0; k < 3; ++k) keys.Texts[k] = TReportGCDetailItems::SortKeyColumn(c.Keys[k]);
    std::vector<TReportGCDetailRow> sorted = rows;
    // The sort must be stable: rows that compare as 0 have nothing else to hold them in load
    // order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return CompareGCDetailRows(a, b, keys) < 0; });
    std::vector<int> order;
    for (const auto& row : sorted) order.push_back(row.RowNumber);
    EXPECT_EQ(order, c.Order) << c.Keys[0] << "," << c.Keys[1] << "," << c.Keys[2];
  }
}

}  // namespace
}  // namespace quorlen
