/*
 * Checks the path an error takes to a caller: a signed result code becomes a failure HRESULT, the
 * HRESULT gives a string id, and the id gives the text that is left as the thread's error
 * description. The tests check sample rows literally, then the whole table by rule, then the codes
 * outside it. The description is state of the thread that taking it empties, so the tests that use
 * it depend on the order of set, report and take. The last test covers the string argument
 * wrapper.
 */
#include "linkservers/support/com_errors.h"

#include <gtest/gtest.h>

#include <set>

#include "linkservers/support/bstr_arg.h"
#include "platform/error_info.h"

namespace quorlen {
namespace {

TEST(ComErrors, EveryCodeHasItsResultStringAndText) {
  struct Case {
    std::int32_t code;
    std::uint32_t result;
    int stringId;
    const char* text;
  };
  // String ids follow no rule that could be computed from the code: -1031 has 131, but -1032 has
  // 133 and -1044 has 152. Texts are compared byte for byte, so double spaces, a trailing space
  // and the spelling count.
  const Case cases[] = {
      {-1001, 0x80040001, 101, "Error initializing modem.  Check modem and the port"},
      {-1028, 0x80040028, 128, "Unknown Error."},
      {-1031, 0x80040031, 131, "Error Creating Sever Thread.  May be not enough memory"},
      {-1032, 0x80040032, 133, "ZipCode cannot be empty for keyed transactions"},
      {-1039, 0x80040039, 149, "Receipt Number not found.  Its must for transactions with Card Not Present."},
      {-1042, 0x80040042, 153, "Invalid CVV2 Presence Indicator. Should be 0,1,2 or 9"},
      {-1044, 0x80040044, 152, "Expiry Date is a must for KEYED Transactions"},
      {-1045, 0x80040045, 155, "Not a valid Account Number.  Account number should not be empty. "},
      {-2001, 0x80040201, 140, "Either Date & Time both should be present or none should be present"},
      {-3004, 0x80040304, 156, "Mismatch between CVV2 Presence Indicator and Value"},
      {-4000, 0x80040400, 157, "VPN Connect failed"},
      {-4007, 0x80040407, 168, "VPN Error"},
      {-4008, 0x80040408, 164, "IP Connection refused"},
      {-4015, 0x80040415, 172, "Missing or invalid IP configuration settings"},
  };
  for (const Case& c : cases) {
    const HRESULT hr = MapResultToHResult(c.code);
    EXPECT_EQ(hr, MakeHResult(c.result)) << c.code;
    EXPECT_EQ(ErrorStringId(hr), c.stringId) << c.code;
    EXPECT_EQ(LoadComString(c.stringId), c.text) << c.code;
  }
  // This result has a text although no code leads to it: the last family ends at -4015, and -4016
  // maps to the unknown error.
  EXPECT_EQ(ErrorStringId(MakeHResult(0x80040416)), 173);
  EXPECT_EQ(LoadComString(173), "ECheck transactions require a TWL Gateway connection");
  EXPECT_EQ(LoadComString(kKdrComNameStringId), "KdrCom");
  EXPECT_EQ(LoadComString(kKdrComVersionStringId), "KdrCom V2.0 (Build 20)");
  EXPECT_EQ(LoadComString(999), "");
}

TEST(ComErrors, WholeTableFollowsTheFamiliesAndIsUnambiguous) {
  // Every code of the four families has a row of its own, with a failure
  // result whose last two hex digits repeat the code's last two decimal digits.
  std::set<HRESULT> results;
  std::set<int> ids;
  int codes = 0;
  for (const auto& [first, last, base] : {std::tuple{-1001, -1045, 0x80040000u}, std::tuple{-2001, -2006, 0x80040200u},
                                          std::tuple{-3001, -3004, 0x80040300u}, std::tuple{-4000, -4015, 0x80040400u}}) {
    for (int code = first; code >= last; --code) {
      // The two decimal digits are written as hex digits, not converted: -1045 gives 45, then 4 *
      // 16 + 5 = 0x45, so the result is 0x80040045.
      const int digits = -code % 100;
      const HRESULT hr = MapResultToHResult(code);
      EXPECT_EQ(hr, MakeHResult(base + static_cast<unsigned>(digits / 10 * 16 + digits % 10))) << code;
      EXPECT_TRUE(results.insert(hr).second) << code;
      EXPECT_TRUE(ids.insert(ErrorStringId(hr)).second) << code;
      EXPECT_FALSE(LoadComString(ErrorStringId(hr)).empty()) << code;
      ++codes;
    }
  }
  // The families hold 45, 6, 4 and 16 codes.
  EXPECT_EQ(codes, 71);
  EXPECT_EQ(ids.count(100) + ids.count(132), 0u);
}

TEST(ComErrors, CodesOutsideTheTableAreAnUnknownErrorNeverASuccess) {
  EXPECT_EQ(MapResultToHResult(0), S_OK);
  // These lie just past the ends of the families or are positive; only 0 maps to success.
  for (std::int32_t code : {-3005, -1046, -2007, -4016, -1000, -1, 1, 5, 1001}) {
    const HRESULT hr = MapResultToHResult(code);
    EXPECT_EQ(hr, kUnknownErrorResult) << code;
    EXPECT_TRUE(Failed(hr)) << code;
    EXPECT_EQ(LoadComString(ErrorStringId(hr)), "Unknown Error.") << code;
  }
}

TEST(ComErrors, ReportedTextBecomesTheCallsErrorDescription) {
  std::string description;
  // Cleared first, so that the text taken below can only come from this report.
  ClearThreadErrorInfo();
  ReportComError(MakeHResult(0x80040045));
  ASSERT_TRUE(TakeThreadErrorInfo(description));
  EXPECT_EQ(description, "Not a valid Account Number.  Account number should not be empty. ");

  // 0, S_FALSE and failures without a text leave an earlier description as it was.
  for (HRESULT hr : {S_OK, S_FALSE, MakeHResult(0x80040099), MakeHResult(0x80004005)}) {
    // Set again on each pass, because taking the description removes it.
    SetThreadErrorInfo("earlier");
    ReportComError(hr);
    ASSERT_TRUE(TakeThreadErrorInfo(description)) << hr;
    EXPECT_EQ(description, "earlier") << hr;
  }
  ReportComError(S_OK);
  EXPECT_FALSE(TakeThreadErrorInfo(description));

  CComErrorReporter().SetErrorInfoFromString(kKdrComVersionStringId);
  ASSERT_TRUE(TakeThreadErrorInfo(description));
  EXPECT_EQ(description, "KdrCom V2.0 (Build 20)");
  // Id 0 leaves no description behind, and the earlier one was already taken.
  CComErrorReporter().SetErrorInfoFromString(0);
  EXPECT_FALSE(TakeThreadErrorInfo(description));
}

TEST(BstrArg, TextEndsAtTheFirstNulAndConvertNeverFails) {
  const std::string empty;
  CBstrArg none(empty);
  EXPECT_TRUE(none.IsNull());
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.Convert());
  EXPECT_EQ(none.Text(), "");

  // The length is given because a string built from the bare literal would already end at the NUL,
  // and the wrapper's own cut would go untested.
  const std::string withNul("AB\0CD", 5);
  CBstrArg arg(withNul);
  EXPECT_FALSE(arg.IsNull());
  EXPECT_FALSE(arg.IsEmpty());
  EXPECT_TRUE(arg.Convert());
  EXPECT_EQ(arg.Text(), "AB");
}

}  // namespace
}  // namespace quorlen
