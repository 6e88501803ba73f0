/*
 * Checks the validators behind the card and check entry fields: expiry, dates, amounts, the charge
 * limit, card numbers, swipes, and the short range, receipt and batch fields. Most tests walk a
 * table of cases and stream the input or the case's name, so that a failure names its row. Some
 * validators depend on the clock or on settings files under the temporary root, so a test sets
 * those before the calls they should affect. Several validators also write to their arguments, a
 * message or a rewritten amount, and there the tests compare the text as well as the result.
 */
#include "common/cards/field_validators.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings/monitor_setup.h"
#include "common/base/qv_constants.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::FixClock;
using testing::TempRootTest;

// Adds nothing to the base; it gives these tests a suite name of their own and, through root_, a
// place for settings files.
class ValidatorTest : public TempRootTest {};

TEST_F(ValidatorTest, ExpiryAgainstTheClock) {
  // The last second of June 2026: 0626 is still good here, and 0526 is the latest month that has
  // expired.
  FixClock(2026, 6, 30, 23, 59, 59);
  struct Case {
    const char* expiry;
    bool ok;
    const char* message;
  };
  // 1299 passes, so the year 99 counts as 2099 and not as 1999. Months 13 and 00 get the plain
  // message although their year lies ahead, which keeps a malformed expiry apart from an expired
  // one. "+126" and "12-1" have the right length, but their halves "+1" and "-1" would pass a
  // number parser that takes signs.
  for (const Case& c : {Case{"0626", true, ""}, Case{"0726", true, ""}, Case{"0127", true, ""},
                        Case{"1299", true, ""}, Case{"0526", false, "Invalid Expiration - credit card has expired"},
                        Case{"1225", false, "Invalid Expiration - credit card has expired"},
                        Case{"1399", false, "Invalid Expiration"},
                        Case{"0099", false, "Invalid Expiration"},
                        Case{"126", false, "Invalid Expiration"},
                        Case{"12266", false, "Invalid Expiration"},
                        Case{"AB26", false, "Invalid Expiration"},
                        Case{"+126", false, "Invalid Expiration"},
                        Case{"12-1", false, "Invalid Expiration"},
                        Case{"", false, "Invalid Expiration"}}) {
    std::string expiry = c.expiry;
    // Starts out filled, so an accepted expiry passes only if the validator clears the message.
    std::string message = "stale";
    EXPECT_EQ(ValidateExpiration(expiry, message), c.ok) << c.expiry;
    EXPECT_EQ(message, c.message) << c.expiry;
    // The caller's text must come back unchanged, accepted or refused.
    EXPECT_EQ(expiry, c.expiry);
  }
  // The first day of the next month the card has expired.
  FixClock(2026, 7, 1, 0, 0, 0);
  // The clock has moved on by one second since the table, and the same 0626 is now refused.
  std::string expiry = "0626";
  std::string message;
  EXPECT_FALSE(ValidateExpiration(expiry, message));
}

TEST_F(ValidatorTest, Dates) {
  FixClock(2026, 3, 10);
  struct Case {
    const char* text;
    bool ok;
  };
  // 2024 is a leap year and 2026 is not, so 02/29 passes only for the first; 04/31 fails because
  // April has 30 days. The year may have two digits or be left out, and month and day may have one
  // digit. Blanks around the date are ignored, while a trailing letter is not.
  for (const Case& c : {Case{"03/10/2026", true}, Case{"3/1/2026", true}, Case{"02/29/2024", true},
                        Case{"02/29/2026", false}, Case{"13/01/2026", false},
                        Case{"00/10/2026", false}, Case{"04/31/2026", false},
                        Case{"12/31/99", true}, Case{"12/31", true}, Case{"2026-03-10", false},
                        Case{"03/10/2026x", false}, Case{"", false}, Case{"//", false},
                        Case{" 03/10/2026 ", true}}) {
    EXPECT_EQ(IsValidDate(c.text), c.ok) << c.text;
  }
}

