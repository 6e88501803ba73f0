// The detail row, its cursor and the row comparison of the sorts.
#include <charconv>
#include <cstring>
#include <utility>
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

// Parallel to kCursorSlots: a name belongs to the slot at the same index, so both must change
// together. Index 35 is XACCOUNT, read from slot 37.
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

// The two amount slots compare as numbers, the others byte by byte, so there "10" comes before
// "9".
int CompareSlot(const ReportRecord& a, const ReportRecord& b, int slot) {
  if (slot == rsBatchAmount || slot == rsApprovedAmount) return CompareNumericText(a.Slot(slot), b.Slot(slot));
  const int order = a.Slot(slot).compare(b.Slot(slot));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

// The source loses its block but keeps memory_, so it reads as empty slots and can be built again.
ReportRecord::ReportRecord(ReportRecord&& other) noexcept
    : RowNumber(other.RowNumber),
      memory_(other.memory_),
      block_(std::exchange(other.block_, nullptr)),
      blockSize_(std::exchange(other.blockSize_, 0)),
      endWidth_(other.endWidth_) {}

ReportRecord& ReportRecord::operator=(ReportRecord&& other) noexcept {
  if (this != &other) {
    // Must run before memory_ is replaced: the old block has to go back to the resource it came
    // from.
    Free();
    RowNumber = other.RowNumber;
    memory_ = other.memory_;
    block_ = std::exchange(other.block_, nullptr);
    blockSize_ = std::exchange(other.blockSize_, 0);
    endWidth_ = other.endWidth_;
  }
  return *this;
}

void ReportRecord::Free() {
  if (block_ != nullptr) memory_->deallocate(block_, blockSize_, 1);
  block_ = nullptr;
  blockSize_ = 0;
}

// The block is allocated with alignment 1, so the wider ends are copied out with memcpy instead of
// being read through a typed pointer.
size_t ReportRecord::End(int index) const {
  if (block_ == nullptr) return 0;
  const char* at = block_ + static_cast<size_t>(index) * endWidth_;
  switch (endWidth_) {
    case 1:
      return static_cast<unsigned char>(*at);
    case 2: {
      uint16_t end;
      std::memcpy(&end, at, sizeof end);
      return end;
    }
    default: {
      uint32_t end;
      std::memcpy(&end, at, sizeof end);
      return end;
    }
  }
}

std::string_view ReportRecord::Slot(int n) const {
  if (n < 1 || n > kSlotCount) throw std::out_of_range("ReportRecord slot " + std::to_string(n));
  if (block_ == nullptr) return {};
  // A slot begins where the one before it ends. Texts "AB", "" and "C" store the ends 2, 2 and 3,
  // so slot 2 is empty and slot 3 covers offsets 2 to 3.
  const size_t begin = n == 1 ? 0 : End(n - 2);
  return std::string_view(block_ + kSlotCount * endWidth_ + begin, End(n - 1) - begin);
}

// Lays out the block as all the ends, then all the texts without separators. Allocation comes
// before any change, so if it throws the record is left as it was.
void ReportRecord::Build(const TViews& texts) {
  size_t total = 0;
  for (const auto& t : texts) total += t.size();
  // The total is the largest end, so it picks the width for them all: 255 bytes of text need 1
  // byte per end, 256 need 2 and 65536 need 4.
  const uint8_t width = total <= UINT8_MAX ? 1 : (total <= UINT16_MAX ? 2 : 4);
  const size_t size = kSlotCount * width + total;
  auto* block = static_cast<char*>(memory_->allocate(size, 1));
  char* end = block;
  char* text = block + kSlotCount * width;
  size_t offset = 0;
  for (const auto& t : texts) {
    std::memcpy(text + offset, t.data(), t.size());
    offset += t.size();
    if (width == 1) {
      *end = static_cast<char>(offset);
    } else if (width == 2) {
      const auto value = static_cast<uint16_t>(offset);
      std::memcpy(end, &value, sizeof value);
    } else {
      const auto value = static_cast<uint32_t>(offset);
      std::memcpy(end, &value, sizeof value);
    }
    end += width;
  }
  // The old block is freed only now: the new texts may have been views into it.
  Free();
  block_ = block;
  blockSize_ = static_cast<uint32_t>(size);
  endWidth_ = width;
}

void ReportRecord::Assign(const TTexts& texts) {
  TViews views;
  for (int i = 0; i < kSlotCount; ++i) views[i] = texts[i];
  Build(views);
}

// Rebuilds the whole block for one changed slot, so views taken earlier from Slot become invalid.
void ReportRecord::SetSlot(int n, std::string_view value) {
  (void)Slot(n);  // the same range check
  TViews views;
  for (int i = 0; i < kSlotCount; ++i) views[i] = i == n - 1 ? value : Slot(i + 1);
  Build(views);
}

const std::array<const char*, TReportDetailItemsColumn::kCount>& TReportDetailItemsColumn::FieldNames() {
  return kFieldNames;
}

void TReportDetailItemsColumn::Assign(const ReportRecord& row) {
  for (int i = 0; i < kCount; ++i) Texts[i] = row.Slot(kCursorSlots[i]);
  SettledBy = row.Slot(rsSettledBy);
}

void TReportDetailItemsColumn::Clear() {
  for (auto& text : Texts) text.clear();
  SettledBy.clear();
}

// from_chars takes no leading "+", so it is removed first. Empty text, trailing characters as in
// "12a" and a value beyond 64 bits all give 0, without an exception.
int64_t DetailTextToInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Comparing instead of subtracting avoids overflow. "007" equals "7", and texts that are not
// numbers rank as 0.
int CompareNumericText(std::string_view a, std::string_view b) {
  const int64_t x = DetailTextToInteger(a);
  const int64_t y = DetailTextToInteger(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A negative first key means no sort, so rows keep the order of their numbers. Rows equal in all
// keys give 0; RowNumber does not break the tie.
int CompareDetailRows(const ReportRecord& a, const ReportRecord& b, const TDetailSortKeys& keys) {
  if (keys.Slots[0] < 0) return a.RowNumber < b.RowNumber ? -1 : (a.RowNumber > b.RowNumber ? 1 : 0);
  for (const int slot : keys.Slots) {
    if (slot < 0) continue;
    if (const int order = CompareSlot(a, b, slot)) return order;
  }
  return 0;
}

}  // namespace quorlen
