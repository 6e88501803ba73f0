#pragma once
// The checks a transaction record's fields pass before a transaction is
// dispatched. Each answers true or false; the expiry and swipe checks also
// hand back the message the record validation reports, and the two amount-form
// checks bring a valid amount into the record's form ("5" becomes "5.00").
// Settings are read afresh by the checks that need them, so they share nothing.
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorlen {

// MMYY, valid through the last day of its month by the clock's local date.
// Messages: "Invalid Expiration", "Invalid Expiration - credit card has expired".
bool ValidateExpiration(std::string& expiry, std::string& message);

// A date in the form the server uses, MM/DD/YYYY (two-digit years and a missing
// year are read as the platform's date conversion reads them).
bool IsValidDate(const std::string& text);
// The same reading, giving the date (time of day 00:00:00).
bool ReadShortDate(const std::string& text, LocalDateTime& date);

// Amount texts are read exactly as decimals: an optional sign, digits and at
// most two decimals (blanks around are allowed).
bool ValidateAmountNotNegative(std::string& amount);
bool ValidateAmountPositive(std::string& amount);
// False at or above the server settings' maximum charge value, or above
// 999999.99. A text that is not an amount passes here (the form checks refuse it).
bool ValidateMaxAmount(const std::string& amount);

// The Luhn check over at least 13 digits; blanks are ignored.
bool IsValidCardNumber(const std::string& cardNumber);
// The sum of the decimal digits of 2 * digit.
int LuhnDoubledDigitSum(int digit);
// The text with every run of 13 to 19 digits that passes the Luhn check
// passed through MaskAccount: texts from outside (a host's answer, an echo of
// our own request) may carry a card number anywhere.
std::string MaskCardNumbersIn(std::string_view text);
// The text with every run of 12 or more digits passed through MaskAccount,
// for texts that may hold an account number of no card brand (gift cards).
std::string MaskLongDigitRuns(std::string_view text);

// The swiped account must match the typed one (blanks ignored) and the tracks
// must have their usual form. Messages: "Non-Matching swipe data",
// "Invalid Track 1 swipe data", "Invalid Track 2 swipe data" (the last failing
// check's). An empty swipe passes.
bool ValidateSwipeData(const std::string& swipe, std::string& message,
                       const std::string& account, const std::string& expiry);

bool ValidateAccount(const std::string& text);
bool ValidateAdjustmentMethod(const std::string& text);
bool ValidateRangeType(const std::string& text);
bool ValidateRangeAccountCount(const std::string& text);
bool ValidateRangeCount(const std::string& text);
bool ValidateRangeMultiValue(const std::string& text);
bool ValidateRegister(const std::string& text);
bool ValidateClerk(const std::string& text);
bool ValidateReceipt(const std::string& text);
// Any text while EFSNet is the credit-card processor; otherwise a number of
// at most 6 characters.
bool ValidatePreviousBatchNo(const std::string& text);
bool ValidatePreviousBatchRefNo(const std::string& text);
bool ValidateRequiredReceipt(const std::string& text);

}  // namespace quorlen
