/*
 * Sums the approved amounts of the card detail into one row of nine cent totals per date, and
 * gives the rows out as a cursor, a report file and a 40-column text. Load has to run first: it
 * gathers the sums in a map keyed by date, drops the detail and writes the sums into the rows as
 * texts. The three output methods read just those rows, so they agree with each other until the
 * next Load or Clear.
 */
#include "terminal/reports/report_cc_totals_by_day.h"

#include <cstdint>
#include <iterator>
#include <map>

#include "common/base/text_helpers.h"
#include "common/reports/report_text_line.h"
#include "common/reports/report_totals.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

// A sum's index is its column less one, because the day column has no sum: cdVisa is 3, so VISA is
// summed at index 2.
constexpr int kDaySumCount = cdColumnCount - 1;
using TDaySums = std::array<int64_t, kDaySumCount>;

// The sum of each card type number 0 to 7 (sum index, -1 for none).
constexpr int kSumOfCardType[] = {-1, cdMasterCard - 1, cdVisa - 1, cdAmex - 1, cdDiners - 1,
                                  cdDiscover - 1, cdDebit - 1, cdJCB - 1};

struct TAmountLine {
  const char* Label;
  TCCTotalsByDayColumn Column;
};

// The lines of a day, printed when not "0"; then "All Cards", always.
constexpr TAmountLine kDayLines[] = {
    {"VISA", cdVisa},     {"MasterCard", cdMasterCard}, {"Discover", cdDiscover}, {"AMEX", cdAmex},
    {"Diners", cdDiners}, {"JCB", cdJCB},               {"Debit", cdDebit},       {"VISA & MasterCard", cdVisaMasterCard},
};
constexpr TAmountLine kAllCards{"All Cards", cdAllCards};

// The grand totals: Debit before JCB.
constexpr TAmountLine kTotalLines[] = {
    {"VISA", cdVisa},     {"MasterCard", cdMasterCard}, {"Discover", cdDiscover}, {"AMEX", cdAmex},
    {"Diners", cdDiners}, {"Debit", cdDebit},           {"JCB", cdJCB},           {"VISA & MasterCard", cdVisaMasterCard},
    {"All Cards", cdAllCards},
};

// Decides only whether a row's amount is added; Load has already given the row's date its place by
// then.
bool Counts(const ReportRecord& row) {
  const std::string_view action = row.Slot(rsActionCode);
  return (action == "000" || action == "0P1") && row.Slot(rsTranType) != "CC Pre-Auth";
}

}  // namespace

int TReportCCTotalsByDay::GetRowCardType(int index) const { return DetailRowCardType(source_, utility_, index); }

void TReportCCTotalsByDay::Load(const std::string& kind, const std::vector<std::string>& batches,
                                const LocalDateTime& startDate, const LocalDateTime& endDate) {
  PrepareTotalsSource(source_, MerchantID);
  source_.Load(kind, batches, startDate, endDate);
  // Cleared only once the detail is loaded, so a load that raises leaves the earlier rows in
  // place. An amount that raises in the loop below leaves no rows.
  Clear();
  // One row per date, in date order, however the dates come in the detail.
  std::map<std::string, TDaySums> days;
  TRowCardTypes cardTypes(utility_);
  for (int i = 0; i < source_.Count(); ++i) {
    const ReportRecord& row = source_.Row(i);
    // The lookup sees each row, also those that do not count, and before it is asked for that
    // row's type.
    cardTypes.See(row);
    // A new date starts with nine zeros.
    TDaySums& sums = days.try_emplace(std::string(row.Slot(rsDate))).first->second;
    if (!Counts(row)) continue;
    const int cardType = cardTypes.CardType(row);
    // Read before the card type is judged, so an unreadable amount raises even when its type has
    // no sum.
    const int64_t cents = ReportCents(row.Slot(rsApprovedAmount));
    // Keeps the index inside the table. A type outside 0 to 7, like type 0, adds to nothing, not
    // even to all cards.
    if (cardType < 0 || cardType >= static_cast<int>(std::size(kSumOfCardType))) continue;
    const int sum = kSumOfCardType[cardType];
    if (sum < 0) continue;
    sums[static_cast<size_t>(sum)] += cents;
    sums[cdAllCards - 1] += cents;
    // For example, 1050 cents on type 2 go to VISA, to all cards and to this sum; on type 3 they
    // go to AMEX and all cards only.
    if (cardType == 1 || cardType == 2) sums[cdVisaMasterCard - 1] += cents;
  }
  source_.ClearRows();
  for (const auto& [day, sums] : days) {
    ReportRecord::TTexts texts;
    texts[cdDay] = day;
    for (int s = 0; s < kDaySumCount; ++s) texts[static_cast<size_t>(s + 1)] = std::to_string(sums[static_cast<size_t>(s)]);
    ReportRecord& row = rows_.emplace_back();
    // Clear does not set the counter back: if an object's first load gives three days, the rows of
    // its next load number from 3.
    row.RowNumber = rowCounter_++;
    row.Assign(texts);
  }
}

const TReportCCTotalsByDayColumn& TReportCCTotalsByDay::GetItem(int index) {
  column_.Clear();
  if (index < 0 || index >= Count()) return column_;
  const ReportRecord& row = rows_[static_cast<size_t>(index)];
  for (int c = 0; c < cdColumnCount; ++c) column_.Texts[static_cast<size_t>(c)] = row.Slot(c + 1);
  // Only the cursor is exchanged. The rows keep JCB before Debit, and the report file and the text
  // read the rows directly.
  std::swap(column_.Texts[cdJCB], column_.Texts[cdDebit]);
  return column_;
}

std::string TReportCCTotalsByDay::WriteCsvFile(const std::string& heading) {
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const ReportRecord& row = rows_[static_cast<size_t>(i)];
    std::vector<std::string> fields{FormatDateMMDDYY(std::string(row.Slot(cdDay + 1)))};
    for (int c = cdAllCards; c <= cdDebit; ++c) fields.emplace_back(row.Slot(c + 1));
    fields.push_back(heading);
    return fields;
  });
}

bool TReportCCTotalsByDay::BuildTextReport(std::vector<std::string>& lines, const std::string& heading) {
  AppendReportHead(lines, "Credit Card Totals By Day", heading);
  lines.emplace_back();
  TDaySums grand{};
  // Printing a line also adds it to the grand total. A skipped line changes no total, since only
  // empty and "0" amounts are skipped.
  auto amountLine = [&](const TAmountLine& line, std::string_view amount) {
    const int64_t cents = ReportCents(amount);
    grand[static_cast<size_t>(line.Column - 1)] += cents;
    lines.push_back(TotalsAmountLine(line.Label, cents));
  };
  for (const ReportRecord& row : rows_) {
    lines.insert(lines.end(), {"", FormatDateMMDDYY(std::string(row.Slot(cdDay + 1))), kReportDashLine});
    for (const TAmountLine& line : kDayLines) {
      const std::string_view amount = row.Slot(line.Column + 1);
      if (!amount.empty() && amount != "0") amountLine(line, amount);
    }
    amountLine(kAllCards, row.Slot(kAllCards.Column + 1));
  }
  lines.insert(lines.end(), {"", "Totals", kReportDashLine});
  // No zero test here: all nine totals are printed, even when there are no days.
  for (const TAmountLine& line : kTotalLines) {
    lines.push_back(TotalsAmountLine(line.Label, grand[static_cast<size_t>(line.Column - 1)]));
  }
  return true;
}

}  // namespace quorlen
