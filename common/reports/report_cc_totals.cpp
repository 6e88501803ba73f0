/*
 * Regroups the totals that source_ loads into a credit card summary by group, card block and kind
 * of call. Load cuts the source rows into runs of one group value, AppendGroup sums each run into
 * a table of blocks and kinds and stores the lines that have a count, and GetItem and
 * BuildTextReport read those stored rows.
 */
#include "common/reports/report_cc_totals.h"

#include <cstdint>
#include <iterator>

#include "common/reports/report_text_line.h"
#include "common/reports/report_totals.h"

namespace quorlen {

namespace {

constexpr const char* kKinds[] = {"Purchase", "Return", "Force", "Void"};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

// The blocks of a group in their order: "All Cards", "VISA & MasterCard",
// then one per card type.
constexpr const char* kBlocks[] = {"All Cards", "VISA & MasterCard", "VISA", "MasterCard", "Discover",
                                   "American Express", "JCB", "Diners Club", "Debit"};
constexpr int kBlockCount = static_cast<int>(std::size(kBlocks));

int IndexOf(std::string_view name, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    if (name == names[i]) return i;
  }
  return -1;
}

struct TSums {
  int64_t Count = 0;
  int64_t Total = 0;
};

}  // namespace

void TReportCCTotals::Load(const std::string& kind, const std::vector<std::string>& batches,
                           const LocalDateTime& startDate, const LocalDateTime& endDate) {
  // The grouping and merchant are handed on before the load, so that the source works with the
  // same settings as this report.
  source_.GroupingColumn = GroupingColumn;
  source_.MerchantID = MerchantID;
  source_.Load(kind, batches, startDate, endDate);
  Clear();
  // The totals come in runs of one group value each, in the order of the
  // group values.
  int first = 0;
  // Runs one step past the last row to close the final group; the test for the end comes first, so
  // Row(i) is not read there. Groups A, A, B give AppendGroup(0, 2) and then AppendGroup(2, 3),
  // and an empty source gives none.
  for (int i = 1; i <= source_.Count(); ++i) {
    if (i == source_.Count() || source_.Row(i).Slot(ttGroup + 1) != source_.Row(first).Slot(ttGroup + 1)) {
      AppendGroup(first, i);
      first = i;
    }
  }
}

void TReportCCTotals::AppendGroup(int first, int last) {
  TSums sums[kBlockCount][kKindCount];
  std::string group;
  for (int i = first; i < last; ++i) {
    const ReportRecord& row = source_.Row(i);
    group = row.Slot(ttGroup + 1);
    const int kind = IndexOf(row.Slot(ttKind + 1), kKinds, kKindCount);
    // A kind outside the four is left out of every block, "All Cards" included.
    if (kind < 0) continue;
    const TSums add{ReportCents(row.Slot(ttCount + 1)), ReportCents(row.Slot(ttTotal + 1))};
    const std::string_view card = row.Slot(ttCardType + 1);
    const int block = IndexOf(card, kBlocks, kBlockCount);
    // One source row can count in up to three blocks: "VISA" adds to 0, 1 and 2, "Discover" to 0
    // and 4, and a card type without a block of its own to 0 alone. The blocks overlap, so they
    // must not be added together.
    for (const int b : {0, card == "VISA" || card == "MasterCard" ? 1 : -1, block}) {
      if (b < 0) continue;
      sums[b][kind].Count += add.Count;
      sums[b][kind].Total += add.Total;
    }
  }
  for (int b = 0; b < kBlockCount; ++b) {
    for (int k = 0; k < kKindCount; ++k) {
      const TSums& s = sums[b][k];
      // The number is used up even when the line is skipped, so a group always takes 36 numbers
      // and a line keeps its place in it: "VISA" with "Return" is 2 * 4 + 1 = 9 from the group's
      // start.
      const int index = rowCounter_++;
      // Also keeps a zero count from reaching TotalsAverage.
      if (s.Count == 0) continue;
      ReportRecord& row = rows_.emplace_back();
      row.RowNumber = index;
      row.Assign({kBlocks[b], kKinds[k], std::to_string(s.Count), std::to_string(s.Total),
                  std::to_string(TotalsAverage(s.Total, s.Count)), group});
    }
  }
}

// The result refers to the one shared column_, so the next call overwrites it; an index out of
// range gives it cleared.
const TReportCCTotalsColumn& TReportCCTotals::GetItem(int index) {
  column_.Clear();
  if (index < 0 || index >= Count()) return column_;
  const ReportRecord& row = rows_[static_cast<size_t>(index)];
  // Columns count from 0 and record slots from 1, hence the + 1 here and in the other slot reads.
  for (int c = 0; c < ctColumnCount; ++c) column_.Texts[static_cast<size_t>(c)] = row.Slot(c + 1);
  return column_;
}

bool TReportCCTotals::BuildTextReport(std::vector<std::string>& lines, const std::string& heading) {
  AppendReportHead(lines, "Credit Card Totals", heading);
  AppendTotalsBody(
      lines, Count(),
      [&](int i) {
        const ReportRecord& row = rows_[static_cast<size_t>(i)];
        return TTotalsTextRow{row.Slot(ctSection + 1), row.Slot(ctKind + 1),   row.Slot(ctCount + 1),
                              row.Slot(ctTotal + 1),   row.Slot(ctAverage + 1), row.Slot(ctGroup + 1)};
      },
      GroupingColumn);
  AppendUnknownOutcomeNote(lines, UnknownLeftOut());
  return true;
}

}  // namespace quorlen
