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

// The same open batch; the approved partial reversals (type 8) of an item's
// row that brought it down to the amount asked, the newest first.
constexpr const char* kReducedItemQuery =
    "select ifnull(i.amt, '') from qvtransaction i join qvtransaction r"
    " on r.qvprocessor = 1 and r.trantype = 8 and r.resultcode in ('000', '0P1', '006') and r.qvid > i.qvid"
    " and r.accountx = i.accountx and ifnull(r.merchantid, '') = ifnull(i.merchantid, '')"
    " and cast(r.amt as integer) = cast(? as integer)"
    " and (cast(r.amt2 as integer) = cast(i.amt as integer)"
    " or (ifnull(r.amt2, '') in ('', '0') and r.qvid = i.qvid + 1))"
    " where i.qvprocessor = 1 and i.resultcode in ('000', '0P1', '006') and ifnull(i.itemno, '') <> ''"
    " and i.qvid > ifnull((select max(qvid) from qvtransaction where qvprocessor = 1 and trantype in (301, 302)"
    " and resultcode = '000'), -1)"
    " and (case when trim(i.itemno, '0123456789') = '' then"
    " ifnull(nullif(ltrim(i.itemno, '0'), ''), '0') else i.itemno end) = ?"
    " order by r.qvid desc limit 1";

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

namespace quorlen {

std::optional<std::string> ReducedItemBooking(const std::string& itemNo, const std::string& cents) {
  const std::string item = NumberKey(itemNo);
  if (item.empty() || item == "0" || cents.empty()) return std::nullopt;
  CQVDatabase database;
  database.ExecWaiting(kReducedItemQuery, {cents, item});
  if (!database.First()) return std::nullopt;
  std::string booked = database.Column(1).AsString();
  if (booked.empty()) return std::nullopt;
  return booked;
}

}  // namespace quorlen
