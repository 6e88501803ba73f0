/*
 * Checks single fields of a transaction record and masks account numbers inside free text. Amounts
 * go through exact conversion to cents and are compared as integers; dates and expiries are read
 * digit by digit and compared with the local clock. Swipes are parsed again by TCCUtil and
 * compared with the typed account. The masking functions share one scanner that splits a text into
 * digit runs and differ only in the test that selects a run. No state is kept between calls,
 * though some functions rewrite their argument when it is valid.
 */
#include "common/cards/field_validators.h"

#include <cstdint>
#include <exception>

#include "common/cards/cc_util.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/request_settings.h"
#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

constexpr const char* kInvalidExpiration = "Invalid Expiration";
constexpr const char* kExpired = "Invalid Expiration - credit card has expired";
constexpr int64_t kAbsoluteMaxCents = 99999999;  // 999999.99

// Two decimal digits; a sign or a blank in an expiry is never part of a date.
int TwoDigits(const std::string& text) {
  // Returning -1 keeps bad text apart from a real "00", which gives 0; "07" gives 7.
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
    return -1;
  }
  return (text[0] - '0') * 10 + (text[1] - '0');
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must already be 1 to 12; ReadShortDate checks that before
// calling.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads an unsigned decimal number at `i`; false when there is no digit.
bool ReadNumber(const std::string& text, size_t& i, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits after the sixth are counted but not added, so value cannot overflow; "1234567" ends
    // with digits 7 and is refused.
    if (digits < 6) value = value * 10 + (text[i] - '0');
    ++digits;
    ++i;
  }
  return digits > 0 && digits <= 6;
}

// The text is rewritten only on success: "5" becomes 500 cents and then "5.00", while a refused
// text keeps its old content.
bool AmountForm(std::string& amount, bool allowZero) {
  int64_t cents = 0;
  if (!ParseAmountToCents(amount, cents)) return false;
  if (cents < 0 || (!allowZero && cents == 0)) return false;
  amount = CentsToAmountText(cents);
  return true;
}

bool NotNegativeCount(const std::string& text) {
  int32_t value = -1;
  // Sets -1 again on failure, so that bad text is refused whatever the conversion left in value.
  if (!TryTextToInt(text, value)) value = -1;
  return value >= 0;
}

bool PreviousBatchField(const std::string& text) {
  try {
    const TVSKKDRini settings(false);
    // This processor setting accepts the text unseen, even an empty one. If the settings cannot be
    // read, the field is refused.
    if (settings.CreditCardProcessor == 1) return true;
  } catch (const std::exception&) {
    return false;
  }
  int32_t value = 0;
  return !text.empty() && text.size() <= 6 && TryTextToInt(text, value);
}

}  // namespace

bool ValidateExpiration(std::string& expiry, std::string& message) {
  message.clear();
  if (expiry.size() != 4) {
    message = kInvalidExpiration;
    return false;
  }
  const std::string monthText = expiry.substr(0, 2);
  const std::string yearText = expiry.substr(2, 2);
  const int month = TwoDigits(monthText);
  const int year = TwoDigits(yearText);
  // TwoDigits gives -1 for non-digits, so month < 1 catches both bad text and "00"; for the year
  // only bad text is refused, as "00" is a possible year.
  if (month < 1 || month > 12 || year < 0) {
    message = kInvalidExpiration;
    return false;
  }
  const LocalDateTime now = LocalNow();
  const int currentYear = now.year % 100;
  // Compares two-digit years, then months. In June 2025, "0525" has expired, while "0625" still
  // passes because the current month counts as valid.
  if (year < currentYear || (year == currentYear && month < now.month)) {
    message = kExpired;
    return false;
  }
  expiry = monthText + yearText;
  return true;
}

bool IsValidDate(const std::string& text) {
  LocalDateTime date;
  return ReadShortDate(text, date);
}

bool ReadShortDate(const std::string& text, LocalDateTime& date) {
  const std::string t = Trim(text);
  size_t i = 0;
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  // Reads two or three numbers separated by '/'. "6/5" leaves at the end of the text with count 2,
  // and "6/5/" fails because no digit follows the slash.
  while (count < 3) {
    if (!ReadNumber(t, i, parts[count], digits[count])) return false;
    ++count;
    if (i == t.size()) break;
    if (t[i] != '/') return false;
    ++i;
  }
  // A lone "6" stops with count 1, and "6/5/24/1" stops after three numbers with text left over;
  // both are refused.
  if (i != t.size() || count < 2) return false;
  const int month = parts[0];
  const int day = parts[1];
  // Without a year the current one applies, so "2/29" is a date only in a leap year.
  int year = LocalNow().year;
  if (count == 3) {
    year = parts[2];
    // Tests the digits typed, not the value, so "0024" means the year 24 and is not moved into the
    // present century.
    if (digits[2] <= 2) {
      // Two-digit years fall within 50 years either side of today.
      const int current = LocalNow().year;
      // With 2025 as the current year, "75" becomes 2075 and stays, while "76" becomes 2076, more
      // than 50 years ahead, and drops to 1976.
      year += current - current % 100;
      if (year > current + 50) year -= 100;
      if (year <= current - 50) year += 100;
    }
  }
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  // Assigned only after every check has passed, so a refused text leaves the caller's date
  // untouched.
  date = LocalDateTime{};
  date.year = year;
  date.month = month;
  date.day = day;
  return true;
}

bool ValidateAmountNotNegative(std::string& amount) { return AmountForm(amount, true); }

bool ValidateAmountPositive(std::string& amount) { return AmountForm(amount, false); }

