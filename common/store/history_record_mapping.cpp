/*
 * Turns the text fields of old history records into column values by table look-up, number
 * parsing, date slicing and re-encryption. The three code look-ups share Find and differ in what a
 * miss gives: transaction names go on to TQVDatabase, card names and entry modes get a fixed code.
 * The object keeps no state between calls, so a row's fields may be converted in any order.
 * Two-digit years are read against the local clock.
 */
#include "common/store/history_record_mapping.h"

#include <cctype>
#include <cstdint>

#include "common/store/qv_database.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

struct TNameCode {
  const char* Name;
  const char* Code;
};

// Transaction names of the first processor's history files. The EFSNet and
// gift-card files name their transactions as the live links do, so those
// names take the live links' codes.
constexpr TNameCode kFirstProcessorNames[] = {
    {"CC Purchase", "1"},
    {"CC Purchase Override", "2"},
    {"CC Force", "3"},
    {"CC Pre-Auth Completion", "12"},
    {"CC Return", "4"},
    {"CC Return Override", "5"},
    {"CC Void", "6"},
    {"CH Verification", "200"},
    {"CC Pre-Auth", "7"},
    {"DB Purchase", "100"},
    {"DB Return", "101"},
    {"DB Purchase Override", "102"},
    {"DB Return Override", "103"},
    {"CC Adjustment", "9"},
    {"CC Partial Reversal", "8"},
    {"Balance Tran", "302"},
    {"Force Balance", "301"},
    {"Clear Host", "303"},
    {"Totals Review", "300"},
};

constexpr TNameCode kCardNames[] = {
    {"Unknown", "999"},
    {"MasterCard", "MAS"},
    {"VISA", "VIS"},
    {"American Express", "AMX"},
    {"Diners Club", "DIN"},
    {"Discover", "DIS"},
    {"JCB", "JCB"},
    {"Debit", "DBT"},
};

constexpr TNameCode kEntryModes[] = {
    {"KEYED", "K"}, {"2", "K"}, {"M", "K"},
    {"SWIPED", "S"}, {"1", "S"}, {"S", "S"},
};

// Compares whole names byte for byte and gives the first match, or nullptr, which leaves the
// default to each caller.
template <size_t N>
const char* Find(const TNameCode (&table)[N], const std::string& name) {
  for (const auto& entry : table) {
    if (name == entry.Name) return entry.Code;
  }
  return nullptr;
}

}  // namespace

std::string TTWLCnvrtToDBUtil::TranTypeCode(const std::string& name) const {
  // This table goes first; a name it lacks, such as an EFSNet or gift-card one, is left to the
  // database's own look-up.
  if (const char* code = Find(kFirstProcessorNames, name)) return code;
  return TQVDatabase::TranTypeCode(name);
}

std::string TTWLCnvrtToDBUtil::AccountTypeCode(const std::string& cardName) const {
  const char* code = Find(kCardNames, cardName);
  return code != nullptr ? code : "999";
}

std::string TTWLCnvrtToDBUtil::AccountEntryCode(const std::string& entryMode) const {
  // The table's entry modes are in capitals, so a copy of the text is raised before the exact
  // comparison: "swiped" becomes "SWIPED" and gives "S".
  std::string upper = entryMode;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* code = Find(kEntryModes, upper);
  return code != nullptr ? code : "9";
}

std::string TTWLCnvrtToDBUtil::AmountToPennies(const std::string& amount) const {
  return std::to_string(SignedTextToInt(amount));
}

std::string TTWLCnvrtToDBUtil::DateTimeToSQL(const std::string& date, const std::string& time) const {
  std::string datePart;
  int twoDigitYear = 0;
  // SubText counts from 1, so "240131" splits into year 24, month "01" and day "31". Month and day
  // are copied without a range check.
  if (date.size() == 6 && TryTextToInt(SubText(date, 1, 2), twoDigitYear) && twoDigitYear >= 0) {
    datePart = std::to_string(HistoryYear(twoDigitYear)) + "-" + SubText(date, 3, 2) + "-" + SubText(date, 5, 2);
  } else if (date.size() == 6) {
    datePart = "20" + SubText(date, 1, 2) + "-" + SubText(date, 3, 2) + "-" + SubText(date, 5, 2);
  } else if (date.size() == 8) {
    datePart = SubText(date, 1, 4) + "-" + SubText(date, 5, 2) + "-" + SubText(date, 7, 2);
  } else if (!date.empty()) {
    datePart = "--";
  }
  std::string timePart;
  if (!time.empty()) timePart = SubText(time, 1, 2) + ":" + SubText(time, 3, 2) + ":" + SubText(time, 5, 2);
  return datePart + " " + timePart;
}

int TTWLCnvrtToDBUtil::HistoryYear(int twoDigitYear) {
  const int current = LocalNow().year;
  // The year is first put in the current century, then moved back 100 if that lies ahead: in 2025,
  // 25 stays 2025, while 26 makes 2026 and so becomes 1926.
  const int year = current - current % 100 + twoDigitYear % 100;
  return year > current ? year - 100 : year;
}

std::string TTWLCnvrtToDBUtil::IntegerOrNull(const std::string& text) const {
  if (text.empty()) return "NULL";
  int32_t value = 0;
  // Sets 0 again after a failed parse, so the result does not depend on what the parse left in the
  // variable.
  if (!TryTextToInt(text, value)) value = 0;
  return std::to_string(value);
}

std::string TTWLCnvrtToDBUtil::UnscrambleField(const std::string& field) const {
  if (field.empty()) return "";
  const TQVEncrypt cipher;
  // The lambda borrows the local cipher by reference, which holds because the other overload calls
  // it before returning.
  return UnscrambleField(field, [&cipher](const std::string& plain, std::string& encrypted) {
    encrypted = cipher.EncryptString(plain);
    return !encrypted.empty();
  });
}

std::string TTWLCnvrtToDBUtil::UnscrambleField(const std::string& field, const TQVEncryptValue& encrypt) const {
  if (field.empty()) return "";
  const std::string plain = TQVEncrypt::UnscrambleRecordHex(field);
  // A field that unscrambles to blanks holds no number, so it gives an empty column instead of an
  // encrypted blank or an error.
  if (Trim(plain).empty()) return "";
  std::string encrypted;
  if (!encrypt(plain, encrypted) || encrypted.empty()) throw EQuorlenError("Cannot encrypt the card number");
  return encrypted;
}

}  // namespace quorlen
