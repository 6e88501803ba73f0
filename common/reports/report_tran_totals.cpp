/*
 * Turns the card detail into totals rows in two passes: the first adds each approved row's cents
 * and count to the sums of its group, the second writes those sums as text rows, group by group.
 * Load has to run first, because GetItem and BuildTextReport read only the rows and the left-out
 * count it stored.
 */
#include "common/reports/report_tran_totals.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "common/base/text_helpers.h"
#include "common/reports/open_unknown_outcomes.h"
#include "common/reports/report_text_line.h"
#include "common/reports/report_totals.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

struct TCardTypeName {
  const char* Name;
  const char* ShortName;
};

// Card types 1 to 7.
constexpr TCardTypeName kCardTypeNames[] = {
    {"MasterCard", "MC"},  {"VISA", "VISA"},   {"American Express", "AMEX"}, {"Diners Club", "Diners"},
    {"Discover", "Discover"}, {"Debit", "Debit"}, {"JCB", "JCB"},
};
constexpr int kCardTypes = static_cast<int>(std::size(kCardTypeNames));

// The kinds in the order of the rows, and the type names (trimmed) of each.
struct TKind {
  const char* Name;
  // A list only refers to its array, which lives as long as kTotalKinds because it is initialized
  // in place there.
  std::initializer_list<const char*> Types;
};
const TKind kTotalKinds[] = {
    {"Purchase", {"CC Purchase", "CC Purchase Override", "DB Purchase", "DB Purchase Override"}},
    {"Return", {"CC Return", "CC Return Override", "DB Return", "DB Return Override"}},
    {"Force", {"CC Force", "CC Pre-Auth Completion"}},
    {"Void", {"CC Void"}},
};
// Kept by hand in step with kTotalKinds: it bounds the loops over the kinds and sizes the arrays
// of TGroupSums.
constexpr int kTotalKindCount = 4;

// -1 for a type that is not counted.
int KindOf(std::string_view typeName) {
  const std::string_view trimmed = TrimmedView(typeName);
  for (int k = 0; k < kTotalKindCount; ++k) {
    for (const char* type : kTotalKinds[k].Types) {
      // After trimming the match is exact and minds case: "DB Return" gives 1, "db return" gives
      // -1.
      if (trimmed == type) return k;
    }
  }
  return -1;
}

bool Approved(std::string_view actionCode) { return actionCode == "000" || actionCode == "0P1"; }

// The counts and totals of one group value, by kind and card type 0 to 7.
struct TGroupSums {
  std::string Value;
  bool HasCard = false;
  // Index 0 takes card type 0, which is summed here but gets no row in Load.
  int64_t Counts[kTotalKindCount][kCardTypes + 1] = {};
  int64_t Totals[kTotalKindCount][kCardTypes + 1] = {};
};

}  // namespace

std::string TReportTranTotals::GetCardTypeName(int cardType) {
  if (cardType < 1 || cardType > kCardTypes) return "Unknown";
  return kCardTypeNames[cardType - 1].Name;
}

std::string TReportTranTotals::CardTypeShortName(const std::string& name) {
  for (const TCardTypeName& type : kCardTypeNames) {
    if (name == type.Name) return type.ShortName;
  }
  return name;
}

int TReportTranTotals::GetRowCardType(int index) const { return DetailRowCardType(source_, utility_, index); }

