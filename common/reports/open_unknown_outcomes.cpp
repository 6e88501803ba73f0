/*
 * Decides which rows of unknown outcome are still open by pairing them with the voids and forces
 * stored after them. The constructor does all the work in three passes: it marks the rows and
 * collects the store's approved items, lets rows with a settled note claim their void or force,
 * then gives each remaining void or force to the nearest open row before it. The marks, settlers
 * and texts are parallel vectors indexed like the detail's rows, so the answers hold only while
 * the detail keeps its rows and their order.
 */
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

// An item number alone may recur in another batch or for another merchant, so all three make the
// key. The separator keeps the parts apart: item "12" with batch "3" differs from item "1" with
// batch "23".
std::string ItemKey(const ReportRecord& row) {
  return std::string(row.Slot(rsItemNum)) + '\x1f' + std::string(row.Slot(rsBatchNum)) + '\x1f' +
         std::string(row.Slot(rsMerchantID));
}

}  // namespace

// The date comes before the time because InStoredOrder compares the result as plain text. An empty
// local date switches both parts to the host's, so the two clocks are not mixed within one row.
std::string StoredAt(const ReportRecord& row) {
  if (row.Slot(rsLocalDate).empty()) return std::string(row.Slot(rsDate)) + std::string(row.Slot(rsTime));
  return std::string(row.Slot(rsLocalDate)) + std::string(row.Slot(rsLocalTime));
}

std::vector<int> InStoredOrder(const TReportDetailItems& detail) {
  std::vector<int> order;
  for (int i = 0; i < detail.Count(); ++i) order.push_back(i);
  // Stable, so rows with the same stored time keep the detail's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return StoredAt(detail.Row(a)) < StoredAt(detail.Row(b)); });
  return order;
}

// One leading sign is dropped, so "-500" and "500" both give 500. The whole text must be digits:
// "5.00" stops at the point and gives -1, as do an empty text and a number too large for 64 bits.
int64_t UnsignedCents(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  int64_t cents = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cents);
  return text.empty() || error != std::errc() || end != text.data() + text.size() ? -1 : cents;
}

bool VoidTakesBack(std::string_view tranType) { return OneOf(tranType, kVoided); }

bool ForceStandsFor(std::string_view tranType) { return OneOf(tranType, kForced); }

// An empty number gives just the leading words, which the constructor uses to tell a void's note
// from a force's.
std::string SettledByText(bool isVoid, std::string_view number) {
  return (isVoid ? "a void, item " : "a force, approval ") + std::string(number);
}

