/*
 * Turns detail rows into the text of totals reports: it reads amounts as cents, finds the card
 * type a row counts under and lays rows out in sections with running sums. A "CC Void" does not
 * show by itself whether it is debit, so its type depends on earlier rows. DetailRowCardType walks
 * back to find them; TRowCardTypes remembers them as they go by, which needs See called on each
 * row in order before CardType.
 */
#include "common/reports/report_totals.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/reports/report_text_line.h"

namespace quorlen {

namespace {

constexpr const char* kDebitTypes[] = {"DB Purchase", "DB Return", "DB Purchase Override", "DB Return Override"};

std::string ColumnHeading() {
  return TReportTextLine().Put(1, 4, "Card").Put(10, 5, "Count").Put(22, 6, "Total$").Put(33, 8, "Average$").Text();
}

// The row's line: label, count, total and average.
std::string RowLine(const TTotalsTextRow& row) {
  // Count, total and average overwrite columns 9 to 40, blanks included, so a long label shows at
  // most its first 8 characters.
  return TReportTextLine()
      .Put(1, TReportTextLine::kWidth, row.Label)
      .PutRight(9, 6, 6, row.Count)
      .PutMoney(15, 13, FormatCentsForDisplay(ReportCents(row.Total)))
      .PutMoney(28, 13, FormatCentsForDisplay(ReportCents(row.Average)))
      .Text();
}

// The average comes from the section's sums, not from the rows' averages: counts 2 and 3 with
// totals 1000 and 501 give 1501 / 5 = 300.
std::string TotalLine(int64_t count, int64_t total) {
  int64_t average = TotalsAverage(total, count);
  // With a negative count the average is printed as zero or below: -500 over -2 divides to 250 and
  // becomes -250.
  if (count < 0) average = -(average < 0 ? -average : average);
  return TReportTextLine()
      .Put(1, 6, "Total:")
      .PutRight(8, 7, 7, std::to_string(count))
      .PutMoney(15, 13, FormatCentsForDisplay(total))
      .PutMoney(28, 13, FormatCentsForDisplay(average))
      .Text();
}

}  // namespace

int64_t ReportCents(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // "12.50", "12 " and a lone "+" all end here, since the whole text must be digits after the
  // sign; blanks have to be trimmed before the call.
  if (first == last || ec != std::errc() || ptr != last) {
    throw EQuorlenError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

// The casts keep bytes above 127 from comparing as negative, and so as blanks, where char is
// signed.
std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool IsDebitTypeName(std::string_view typeName) {
  return std::any_of(std::begin(kDebitTypes), std::end(kDebitTypes),
                     [&](const char* name) { return typeName == name; });
}

void PrepareTotalsSource(TReportDetailItems& source, const std::string& merchantId) {
  source.HideAdjustments = true;
  source.HidePartialReversals = true;
  source.ReportOption3 = true;
  // An empty merchant keeps the detail's own, the first merchant.
  if (!merchantId.empty()) source.MerchantID = merchantId;
}

namespace {

constexpr int kDebitCardType = 6;

// The card type of a row; `voidsDebit` tells whether a void voids a debit row.
template <typename VoidsDebit>
int RowCardType(const ReportRecord& row, const TReportUtility& utility, VoidsDebit voidsDebit) {
  const std::string_view type = row.Slot(rsTranType);
  if (IsDebitTypeName(type)) return kDebitCardType;
  if (type == "CC Void" && voidsDebit()) return kDebitCardType;
  return utility.GetCardType(std::string(row.Slot(rsAccount)));
}

// The separator keeps account "12" with item "3" apart from account "1" with item "23".
std::string DebitKey(const ReportRecord& row) {
  return std::string(row.Slot(rsAccount)) + '\x1f' + std::string(row.Slot(rsItemNum));
}

}  // namespace

int DetailRowCardType(const TReportDetailItems& source, const TReportUtility& utility, int index) {
  const ReportRecord& row = source.Row(index);
  return RowCardType(row, utility, [&] {
    const std::string_view batch = row.Slot(rsBatchNum);
    for (int i = index; i >= 0; --i) {
      const ReportRecord& earlier = source.Row(i);
      // A change of batch ends the search, so rows of the same batch number further back, behind
      // another batch, are not seen.
      if (earlier.Slot(rsBatchNum) != batch) return false;
      if (earlier.Slot(rsAccount) == row.Slot(rsAccount) && earlier.Slot(rsItemNum) == row.Slot(rsItemNum) &&
          IsDebitTypeName(earlier.Slot(rsTranType))) {
        return true;
      }
    }
    return false;
  });
}

void TRowCardTypes::See(const ReportRecord& row) {
  // Dropping the keys when the batch changes gives the same limit as the backward walk in
  // DetailRowCardType.
  if (row.Slot(rsBatchNum) != batch_) {
    batch_ = row.Slot(rsBatchNum);
    debitKeys_.clear();
  }
  if (IsDebitTypeName(row.Slot(rsTranType))) debitKeys_.insert(DebitKey(row));
}

int TRowCardTypes::CardType(const ReportRecord& row) const {
  return RowCardType(row, utility_, [&] { return debitKeys_.count(DebitKey(row)) != 0; });
}

void AppendTotalsBody(std::vector<std::string>& lines, int rowCount,
                      const std::function<TTotalsTextRow(int)>& rowAt, int groupingColumn) {
  std::string section;
  std::string group;
  int64_t runCount = 0;
  int64_t runTotal = 0;
  for (int i = 0; i < rowCount; ++i) {
    const TTotalsTextRow row = rowAt(i);
    if (i == 0 || row.Section != section) {
      // Closes the previous section with its sums before they are reset. On the first row the
      // count is still 0, so nothing is printed.
      if (runCount != 0) lines.push_back(TotalLine(runCount, runTotal));
      if ((i == 0 || row.Group != group) && groupingColumn >= 0) {
        lines.insert(lines.end(), {"", "", kReportEqualsLine});
        lines.push_back(TReportUtility::ColumnCaption(groupingColumn) + " = " +
                        (row.Group.empty() ? std::string("(Not Available)") : std::string(row.Group)));
        lines.push_back(kReportEqualsLine);
      }
      runCount = 0;
      runTotal = 0;
      lines.insert(lines.end(), {"", std::string(row.Section), kReportDashLine, ColumnHeading()});
    }
    if (!row.Count.empty()) runCount += ReportCents(row.Count);
    if (!row.Total.empty()) runTotal += ReportCents(row.Total);
    lines.push_back(RowLine(row));
    // Copied into strings, so the next comparison does not depend on this row's views outliving
    // the next rowAt call.
    section = row.Section;
    group = row.Group;
  }
  if (runCount != 0) lines.push_back(TotalLine(runCount, runTotal));
}

std::string UnknownOutcomeNote(int64_t leftOut) {
  return leftOut == 0 ? std::string() : "Not counted: " + std::to_string(leftOut) + " of unknown outcome";
}

void AppendUnknownOutcomeNote(std::vector<std::string>& lines, int64_t leftOut) {
  if (leftOut != 0) lines.insert(lines.end(), {"", UnknownOutcomeNote(leftOut)});
}

// The amount is put last, so it overwrites the end of a label longer than 27 characters.
std::string TotalsAmountLine(std::string_view label, int64_t cents) {
  return TReportTextLine().Put(1, TReportTextLine::kWidth, label).PutMoney(28, 13, FormatCentsForDisplay(cents)).Text();
}

}  // namespace quorlen