void TReportTranTotals::Load(const std::string& kind, const std::vector<std::string>& batches,
                             const LocalDateTime& startDate, const LocalDateTime& endDate) {
  PrepareTotalsSource(source_, MerchantID);
  source_.Load(kind, batches, startDate, endDate);
  // Comes after the detail's load, so a load that raises leaves the former rows and group values
  // standing.
  Clear();
  groupValues_.clear();
  // Keyed by the upper-cased value, so the groups come out sorted without
  // regard to case and rows spelled either way meet in one group.
  std::map<std::string, TGroupSums> groups;
  const bool grouping = GroupingColumn >= 0;
  // The single group exists before any row is read and counts as having a card, so an empty detail
  // still gives its rows, all with zero counts.
  if (!grouping) groups[""].HasCard = true;
  TRowCardTypes cardTypes(utility_);
  // A reversed row or one the owner settled is no longer of unknown outcome.
  unknownLeftOut_ = TOpenUnknownOutcomes(source_).Count();
  for (int i = 0; i < source_.Count(); ++i) {
    const ReportRecord& row = source_.Row(i);
    // Runs ahead of the skips below, so cardTypes sees the uncounted rows too.
    cardTypes.See(row);
    TGroupSums* sums = &groups.begin()->second;
    if (grouping) {
      // GroupingColumn counts from 0 and slots from 1: column 0 is slot 1.
      const std::string_view value = row.Slot(GroupingColumn + 1);
      const auto [at, added] = groups.try_emplace(UpperCase(std::string(value)));
      if (added) at->second.Value = value;
      // Checked before the approval, so a group whose card rows were all declined still appears,
      // with zeros.
      if (!TrimmedView(row.Slot(rsAccount)).empty()) at->second.HasCard = true;
      sums = &at->second;
    }
    if (!Approved(row.Slot(rsActionCode))) continue;
    const int k = KindOf(row.Slot(rsTranType));
    if (k < 0) continue;
    const int cardType = cardTypes.CardType(row);
    // Read before the range check, so an unreadable amount raises even where the card type would
    // drop the row.
    const int64_t cents = ReportCents(row.Slot(rsApprovedAmount));
    if (cardType < 0 || cardType > kCardTypes) continue;
    sums->Totals[k][cardType] += cents;
    ++sums->Counts[k][cardType];
  }
  // The sums hold their own copy of the group's text, so nothing below refers to the cleared rows.
  source_.ClearRows();
  for (const auto& [key, sums] : groups) {
    if (!sums.HasCard) continue;
    groupValues_.push_back(sums.Value);
    // Fixes a row's place: the second group's Return (kind 1) for VISA (type 2) is row 28 + 7 + 1
    // = 36, counted from 0.
    for (int k = 0; k < kTotalKindCount; ++k) {
      for (int type = 1; type <= kCardTypes; ++type) {
        const int64_t count = sums.Counts[k][type];
        const int64_t total = sums.Totals[k][type];
        ReportRecord& row = rows_.emplace_back();
        row.RowNumber = 0;
        // The texts follow the order of TTranTotalsColumn, which the readers rely on; the total
        // stays in whole cents.
        row.Assign({kTotalKinds[k].Name, GetCardTypeName(type), std::to_string(count), std::to_string(total),
                    std::to_string(TotalsAverage(total, count)), sums.Value});
      }
    }
  }
}

const TReportTranTotalsColumn& TReportTranTotals::GetItem(int index) {
  column_.Clear();
  if (index < 0 || index >= Count()) return column_;
  const ReportRecord& row = rows_[static_cast<size_t>(index)];
  for (int c = 0; c < ttColumnCount; ++c) column_.Texts[static_cast<size_t>(c)] = row.Slot(c + 1);
  return column_;
}

bool TReportTranTotals::BuildTextReport(std::vector<std::string>& lines, const std::string& heading) {
  AppendReportHead(lines, "Transaction Totals", heading);
  // Declared outside the callback so the text outlasts each call for a row that only refers to it;
  // the next call overwrites it.
  std::string shortName;
  AppendTotalsBody(
      lines, Count(),
      [&](int i) {
        const ReportRecord& row = rows_[static_cast<size_t>(i)];
        shortName = CardTypeShortName(std::string(row.Slot(ttCardType + 1)));
        return TTotalsTextRow{row.Slot(ttKind + 1),  shortName, row.Slot(ttCount + 1), row.Slot(ttTotal + 1),
                              row.Slot(ttAverage + 1), row.Slot(ttGroup + 1)};
      },
      GroupingColumn);
  AppendUnknownOutcomeNote(lines, unknownLeftOut_);
  return true;
}

}  // namespace quorlen