TEST_F(ValidatorTest, AmountForms) {
  struct Case {
    const char* text;
    bool notNegative;
    bool positive;
    const char* rewritten;  // when accepted
  };
  // "0" is the one row where the two checks part. Accepted text is brought to two decimals, 12.5
  // becoming 12.50, but 12.345 is refused and not rounded. 1000000.10 must keep its cents, which
  // single-precision arithmetic would lose: near a million its steps are 0.0625 wide.
  for (const Case& c : {Case{"5", true, true, "5.00"}, Case{"0", true, false, "0.00"},
                        Case{"12.5", true, true, "12.50"}, Case{".05", true, true, "0.05"},
                        Case{"-1", false, false, "-1"}, Case{"1,000", false, false, "1,000"},
                        Case{"abc", false, false, "abc"}, Case{"", false, false, ""},
                        Case{"12.345", false, false, "12.345"},
                        Case{"1000000.10", true, true, "1000000.10"}}) {
    std::string a = c.text;
    // The check rewrites its argument in place, so the text afterwards is part of the result; a
    // refused amount stays as typed.
    EXPECT_EQ(ValidateAmountNotNegative(a), c.notNegative) << c.text;
    EXPECT_EQ(a, c.notNegative ? c.rewritten : c.text) << c.text;
    // A fresh copy, since the first check may already have turned "5" into "5.00".
    std::string b = c.text;
    EXPECT_EQ(ValidateAmountPositive(b), c.positive) << c.text;
    EXPECT_EQ(b, c.positive ? c.rewritten : c.text) << c.text;
  }
}

TEST_F(ValidatorTest, MaximumAmount) {
  // No limit has been set yet, so these calls run against the built-in one: 999999.99 passes and
  // 1000000 does not.
  EXPECT_TRUE(ValidateMaxAmount("999999.99"));
  EXPECT_FALSE(ValidateMaxAmount("1000000"));
  // Only the upper limit is judged here. Negative amounts and text that is no number pass, so a
  // caller needs the amount checks above as well.
  EXPECT_TRUE(ValidateMaxAmount("-5"));
  EXPECT_TRUE(ValidateMaxAmount("nonsense"));
  // The calls above already ran with the built-in limit, so the new one counts only if the setting
  // is read again. The limit itself is refused: 500 fails and 499.99 passes.
  ASSERT_TRUE(WriteFileAtomic(TMonitorSetup::FileName(), "[DEFAULT]\r\nMAXCHARGEVALUE=500\r\n"));
  EXPECT_FALSE(ValidateMaxAmount("500"));
  EXPECT_FALSE(ValidateMaxAmount("500.01"));
  EXPECT_TRUE(ValidateMaxAmount("499.99"));
}

TEST(CardNumber, LuhnCheck) {
  struct Case {
    const char* number;
    bool ok;
  };
  // For 4111111111111111, every second digit from the right is doubled: the 4 gives 8, seven ones
  // give 14, and the eight digits left alone add 8. The sum 30 divides by ten; ending in 2 makes
  // it 31, which fails. Blanks are skipped, dashes are not.
  for (const Case& c : {Case{"4111111111111111", true}, Case{"4111 1111 1111 1111", true},
                        Case{"4111111111111112", false}, Case{"378282246310005", true},
                        Case{"6011111111111117", true}, Case{"4222222222222", true},
                        Case{"411111111113", false},  // twelve digits, whatever the check digit
                        Case{"4111-1111-1111-1111", false}, Case{"", false},
                        Case{"00000000000000000000", true}}) {
    EXPECT_EQ(IsValidCardNumber(c.number), c.ok) << c.number;
  }
  // Indexed by the digit: doubling 7 gives 14, and 1 + 4 is 5.
  const int sums[] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
  for (int d = 0; d <= 9; ++d) EXPECT_EQ(LuhnDoubledDigitSum(d), sums[d]) << d;
}

