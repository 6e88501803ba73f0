#include "KDRCom/storage/batch_items.h"

#include <algorithm>
#include <cctype>

#include "linkservers/support/local_database.h"

namespace quorlen {

namespace {

// Leading zeros dropped from a number's digits ("0003" and "3" are one
// item); any other text as it is.
std::string NumberKey(const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return text;
  }
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

// The rows of the open batch: after the newest approved balance (type 302)
// or force balance (301) of the first processor (ids begin at 0).
constexpr const char* kHeldItemQuery =
    "select ifnull(amt, '') from qvtransaction where qvprocessor = 1 and ifnull(itemno, '') <> ''"
    " and qvid > ifnull((select max(qvid) from qvtransaction where qvprocessor = 1 and trantype in (301, 302)"
    " and resultcode = '000'), -1)"
    " and (case when trim(batchno, '0123456789') = '' and batchno <> '' then"
    " ifnull(nullif(ltrim(batchno, '0'), ''), '0') else batchno end) = ?"
    " and (case when trim(itemno, '0123456789') = '' then"
    " ifnull(nullif(ltrim(itemno, '0'), ''), '0') else itemno end) = ?"
    " limit 1";

}  // namespace

bool BatchHoldsItem(const std::string& batchNo, const std::string& itemNo) {
  return HeldItemAmount(batchNo, itemNo).has_value();
}

std::optional<std::string> HeldItemAmount(const std::string& batchNo, const std::string& itemNo) {
  if (batchNo.empty() || itemNo.empty()) return std::nullopt;
  CQVDatabase database;
  database.ExecWaiting(kHeldItemQuery, {NumberKey(batchNo), NumberKey(itemNo)});
  if (!database.First()) return std::nullopt;
  return database.Column(1).AsString();
}

}  // namespace quorlen
