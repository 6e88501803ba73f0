/*
 * Loads the transactions of a date range and tells which uncaptured rows still need a Force, which
 * are settled and which wait for a check. The tests take the whole vector and an index and read a
 * higher index as a later transaction, so the rows must stay in load order. Captures is the strict
 * match behind them; ForcedSinceUnknown adds a looser one by merchant, account and amount. Nothing
 * here writes a mark: the results only guide the run.
 */
#include "tools/maintenance/not_captured/not_captured_list.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "common/reports/report_detail_items.h"

namespace quorlen {

namespace {

constexpr const char* kNotCaptured = "0NC";
constexpr const char* kApproved = "000";
constexpr const char* kSentMark = "1";
constexpr const char* kForce = "CC Force";
constexpr const char* kCompletions[] = {"CC Pre-Auth Completion", "CC Pre-Auth Completion Override"};

bool IsCompletion(const std::string& type) {
  return std::any_of(std::begin(kCompletions), std::end(kCompletions), [&](const char* c) { return type == c; });
}

// S is a Force that captured R: the original test, or a completion made
// at the terminal, which the server's Force of R also turns into.
bool Captures(const TNotCapturedRow& s, const TNotCapturedRow& r) {
  if (s.actionCode != kApproved || s.account != r.account || s.approvalCode != r.approvalCode) return false;
  if (s.tranType == kForce) return s.expiry == r.expiry && s.amount == r.amount;
  // A completion is matched without expiry or amount, so one for 15.00 still captures a 12.00 row
  // of the same account and approval code.
  return IsCompletion(s.tranType);
}

}  // namespace

void SetNotCapturedReading(TReportDetailItems& list) {
  list.VoidAfterAPReturnOnly = true;
  list.RaiseOnUndecryptable = true;
}

std::vector<TNotCapturedRow> LoadNotCapturedRows(const LocalDateTime& start, const LocalDateTime& end) {
  TReportDetailItems list;
  SetNotCapturedReading(list);
  list.Load("Date Range", {}, start, end);
  std::vector<TNotCapturedRow> rows;
  rows.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    const ReportRecord& r = list.Row(i);
    auto slot = [&r](int n) { return std::string(r.Slot(n)); };
    // The values follow the field order of TNotCapturedRow. All are strings, so a swapped pair
    // would still compile.
    rows.push_back({slot(rsQVID), slot(rsQVTranStatus), slot(rsTranType), slot(rsAccount), slot(rsExp),
                    slot(rsApprovedAmount), slot(rsApprovalCode), slot(rsActionCode), slot(rsReceiptNo),
                    slot(rsClerkID), slot(rsMerchantID)});
  }
  return rows;
}

namespace {

bool CapturedLater(const std::vector<TNotCapturedRow>& rows, std::size_t i) {
  const TNotCapturedRow& r = rows.at(i);
  // The search may start at row i itself: a "0NC" row never matches itself, because Captures wants
  // "000".
  return std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end(),
                     [&r](const TNotCapturedRow& s) { return Captures(s, r); });
}

}  // namespace

bool AlreadyForced(const std::vector<TNotCapturedRow>& rows, std::size_t i) {
  // Mark "1" counts here too, which keeps a row of unknown outcome from being forced twice.
  return !rows.at(i).forcedMark.empty() || CapturedLater(rows, i);
}

namespace {

// Forced by the tool with an outcome nobody knew.
bool SentByTheTool(const TNotCapturedRow& r) { return r.actionCode == kNotCaptured && r.forcedMark == kSentMark; }

// What a sale and a Force of it share whatever the host answered the Force with.
std::string SharedValues(const TNotCapturedRow& r) { return r.merchant + '\x1f' + r.account + '\x1f' + r.amount; }

}  // namespace

// For example, row 0 is an unmarked "0NC" sale, row 1 a "0NC" sale marked "1" with the same shared
// values, and row 2 an approved Force under another approval code. Row 0 takes row 2, so row 1
// stays unsettled; a second such Force at row 3 would settle it.
std::vector<bool> ForcedSinceUnknown(const std::vector<TNotCapturedRow>& rows) {
  std::vector<bool> taken(rows.size(), false);
  std::vector<bool> foundByCode(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].actionCode != kNotCaptured) continue;
    for (std::size_t j = i; j < rows.size(); ++j) {
      if (!Captures(rows[j], rows[i])) continue;
      // No break here: every Force that matches by code is used up, so none is left over for
      // another sale.
      taken[j] = true;
      foundByCode[i] = true;
    }
  }
  // The Forces left, by what they share with their sale, in the list's order.
  std::map<std::string, std::vector<std::size_t>> forces;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (!taken[j] && rows[j].tranType == kForce && rows[j].actionCode == kApproved) {
      forces[SharedValues(rows[j])].push_back(j);
    }
  }
  const auto takeForce = [&](std::size_t i) {
    const auto found = forces.find(SharedValues(rows[i]));
    if (found == forces.end()) return false;
    for (const std::size_t j : found->second) {
      // A Force stored before the sale cannot be for it, and one already handed out settles no
      // second sale.
      if (j <= i || taken[j]) continue;
      taken[j] = true;
      return true;
    }
    return false;
  };
  std::vector<bool> forcedSince(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The result is dropped because only the claim matters: it must come before the loop below, or
    // a marked row could take this sale's Force.
    if (rows[i].actionCode == kNotCaptured && !foundByCode[i] && !SentByTheTool(rows[i])) (void)takeForce(i);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (SentByTheTool(rows[i])) forcedSince[i] = foundByCode[i] || takeForce(i);
  }
  return forcedSince;
}

bool AwaitsCheck(const std::vector<TNotCapturedRow>& rows, std::size_t i, const std::vector<bool>& forcedSince) {
  return SentByTheTool(rows.at(i)) && !forcedSince.at(i);
}

bool AwaitsCheck(const std::vector<TNotCapturedRow>& rows, std::size_t i) {
  // This form repeats the whole matching on each call; a loop over the rows should compute it once
  // and pass it in.
  return AwaitsCheck(rows, i, ForcedSinceUnknown(rows));
}

bool NeedsForce(const std::vector<TNotCapturedRow>& rows, std::size_t i) {
  return rows.at(i).actionCode == kNotCaptured && !AlreadyForced(rows, i);
}

int CountToForce(const std::vector<TNotCapturedRow>& rows) {
  int n = 0;
  // The run applies the same test to the same unchanged rows, so its progress ends exactly at this
  // count.
  for (std::size_t i = 0; i < rows.size(); ++i) n += NeedsForce(rows, i) ? 1 : 0;
  return n;
}

}  // namespace quorlen