TEST_F(ValidatorTest, SwipeAgainstTheTypedAccount) {
  // Both tracks carry the same account and, after the last separator, the 2512 that the loop
  // passes as the expiry.
  const std::string track1 = "%B4111111111111111^DOE/JOHN^2512101000000000?";
  const std::string track2 = ";4111111111111111=25121010000000000?";
  struct Case {
    const char* what;
    std::string swipe;
    std::string account;
    bool ok;
    const char* message;
  };
  // A blank swipe passes whatever the account, as there is nothing to compare. The row with both
  // account and track 2 wrong expects the track message, so a malformed track outranks a mismatch.
  // The long track 1 has 81 characters from % to ?, and the long track 2 has 77 between its ; and
  // ?.
  const Case cases[] = {
      {"empty swipe", "  ", "anything", true, ""},
      {"both tracks", track1 + track2, "4111111111111111", true, ""},
      {"blanks differ", track1 + track2, "4111 1111 1111 1111", true, ""},
      {"other account", track1 + track2, "4222222222222", false, "Non-Matching swipe data"},
      {"does not parse", "garbage", "4111111111111111", false, "Non-Matching swipe data"},
      {"track 1 too long",
       "%B4111111111111111^DOE/JOHN^2512101" + std::string(45, '0') + "?",
       "4111111111111111", false, "Invalid Track 1 swipe data"},
      {"track 1 ends in a letter", "%B4111111111111111^DOE/JOHN^25121X?", "4111111111111111",
       false, "Invalid Track 1 swipe data"},
      {"account and track 2 wrong", ";4111111111111111=2512X?", "4222222222222", false,
       "Invalid Track 2 swipe data"},
      {"track 2 of 77", ";4111111111111111=" + std::string(60, '0') + "?", "4111111111111111",
       false, "Invalid Track 2 swipe data"},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(ValidateSwipeData(c.swipe, message, c.account, "2512"), c.ok) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
  }
}

TEST_F(ValidatorTest, FieldChecks) {
  struct Case {
    // One pointer type lets a single table drive all these checks; a check with another signature
    // needs its own test.
    bool (*check)(const std::string&);
    const char* name;
    std::string text;
    bool ok;
  };
  // The length limits are tried on both sides: 19 and 20 for an account, 16 and 17 for an optional
  // receipt, 12 and 13 for a required one, 6 and 7 for a batch number. Range types are single
  // capital letters.
  const Case cases[] = {
      {ValidateAccount, "account", "4111111111111111", true},
      {ValidateAccount, "account", "", false},
      {ValidateAccount, "account", std::string(19, '1'), true},
      {ValidateAccount, "account", std::string(20, '1'), false},
      {ValidateRangeType, "range type", "R", true},
      {ValidateRangeType, "range type", "L", true},
      {ValidateRangeType, "range type", "C", true},
      {ValidateRangeType, "range type", "r", false},
      {ValidateRangeType, "range type", "RL", false},
      {ValidateRangeAccountCount, "group count", "0", true},
      {ValidateRangeAccountCount, "group count", "-1", false},
      {ValidateRangeAccountCount, "group count", "x", false},
      {ValidateRangeCount, "card count", "25", true},
      {ValidateRangeCount, "card count", "", false},
      {ValidateReceipt, "receipt", "", true},
      {ValidateReceipt, "receipt", std::string(16, '9'), true},
      {ValidateReceipt, "receipt", std::string(17, '9'), false},
      {ValidateRequiredReceipt, "item", "", false},
      {ValidateRequiredReceipt, "item", std::string(12, '9'), true},
      {ValidateRequiredReceipt, "item", std::string(13, '9'), false},
      {ValidateAdjustmentMethod, "always", "", true},
      {ValidateRangeMultiValue, "always", "x", true},
      {ValidateRegister, "always", "", true},
      {ValidateClerk, "always", "", true},
      {ValidatePreviousBatchNo, "batch", "123456", true},
      {ValidatePreviousBatchNo, "batch", "1234567", false},
      {ValidatePreviousBatchNo, "batch", "ABC", false},
      {ValidatePreviousBatchNo, "batch", "", false},
      {ValidatePreviousBatchRefNo, "batch ref", "42", true},
      {ValidatePreviousBatchRefNo, "batch ref", "ABC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.ok) << c.name << " '" << c.text << "'";
}

TEST_F(ValidatorTest, PreviousBatchAnythingGoesWithEFSNet) {
  // With this processor set, the batch number ABC passes, which FieldChecks expects to be refused
  // without it.
  root_.Write("TWL/DezOri.INI", "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n");
  EXPECT_TRUE(ValidatePreviousBatchNo("ABC"));
  EXPECT_TRUE(ValidatePreviousBatchRefNo(""));
}

}  // namespace
}  // namespace quorlen
