/*
 * Builds the query text of a gift request from a table that fixes which keys each operation sends
 * and in what order. BuildGiftQuery finds the operation's row, expands its shared tail, and walks
 * the keys, taking each value from the caller's map and encoding it through Pair. The same walk
 * makes the form for the trace, so the two forms keep one key order.
 */
#include "server/processors/gift/gift_web_query.h"

#include <array>
#include <exception>
#include <sstream>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/key_material.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "server/core/tran_utilities.h"

namespace quorlen {

namespace {

// The keys after OPCODE, in order; a bracketed key goes out only with a value.
// The reconciliation pair and PAS follow every row.
struct TQueryRow {
  const char* opCode;
  const char* keys;
};

// Stands in for '*' in a row. RED spells its keys out because HOMT and HOID go in before D_TERM,
// and QINQ because STR comes last.
constexpr const char* kTail = "[CDE] [EMP] [EXT] [D_TERM] D_DTIME D_BAT D_REF";

constexpr std::array<TQueryRow, 10> kRows = {{
    {"ISS", "ACT CID AMT SID STR *"},
    {"RED", "ACT CID AMT SID STR [CDE] [EMP] [EXT] [HOMT] [HOID] [D_TERM] D_DTIME D_BAT D_REF"},
    {"QINQ", "ACT CID HCT HLI SID D_DTIME D_BAT D_REF STR"},
    {"VOID", "ACT CID ACD SID STR *"},
    {"MRET", "ACT CID AMT SID STR *"},
    {"TFER", "ACT CID HCT TAC SID STR *"},
    {"COMB", "ACT CID HCT TAC SID STR *"},
    {"ATV", "ACT CID SID STR *"},
    {"JADJ", "ACT CID AMT SID STR *"},
    {"MULT", "ACT TAC CID AMT NBR SID STR *"},
}};

const TQueryRow& RowOf(const std::string& opCode) {
  for (const TQueryRow& row : kRows) {
    if (opCode == row.opCode) return row;
  }
  throw EQuorlenError("Unknown gift query operation " + opCode);
}

std::string Pair(const std::string& key, const std::string& value) { return "&" + key + "=" + URLEncode(value); }

}  // namespace

std::string URLSafeChar(unsigned char byte) {
  if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
    return std::string(1, static_cast<char>(byte));
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The high and the low half of the byte each pick a digit: '/' is 0x2F and gives "%2F", a space
  // gives "%20" and not '+'.
  return {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
}

std::string URLEncode(const std::string& text) {
  std::string encoded;
  for (const char c : text) encoded += URLSafeChar(static_cast<unsigned char>(c));
  return encoded;
}

std::string FormatAmount(const std::string& amount) { return amount; }

std::string RequestDateTime() { return FormatDateTime("yyyymmdd", LocalNow()) + "120101"; }

std::string BuildGiftQuery(const std::string& opCode, TGiftQueryValues values, bool forTrace) {
  const TQueryRow& row = RowOf(opCode);
  // `values` is a copy, so this and the masking below do not reach the caller's map; a D_DTIME the
  // caller set is replaced.
  values["D_DTIME"] = RequestDateTime();
  if (forTrace) values["ACT"] = MaskAccount(values["ACT"]);
  std::string keys = row.keys;
  if (const auto star = keys.find('*'); star != std::string::npos) keys.replace(star, 1, kTail);

  std::string query = std::string("OPCODE=") + row.opCode;
  std::istringstream words(keys);
  for (std::string key; words >> key;) {
    const bool optional = key.front() == '[';
    // Takes off both brackets: "[CDE]" has five characters, and the three from position 1 are
    // "CDE".
    if (optional) key = key.substr(1, key.size() - 2);
    // The lookup adds an empty value for a missing key, so an unbracketed key without a value
    // still goes out, as in "&AMT=".
    const std::string& value = values[key];
    if (optional && value.empty()) continue;
    if (forTrace && key == "SID") continue;
    query += Pair(key, value);
  }
  std::string reconId;
  std::string reconAmount;
  // The pair is left out as a whole when there are no reconciliation values, not sent empty.
  if (GetGiftReconValues(reconId, reconAmount)) {
    query += Pair("D_RCON", reconId) + Pair("D_RAMT", FormatAmount(reconAmount));
  }
  if (!forTrace) query += "&PAS=" + GiftWebAccessValue();
  return query;
}

}  // namespace quorlen
