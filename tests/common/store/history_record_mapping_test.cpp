/*
 * Checks how the texts of a history record become the values stored in the database. Names and
 * entry modes are looked up as codes, amounts, integers and dates are rewritten as text, and
 * scrambled card numbers are encrypted again. The conversions report bad input through their
 * result, such as a fallback code, a zero or an empty part. Only the card number test needs a key
 * service in place.
 */
#include "common/store/history_record_mapping.h"

#include <gtest/gtest.h>

#include <utility>

#include "common/crypto/qv_encrypt.h"
#include "tests/support/new_installation_key_service.h"

namespace quorlen {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

TEST(HistoryRecordMapping, TransactionNamesOfEveryFileKind) {
  const TTWLCnvrtToDBUtil util;
  // The lookup is case-sensitive: "CC Void" gives 6 but "cc void" falls to 999, as the empty name
  // does. Two names may share a code, as 303 shows.
  for (const auto& [name, code] : Cases{
           {"CC Void", "6"},           {"cc void", "999"},           {"Clear Host", "303"},
           {"Totals Review", "300"},   {"CH Verification", "200"},   {"GiftCardBalanceIncrease", "416"},
           {"TimeOutReversal", "303"}, {"GetProcessorTotals", "304"}, {"SV CANCEL", "413"},
           {"SV ISSUANCE", "400"},     {"", "999"}}) {
    EXPECT_EQ(util.TranTypeCode(name), code) << name;
  }
}

TEST(HistoryRecordMapping, CardNamesAndEntryModes) {
  const TTWLCnvrtToDBUtil util;
  for (const auto& [name, code] : Cases{{"VISA", "VIS"}, {"Visa", "999"}, {"Debit", "DBT"}, {"Unknown", "999"}}) {
    EXPECT_EQ(util.AccountTypeCode(name), code) << name;
  }
  for (const auto& [mode, code] : Cases{{"swiped", "S"}, {"1", "S"}, {"2", "K"}, {"m", "K"}, {"X", "9"}, {"", "9"}}) {
    EXPECT_EQ(util.AccountEntryCode(mode), code) << mode;
  }
}

TEST(HistoryRecordMapping, AmountsIntegersAndDates) {
  const TTWLCnvrtToDBUtil util;
  for (const auto& [amount, cents] : Cases{{"1250", "1250"}, {"1250C", "-1250"}, {"1250-", "-1250"},
                                           {"1250+", "1250"}, {"12.50", "0"}, {"", "0"}}) {
    EXPECT_EQ(util.AmountToPennies(amount), cents) << amount;
  }
  // Only the empty text becomes NULL; a single space is already a failed number and gives 0.
  for (const auto& [text, value] : Cases{{"", "NULL"}, {" ", "0"}, {"42", "42"}, {"x", "0"}}) {
    EXPECT_EQ(util.IntegerOrNull(text), value) << '[' << text << ']';
  }
  EXPECT_EQ(util.DateTimeToSQL("260301", "093015"), "2026-03-01 09:30:15");
  EXPECT_EQ(util.DateTimeToSQL("20260301", ""), "2026-03-01 ");
  EXPECT_EQ(util.DateTimeToSQL("", ""), " ");
  // A date of four digits fits neither the six-digit nor the eight-digit form, so its parts are
  // empty and just the dashes remain. The time "1200" still fills hours and minutes.
  EXPECT_EQ(util.DateTimeToSQL("0612", "1200"), "-- 12:00:");
}

TEST(HistoryRecordMapping, ScrambledCardNumbersBecomeEncrypted) {
  // Declared first, so it is destroyed last and outlives the ciphers made without an explicit key
  // below.
  const testing::NewInstallationKeyService keyService;
  const TTWLCnvrtToDBUtil util;
  const std::string field = TQVEncrypt::ScrambleRecordHex("4111111111111111");
  const std::string encrypted = util.UnscrambleField(field);
  EXPECT_NE(encrypted, "4111111111111111");
  // The encrypted text is checked by decrypting it, not against a fixed value.
  EXPECT_EQ(TQVEncrypt().DecryptString(encrypted), "4111111111111111");
  EXPECT_EQ(util.UnscrambleField(""), "");
}

}  // namespace
}  // namespace quorlen