bool ValidateMaxAmount(const std::string& amount) {
  int64_t cents = 0;
  if (!ParseAmountToCents(amount, cents)) cents = 0;
  // Widened to 64 bits before multiplying, so a large setting cannot overflow. A maximum of 500
  // gives 50000 cents: 499.99 passes and 500.00 is refused.
  const int64_t maxCents = static_cast<int64_t>(CurrentRequestSettings().server->MaxChargeValue) * 100;
  return !(cents >= maxCents || cents > kAbsoluteMaxCents);
}

// For a digit from 0 to 9 the doubled value has at most two digits: 7 gives 14, and 1 + 4 = 5.
int LuhnDoubledDigitSum(int digit) {
  const int doubled = 2 * digit;
  return doubled / 10 + doubled % 10;
}

bool IsValidCardNumber(const std::string& cardNumber) {
  const std::string digits = RemoveCharacter(cardNumber, ' ');
  if (digits.size() < 13) return false;
  // Every second digit counting leftwards from the last one is doubled.
  const size_t parity = digits.size() % 2;
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') return false;
    const int d = c - '0';
    // Doubling starts at the digit before the last. With 16 digits parity is 0 and indexes 0, 2 to
    // 14 are doubled; with 13 it is 1 and indexes 1, 3 to 11 are. The last digit is never doubled.
    sum += i % 2 == parity ? LuhnDoubledDigitSum(d) : d;
  }
  return sum % 10 == 0;
}

namespace {

// The text with every run of digits for which `masks` is true passed through MaskAccount.
template <typename Masks>
std::string MaskDigitRunsWhere(std::string_view text, Masks masks) {
  std::string masked;
  masked.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // No digit at this position: the character is copied as it is, and the scan moves on by one.
    if (end == i) {
      masked += text[i++];
      continue;
    }
    // A run extends as far as the digits go and is judged as a whole; a shorter number inside a
    // longer run is not looked for.
    const std::string run(text.substr(i, end - i));
    masked += masks(run) ? MaskAccount(run) : run;
    i = end;
  }
  return masked;
}

}  // namespace

std::string MaskCardNumbersIn(std::string_view text) {
  constexpr std::size_t kLongestCard = 19;
  return MaskDigitRunsWhere(text, [](const std::string& run) {
    // The lower limit of 13 digits comes from IsValidCardNumber, which sets no upper one, hence
    // the length test here.
    return run.size() <= kLongestCard && IsValidCardNumber(run);
  });
}

std::string MaskLongDigitRuns(std::string_view text) {
  constexpr std::size_t kShortestAccount = 12;
  // Length alone decides, without the Luhn check, so other long numbers such as references are
  // masked too.
  return MaskDigitRunsWhere(text, [](const std::string& run) { return run.size() >= kShortestAccount; });
}

bool ValidateSwipeData(const std::string& swipe, std::string& message, const std::string& account,
                       const std::string& expiry) {
  // Nothing was swiped, so there is nothing to compare. On success the message is left as it was;
  // callers should read it only after a false result.
  if (Trim(swipe).empty()) return true;
  // The typed expiry does not take part: a swipe whose expiry differs from the
  // typed one is accepted, as it always was.
  (void)expiry;
  // The parse result is not needed: a failed parse leaves the account and tracks empty, and a
  // typed account then fails the comparison below.
  TCCUtil parser;
  (void)parser.ParseSwipe(swipe);
  bool valid = true;
  // Records a failure without returning, so the later checks still run and may replace the
  // message.
  const auto fail = [&](const char* text) {
    message = text;
    valid = false;
  };
  if (RemoveCharacter(account, ' ') != RemoveCharacter(parser.Account, ' ')) {
    fail("Non-Matching swipe data");
  }
  // The parser has already removed the sentinels, so track 1 must begin with its format code 'B'.
  // A track that was not read is empty and passes these checks.
  const std::string& track1 = parser.Track1Data;
  if (!track1.empty() && track1.front() != 'B') fail("Invalid Track 1 swipe data");
  if (!track1.empty() && !IsDigitKey(track1.back())) fail("Invalid Track 1 swipe data");
  if (track1.size() > 76) fail("Invalid Track 1 swipe data");
  const std::string& track2 = parser.Track2Data;
  if (!track2.empty() && !IsDigitKey(track2.front())) fail("Invalid Track 2 swipe data");
  if (!track2.empty() && !IsDigitKey(track2.back())) fail("Invalid Track 2 swipe data");
  if (track2.size() > 76) fail("Invalid Track 2 swipe data");
  return valid;
}

// Only the length is checked, 1 to 19 characters; the content may be anything.
bool ValidateAccount(const std::string& text) { return !text.empty() && text.size() < 20; }

bool ValidateAdjustmentMethod(const std::string&) { return true; }

bool ValidateRangeType(const std::string& text) {
  return text == "R" || text == "L" || text == "C";
}

// An empty or non-numeric text fails like a negative number; "0" passes.
bool ValidateRangeAccountCount(const std::string& text) { return NotNegativeCount(text); }

bool ValidateRangeCount(const std::string& text) { return NotNegativeCount(text); }

bool ValidateRangeMultiValue(const std::string&) { return true; }

bool ValidateRegister(const std::string&) { return true; }

bool ValidateClerk(const std::string&) { return true; }

// An empty receipt passes here, unlike in ValidateRequiredReceipt, which wants 1 to 12 characters.
bool ValidateReceipt(const std::string& text) { return text.size() <= 16; }

bool ValidatePreviousBatchNo(const std::string& text) { return PreviousBatchField(text); }

bool ValidatePreviousBatchRefNo(const std::string& text) { return PreviousBatchField(text); }

bool ValidateRequiredReceipt(const std::string& text) { return !text.empty() && text.size() < 13; }

}  // namespace quorlen