TOpenUnknownOutcomes::TOpenUnknownOutcomes(const TReportDetailItems& detail)
    : marks_(static_cast<size_t>(detail.Count()), TMark::None),
      settlers_(static_cast<size_t>(detail.Count()), -1),
      what_(static_cast<size_t>(detail.Count())) {
  // The items the store holds approved rows of: a void of one of them voids
  // that row, not a call of unknown outcome.
  std::set<std::string> storedItems;
  // This pass must finish before any void is judged, since the approved row that a void belongs to
  // may stand anywhere in the detail.
  for (int i = 0; i < detail.Count(); ++i) {
    const ReportRecord& row = detail.Row(i);
    const std::string_view code = row.Slot(rsActionCode);
    if (IsUnknownOutcome(std::string(code))) {
      const std::string description(row.Slot(rsVerbiage));
      switch (UnknownOutcomeState(description)) {
        // A reversed row keeps the mark None, so it is neither open nor settled and no void or
        // force is spent on it.
        case TUnknownOutcomeState::Reversed:
          break;
        case TUnknownOutcomeState::Settled:
          marks_[static_cast<size_t>(i)] = TMark::Settled;
          what_[static_cast<size_t>(i)] = SettledByNote(description);
          break;
        default:
          marks_[static_cast<size_t>(i)] = TMark::Open;
      }
    } else if (IsFirstProcessorApproval(code) && row.Slot(rsTranType) != kVoid && !row.Slot(rsItemNum).empty()) {
      storedItems.insert(ItemKey(row));
    }
  }
  // In the order they were stored, whatever order the detail is sorted in.
  const std::vector<int> order = InStoredOrder(detail);
  // 'V' for a void and 'F' for a force that may settle a row, else 0.
  const auto settlerKind = [&](const ReportRecord& row) {
    const std::string_view type = row.Slot(rsTranType);
    const std::string_view code = row.Slot(rsActionCode);
    // A void whose item, batch and merchant match one of the store's approved rows is not a
    // settler, because it takes back that known row.
    if (type == kVoid && IsFirstProcessorApproval(code) && storedItems.count(ItemKey(row)) == 0) return 'V';
    if (type == kForce && code == "000") return 'F';
    return '\0';
  };
  // Amounts are compared without sign, the row's second approved amount against the settler's
  // first. The kind then limits which calls fit: a force never settles a "CC Return", while a void
  // can.
  const auto settles = [](const ReportRecord& settling, char kind, const ReportRecord& row) {
    return row.Slot(rsAccount) == settling.Slot(rsAccount) && row.Slot(rsMerchantID) == settling.Slot(rsMerchantID) &&
           UnsignedCents(row.Slot(rsApprovedAmount2)) == UnsignedCents(settling.Slot(rsApprovedAmount)) &&
           (kind == 'V' ? VoidTakesBack(row.Slot(rsTranType)) : ForceStandsFor(row.Slot(rsTranType)));
  };
  const auto what = [](const ReportRecord& settling, char kind) {
    return SettledByText(kind == 'V', settling.Slot(kind == 'V' ? rsItemNum : rsApprovalCode));
  };
  // Indexed by detail row, not by place in the stored order; a claimed void or force is passed
  // over by both loops below.
  std::vector<bool> claimed(order.size(), false);
  // The rows the owner's picks settled first: each takes the void or force
  // that settled it (the one its note names, else the first of its kind that
  // fits after it), so that one settles no look-alike besides.
  for (size_t at = 0; at < order.size(); ++at) {
    const size_t index = static_cast<size_t>(order[at]);
    // At this point only rows settled by their own note carry this mark, as the pairing by
    // nearness comes later.
    if (marks_[index] != TMark::Settled) continue;
    const char kind = what_[index].starts_with(SettledByText(true, "")) ? 'V' : 'F';
    int first = -1;
    int named = -1;
    // The search ends at the exact match with the note; until then the first fitting row is kept
    // as a fallback.
    for (size_t later = at + 1; later < order.size() && named < 0; ++later) {
      const ReportRecord& settling = detail.Row(order[later]);
      if (claimed[static_cast<size_t>(order[later])] || settlerKind(settling) != kind ||
          !settles(settling, kind, detail.Row(order[at]))) {
        continue;
      }
      if (first < 0) first = order[later];
      if (what(settling, kind) == what_[index]) named = order[later];
    }
    const int by = named >= 0 ? named : first;
    // The row stays settled on the strength of its note, but SettledBy gives -1 for it.
    if (by < 0) continue;
    claimed[static_cast<size_t>(by)] = true;
    settlers_[index] = by;
  }
  for (size_t at = 0; at < order.size(); ++at) {
    const ReportRecord& settling = detail.Row(order[at]);
    const char kind = settlerKind(settling);
    if (kind == '\0' || claimed[static_cast<size_t>(order[at])]) continue;
    // Walks back from the void or force, so the nearest open row is taken first. With two like
    // purchases at places 0 and 1 and forces at 2 and 3, the force at 2 settles 1, and the force
    // at 3 finds that one settled and takes 0.
    for (size_t back = at; back-- > 0;) {
      const size_t index = static_cast<size_t>(order[back]);
      if (marks_[index] != TMark::Open || !settles(settling, kind, detail.Row(order[back]))) continue;
      marks_[index] = TMark::Settled;
      settlers_[index] = order[at];
      what_[index] = what(settling, kind);
      break;
    }
  }
  // Counted last, when no mark changes any more.
  count_ = std::count(marks_.begin(), marks_.end(), TMark::Open);
}

bool TOpenUnknownOutcomes::IsOpen(int index) const {
  return index >= 0 && index < static_cast<int>(marks_.size()) && marks_[static_cast<size_t>(index)] == TMark::Open;
}

int TOpenUnknownOutcomes::SettledBy(int index) const {
  return IsSettled(index) ? settlers_[static_cast<size_t>(index)] : -1;
}

std::string TOpenUnknownOutcomes::SettledWhat(int index) const {
  return IsSettled(index) ? what_[static_cast<size_t>(index)] : std::string();
}

bool TOpenUnknownOutcomes::IsSettled(int index) const {
  return index >= 0 && index < static_cast<int>(marks_.size()) &&
         marks_[static_cast<size_t>(index)] == TMark::Settled;
}

// All pairings are worked out before the first slot is written. Rows that are not settled keep
// whatever rsSettledBy held.
void TReportDetailItems::MarkSettledRows() {
  const TOpenUnknownOutcomes unknown(*this);
  for (int i = 0; i < Count(); ++i) {
    if (unknown.IsSettled(i)) rows_.at(static_cast<size_t>(i)).SetSlot(rsSettledBy, unknown.SettledWhat(i));
  }
}

}  // namespace quorlen
