#pragma once
// What the totals reports share: the amounts of the detail read as 64-bit
// cents, the card type a detail row is counted under, and the 40-column walk
// of their text (sections of card or kind lines with a total line, grouped
// under a banner per group value).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "common/store/report_utility.h"

namespace quorlen {

// A whole number of cents, optional sign; raises EQuorlenError for any other
// text, so a garbled amount stops the report instead of being counted as 0.
int64_t ReportCents(std::string_view text);

// The text without the blanks and control characters at its ends.
std::string_view TrimmedView(std::string_view text);

// "DB Purchase", "DB Return", "DB Purchase Override" or "DB Return Override", exactly.
bool IsDebitTypeName(std::string_view typeName);

// The options a totals report loads its detail with: approved adjustments and
// partial reversals folded into the rows they change; and its merchant
// (when empty, the first merchant the detail starts with).
void PrepareTotalsSource(TReportDetailItems& source, const std::string& merchantId);

// The card type (TReportUtility numbers, 6 for debit) a detail row counts
// under. A "CC Void" is debit when a debit row of the same card, item and
// batch stands before it in its run of rows of the same batch.
int DetailRowCardType(const TReportDetailItems& source, const TReportUtility& utility, int index);

// The same for the rows of a detail taken in their order, in one pass: the
// debit rows of the current run of one batch are kept by card and item, so a
// void finds its debit purchase without walking back through the run.
class TRowCardTypes {
 public:
  explicit TRowCardTypes(const TReportUtility& utility) : utility_(utility) {}
  // Every row, in order, before its card type is asked for.
  void See(const ReportRecord& row);
  int CardType(const ReportRecord& row) const;

 private:
  const TReportUtility& utility_;
  std::string batch_;
  std::unordered_set<std::string> debitKeys_;
};

// One row of a totals text: the section it belongs to (kind or card block),
// the label of its line, its count, total and average (decimal texts) and
// its group value.
struct TTotalsTextRow {
  std::string_view Section;
  std::string_view Label;
  std::string_view Count;
  std::string_view Total;
  std::string_view Average;
  std::string_view Group;
};

// Appends the body of a totals text: per section an empty line, the section,
// the dashes and the column heading, the row lines, and a total line unless
// the section counted nothing; with a grouping column, the banner of each
// new group value. Amounts are 64-bit, so large totals print whole.
void AppendTotalsBody(std::vector<std::string>& lines, int rowCount,
                      const std::function<TTotalsTextRow(int)>& rowAt, int groupingColumn);

// An amount line: the label from column 1, the amount right-aligned in the
// 13 columns from 28.
std::string TotalsAmountLine(std::string_view label, int64_t cents);

// The line that says how many rows of unknown outcome a total left out
// ("Not counted: 2 of unknown outcome"); empty when it left out none. Their
// amounts may or may not have moved, so no total takes them in.
std::string UnknownOutcomeNote(int64_t leftOut);
// That line after an empty one at the end of a totals text, when there is one.
void AppendUnknownOutcomeNote(std::vector<std::string>& lines, int64_t leftOut);

// A 64-bit quotient truncated toward zero; 0 for a count of 0.
inline int64_t TotalsAverage(int64_t total, int64_t count) { return count == 0 ? 0 : total / count; }

}  // namespace quorlen
