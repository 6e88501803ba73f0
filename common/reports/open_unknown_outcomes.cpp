#include "common/reports/open_unknown_outcomes.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/base/qv_constants.h"
#include "common/store/unknown_outcome_row.h"

namespace quorlen {

namespace {

constexpr std::string_view kVoid = "CC Void";
constexpr std::string_view kForce = "CC Force";

// The calls a void takes back, and those a force stands for.
constexpr std::string_view kVoided[] = {"CC Purchase", "CC Force", "CC Pre-Auth Completion",
                                        "CC Return",   "CC Purchase Override", "CC Return Override"};
constexpr std::string_view kForced[] = {"CC Purchase", "CC Purchase Override", "CC Force"};

template <size_t N>
bool OneOf(std::string_view value, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The amount's cents without their sign; -1 for a text that is none.
int64_t UnsignedCents(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  int64_t cents = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cents);
  return text.empty() || error != std::errc() || end != text.data() + text.size() ? -1 : cents;
}

std::string ItemKey(const ReportRecord& row) {
  return std::string(row.Slot(rsItemNum)) + '\x1f' + std::string(row.Slot(rsBatchNum)) + '\x1f' +
         std::string(row.Slot(rsMerchantID));
}

// When the row was stored, as the load orders the rows.
std::string StoredAt(const ReportRecord& row) {
  if (row.Slot(rsLocalDate).empty()) return std::string(row.Slot(rsDate)) + std::string(row.Slot(rsTime));
  return std::string(row.Slot(rsLocalDate)) + std::string(row.Slot(rsLocalTime));
}

}  // namespace

bool VoidTakesBack(std::string_view tranType) { return OneOf(tranType, kVoided); }

bool ForceStandsFor(std::string_view tranType) { return OneOf(tranType, kForced); }

TOpenUnknownOutcomes::TOpenUnknownOutcomes(const TReportDetailItems& detail)
    : marks_(static_cast<size_t>(detail.Count()), TMark::None), settlers_(static_cast<size_t>(detail.Count()), -1) {
  // The items the store holds approved rows of: a void of one of them voids
  // that row, not a call of unknown outcome.
  std::set<std::string> storedItems;
  std::vector<int> order;
  for (int i = 0; i < detail.Count(); ++i) {
    const ReportRecord& row = detail.Row(i);
    order.push_back(i);
    const std::string_view code = row.Slot(rsActionCode);
    if (IsUnknownOutcome(std::string(code))) {
      if (UnknownOutcomeState(std::string(row.Slot(rsVerbiage))) != TUnknownOutcomeState::Reversed) {
        marks_[static_cast<size_t>(i)] = TMark::Open;
      }
    } else if (IsFirstProcessorApproval(code) && row.Slot(rsTranType) != kVoid && !row.Slot(rsItemNum).empty()) {
      storedItems.insert(ItemKey(row));
    }
  }
  // In the order they were stored, whatever order the detail is sorted in.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return StoredAt(detail.Row(a)) < StoredAt(detail.Row(b)); });
  for (size_t at = 0; at < order.size(); ++at) {
    const ReportRecord& settling = detail.Row(order[at]);
    const std::string_view type = settling.Slot(rsTranType);
    const std::string_view code = settling.Slot(rsActionCode);
    const bool isVoid = type == kVoid && IsFirstProcessorApproval(code) && storedItems.count(ItemKey(settling)) == 0;
    const bool isForce = type == kForce && code == "000";
    if (!isVoid && !isForce) continue;
    const int64_t cents = UnsignedCents(settling.Slot(rsApprovedAmount));
    for (size_t back = at; back-- > 0;) {
      TMark& mark = marks_[static_cast<size_t>(order[back])];
      const ReportRecord& row = detail.Row(order[back]);
      if (mark != TMark::Open || row.Slot(rsAccount) != settling.Slot(rsAccount) ||
          row.Slot(rsMerchantID) != settling.Slot(rsMerchantID) ||
          UnsignedCents(row.Slot(rsApprovedAmount2)) != cents ||
          !(isVoid ? VoidTakesBack(row.Slot(rsTranType)) : ForceStandsFor(row.Slot(rsTranType)))) {
        continue;
      }
      mark = TMark::Settled;
      settlers_[static_cast<size_t>(order[back])] = order[at];
      break;
    }
  }
  count_ = std::count(marks_.begin(), marks_.end(), TMark::Open);
}

bool TOpenUnknownOutcomes::IsOpen(int index) const {
  return index >= 0 && index < static_cast<int>(marks_.size()) && marks_[static_cast<size_t>(index)] == TMark::Open;
}

int TOpenUnknownOutcomes::SettledBy(int index) const {
  return IsSettled(index) ? settlers_[static_cast<size_t>(index)] : -1;
}

bool TOpenUnknownOutcomes::IsSettled(int index) const {
  return index >= 0 && index < static_cast<int>(marks_.size()) &&
         marks_[static_cast<size_t>(index)] == TMark::Settled;
}

void TReportDetailItems::MarkSettledRows() {
  const TOpenUnknownOutcomes unknown(*this);
  for (int i = 0; i < Count(); ++i) {
    const int by = unknown.SettledBy(i);
    if (by < 0) continue;
    const ReportRecord& settling = Row(by);
    const bool isVoid = settling.Slot(rsTranType) == kVoid;
    const std::string what = isVoid ? "a void, item " + std::string(settling.Slot(rsItemNum))
                                    : "a force, approval " + std::string(settling.Slot(rsApprovalCode));
    rows_.at(static_cast<size_t>(i)).SetSlot(rsSettledBy, what);
  }
}

}  // namespace quorlen
