// The input rules of the transaction pages that need no window.
#include "terminal/shell/page_input.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(FormatAmountTextTest, TwoDecimalsForAmountsOfZeroOrMoreAndInvalidOtherwise) {
  struct Case {
    const char* text;
    TAmountFormat result;
    const char* formatted;
  };
  const Case cases[] = {
      {"5", TAmountFormat::Formatted, "5.00"},       {"12.5", TAmountFormat::Formatted, "12.50"},
      {"0", TAmountFormat::Formatted, "0.00"},       {".5", TAmountFormat::Formatted, "0.50"},
      {"-1", TAmountFormat::Invalid, ""},            {"12.345", TAmountFormat::Invalid, ""},
      {"1e3", TAmountFormat::Invalid, ""},           {"abc", TAmountFormat::Invalid, ""},
      {"", TAmountFormat::Empty, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string formatted;
    EXPECT_EQ(FormatAmountText(c.text, formatted), c.result);
    EXPECT_EQ(formatted, c.formatted);
  }
}

TEST(PromptOfTest, CardCheckAndGiftBoxesAndTheCustomerIdOnlyForMicrTypes) {
  EXPECT_EQ(PromptOf("txtPurchCC", 2), "-- SWIPE CREDIT CARD --");
  EXPECT_EQ(PromptOf("txtDebitReturnCardScan", 2), "-- SWIPE DEBIT CARD --");
  EXPECT_EQ(PromptOf("txtGFMultiAddAccount", 2), "-- SWIPE GIFT CARD --");
  EXPECT_EQ(PromptOf("txtECheckMICR", 10), "-SCAN CHECK-");
  for (const int type : {1, 3, 9}) EXPECT_EQ(PromptOf("txtCheckCustID", type), "-SCAN CHECK-");
  for (const int type : {2, 8, 10}) EXPECT_EQ(PromptOf("txtCheckCustID", type), "");
  EXPECT_EQ(AnyPromptOf("txtCheckCustID"), "-SCAN CHECK-");
  EXPECT_EQ(PromptOf("txtPurchAmt", 2), "");
  for (const char* swipe : {"%B4111", ";4111=", "B4111", "b4111"}) EXPECT_TRUE(IsSwipeData(swipe)) << swipe;
  for (const char* keyed : {"", "4111", "-- SWIPE CREDIT CARD --"}) EXPECT_FALSE(IsSwipeData(keyed)) << keyed;
}

TEST(AutoSearchKeyTest, CompletesFromTheItemsAndEmptiesOnBackspaceAtTheStart) {
  const std::vector<std::string> zips = {"55101", "55102", "60601"};
  // 5 into an empty box: "55101", selected after the typed character.
  TAutoSearch first = AutoSearchKey("", 0, 0, '5', zips);
  EXPECT_EQ(first.action, TAutoSearch::DropAndSelect);
  EXPECT_EQ(first.text, "55101");
  EXPECT_EQ(first.itemIndex, 0);
  EXPECT_EQ(first.selectionStart, 1);
  // The second 5 replaces the selection: the last three characters selected.
  TAutoSearch second = AutoSearchKey("55101", 1, 4, '5', zips);
  EXPECT_EQ(second.action, TAutoSearch::DropAndSelect);
  EXPECT_EQ(second.text, "55101");
  EXPECT_EQ(second.selectionStart, 2);
  // No item begins so: the key goes through.
  EXPECT_EQ(AutoSearchKey("55101", 1, 4, '9', zips).action, TAutoSearch::PassKey);
  // Backspace with the caret at the start of a non-empty box empties it.
  EXPECT_EQ(AutoSearchKey("55101", 0, 0, kBackspace, zips).action, TAutoSearch::DropAndEmpty);
  // Backspace that empties the box goes through.
  EXPECT_EQ(AutoSearchKey("5", 1, 0, kBackspace, zips).action, TAutoSearch::PassKey);
  // Letters become capitals and match exactly.
  const TAutoSearch clerk = AutoSearchKey("", 0, 0, 'j', {"ANN", "JOE"});
  EXPECT_EQ(clerk.text, "JOE");
  EXPECT_EQ(AutoSearchKey("", 0, 0, 'x', {"ANN"}).key, 'X');
}

TEST(ColorSettingTest, DecimalNumbersAndTheDefaultForAnythingElse) {
  EXPECT_EQ(ColorSetting("8388608", 0), 8388608UL);
  EXPECT_EQ(ColorSetting("0", 5), 0UL);
  for (const char* bad : {"abc", "", "12x", "-1", "$FF"}) EXPECT_EQ(ColorSetting(bad, 4210688), 4210688UL) << bad;
}

}  // namespace
}  // namespace quorlen
