/*
 * Translates between what a person types or picks and the numbers that check services and settings
 * use. A state goes through StateNumber first and reaches the table of abbreviations only when it
 * is no number in range. The other functions map names to stored indexes and back by position in
 * shared name lists, so reordering those lists changes what a stored index means.
 * CheckVerTypeIndex alone also depends on the settings.
 */
#include "common/cards/option_tables.h"

#include <array>
#include <cstring>

#include "common/base/qv_constants.h"
#include "common/settings/vskkdr_ini.h"

namespace quorlen {

namespace {

// One state with its code in both numberings; a code of 0 makes the lookup fail for that service.
struct StateCodeRow {
  const char* state;
  int tarnwellCode;  // services 8 and 9; 0: not accepted there
  int otherCode;     // every other service
};

constexpr auto kStateCodes = std::to_array<StateCodeRow>({
    {"AL", 2, 38},  {"AK", 1, 32},  {"AZ", 3, 9},   {"AR", 4, 5},   {"CA", 5, 6},
    {"CO", 7, 7},   {"CT", 8, 8},   {"DE", 9, 4},   {"DC", 10, 51}, {"FL", 11, 30},
    {"GA", 12, 10}, {"HI", 13, 11}, {"ID", 14, 12}, {"IL", 15, 13}, {"IN", 16, 14},
    {"IA", 17, 15}, {"KS", 18, 16}, {"KY", 19, 17}, {"LA", 20, 18}, {"ME", 21, 19},
    {"MD", 22, 20}, {"MA", 23, 21}, {"MI", 24, 22}, {"MN", 25, 23}, {"MS", 26, 24},
    {"MO", 27, 25}, {"MT", 28, 26}, {"NE", 29, 27}, {"NV", 30, 28}, {"NH", 31, 29},
    {"NJ", 32, 2},  {"NM", 33, 31}, {"NY", 34, 3},  {"NC", 35, 33}, {"ND", 36, 34},
    {"OH", 37, 35}, {"OK", 38, 36}, {"OR", 39, 37}, {"PA", 40, 1},  {"RI", 41, 39},
    {"SC", 42, 40}, {"SD", 43, 41}, {"TN", 44, 42}, {"TX", 45, 43}, {"UT", 46, 44},
    {"VT", 47, 45}, {"VA", 48, 46}, {"WA", 49, 47}, {"WV", 50, 48}, {"WI", 51, 49},
    {"WY", 52, 50}, {"AB", 61, 52}, {"BC", 62, 53}, {"MB", 63, 54}, {"NB", 64, 55},
    {"NF", 65, 56}, {"NT", 71, 57}, {"NS", 66, 58}, {"ON", 67, 59}, {"PE", 68, 60},
    {"PQ", 69, 61}, {"SK", 70, 62}, {"YT", 72, 63}, {"PR", 92, 69}, {"OC", 0, 70},
    {"SS", 0, 71},  {"VI", 91, 77}, {"MR", 98, 99},
});

// A state typed as its number: one or two decimal digits with an optional sign,
// as the platform's integer conversion reads them; only 0..99 count.
bool StateNumber(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  long long number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
    // Stopping here keeps a long run of digits from overflowing. Leading zeros do no harm: "007"
    // gives 7.
    if (number > 1000) return false;
  }
  if (negative) number = -number;
  // "-0" still passes as 0, while "-5" and "100" are refused and leave value untouched.
  if (number < 0 || number > 99) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

bool StateToCheckStateCode(const std::string& state, int service, int& code) {
  int number = 0;
  if (StateNumber(state, number)) {
    code = number;
    return true;
  }
  if (state.size() != 2) return false;
  // From here on a failed lookup leaves 0 in code, unlike the length test above. "NY" gives 34 for
  // service 8 and 3 for service 1; "OC" fails for service 8 but gives 70 for service 1.
  code = 0;
  const bool tarnwell = service == CheckVerTarnwellDL || service == CheckVerTarnwellMICR;
  for (const StateCodeRow& row : kStateCodes) {
    if (state == row.state) {
      code = tarnwell ? row.tarnwellCode : row.otherCode;
      break;
    }
  }
  return code != 0;
}

int CheckVerTypeIndex(const std::string& name) {
  // The settings object is built anew on each call, and its processor number outranks the name: 1
  // gives 1, any other number but 0 gives 0, and only 0 lets the name be compared.
  const TVSKKDRini settings(false);
  if (settings.CreditCardProcessor == 1) return 1;
  if (settings.CreditCardProcessor != 0) return 0;
  for (size_t i = 0; i < CheckVerTypeNames.size(); ++i) {
    if (name == CheckVerTypeNames[i]) return static_cast<int>(i);
  }
  return 0;
}

std::string CheckVerTypeName(int index) {
  // The negative test has to come before the cast to size_t, which would turn -1 into a huge
  // position.
  if (index < 0 || index >= static_cast<int>(CheckVerTypeNames.size())) return "0";
  return CheckVerTypeNames[static_cast<size_t>(index)];
}

int AvsCvv2SupportIndex(const std::string& name) {
  for (size_t i = 0; i < AvsCvv2SupportNames.size(); ++i) {
    if (name == AvsCvv2SupportNames[i]) return static_cast<int>(i);
  }
  return 0;
}

std::string AvsCvv2SupportName(int index) {
  // Any index but 1 and 2 falls back to the first name, so a stray stored value cannot index
  // outside the list.
  if (index == 1 || index == 2) return AvsCvv2SupportNames[static_cast<size_t>(index)];
  return AvsCvv2SupportNames[0];
}

}  // namespace quorlen
