// The detail row, its cursor and the row comparison of the sorts.
#include <charconv>
#include <stdexcept>

#include "common/reports/report_detail_items.h"

namespace quorlen {

namespace {

// The slot behind each cursor position: slots 1 to 35, XACCOUNT, CCTYPE,
// the three debit slots, then MICR to CHECK_CHECKNO.
constexpr std::array<int, TReportDetailItemsColumn::kCount> kCursorSlots = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 37, 38, 45, 46, 47, 41, 42, 43, 44,
};

constexpr std::array<const char*, TReportDetailItemsColumn::kCount> kFieldNames = {
    "FILEVERSION",   "TRANTYPE",       "KEYED",           "ACCOUNT",          "EXP",
    "VERBIAGE",      "ITEMNUM",        "BATCHNUM",        "BATCHAMOUNT",      "DATE",
    "TIME",          "ACTIONCODE",     "APPROVALCODE",    "APPROVEDAMOUNT",   "APPROVEDAMOUNT2",
    "TRACKDATA",     "RECEIPTNO",      "CUSTOMERID",      "STATECODE",        "SHIFTID",
    "CLERKID",       "AUTHCHAR",       "AUTHTRANSID",     "AVSRESULT",        "CVV2RESULT",
    "CUSTOMCLERK",   "CUSTOMRCPT",     "CUSTOMREGISTER",  "POSENTRYMODE",     "MARKETDATA",
    "MERCHANTTYPE",  "MERCHANTID",     "BANKID",          "ROUTINGDATA",      "ACQUIRERREFDATA",
    "XACCOUNT",      "CCTYPE",         "DEBITACCOUNTTYPE", "DEBITREFERENCENUM", "DEBITTRACENUM",
    "MICR",          "CHECK_ACCOUNTNO", "CHECK_ROUTINGDATA", "CHECK_CHECKNO",
};

int CompareSlot(const ReportRecord& a, const ReportRecord& b, int slot) {
  if (slot == rsBatchAmount || slot == rsApprovedAmount) return CompareNumericText(a.Slot(slot), b.Slot(slot));
  const int order = a.Slot(slot).compare(b.Slot(slot));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::string_view ReportRecord::Slot(int n) const {
  if (n < 1 || n > kSlotCount) throw std::out_of_range("ReportRecord slot " + std::to_string(n));
  const size_t begin = n == 1 ? 0 : End(n - 2);
  return std::string_view(text_).substr(begin, End(n - 1) - begin);
}

void ReportRecord::SetEnds(const std::array<size_t, kSlotCount>& ends) {
  if (ends.back() <= UINT16_MAX) {
    wideEnds_.reset();
    for (int i = 0; i < kSlotCount; ++i) ends_[i] = static_cast<uint16_t>(ends[i]);
    return;
  }
  if (!wideEnds_) wideEnds_ = std::make_unique<std::array<uint32_t, kSlotCount>>();
  for (int i = 0; i < kSlotCount; ++i) (*wideEnds_)[i] = static_cast<uint32_t>(ends[i]);
}

void ReportRecord::Assign(const TTexts& texts) {
  std::array<size_t, kSlotCount> ends{};
  size_t total = 0;
  for (int i = 0; i < kSlotCount; ++i) ends[i] = total += texts[i].size();
  std::string text;
  text.reserve(total);
  for (const auto& t : texts) text += t;
  text_ = std::move(text);
  SetEnds(ends);
}

void ReportRecord::SetSlot(int n, std::string_view value) {
  const std::string_view old = Slot(n);
  const size_t begin = static_cast<size_t>(old.data() - text_.data());
  const size_t oldSize = old.size();
  std::array<size_t, kSlotCount> ends{};
  for (int i = 0; i < kSlotCount; ++i) ends[i] = End(i) - (i >= n - 1 ? oldSize : 0) + (i >= n - 1 ? value.size() : 0);
  text_.replace(begin, oldSize, value);
  SetEnds(ends);
}

const std::array<const char*, TReportDetailItemsColumn::kCount>& TReportDetailItemsColumn::FieldNames() {
  return kFieldNames;
}

void TReportDetailItemsColumn::Assign(const ReportRecord& row) {
  for (int i = 0; i < kCount; ++i) Texts[i] = row.Slot(kCursorSlots[i]);
}

void TReportDetailItemsColumn::Clear() {
  for (auto& text : Texts) text.clear();
}

int64_t DetailTextToInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

int CompareNumericText(std::string_view a, std::string_view b) {
  const int64_t x = DetailTextToInteger(a);
  const int64_t y = DetailTextToInteger(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareDetailRows(const ReportRecord& a, const ReportRecord& b, const TDetailSortKeys& keys) {
  if (keys.Slots[0] < 0) return a.RowNumber < b.RowNumber ? -1 : (a.RowNumber > b.RowNumber ? 1 : 0);
  for (const int slot : keys.Slots) {
    if (slot < 0) continue;
    if (const int order = CompareSlot(a, b, slot)) return order;
  }
  return 0;
}

}  // namespace quorlen
