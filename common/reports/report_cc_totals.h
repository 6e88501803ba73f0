#pragma once
// The card totals report: the transaction totals regrouped by card. Per
// group value the blocks "All Cards", "VISA & MasterCard" and one per card
// type, each with a row per kind that has transactions. The server answers
// its "CCTOTALS" report request with its text.
#include <array>
#include <string>
#include <vector>

#include "common/reports/report_tran_totals.h"

namespace quorlen {

// Positions of a card totals row's six texts (row and cursor alike).
enum TCCTotalsColumn : int { ctSection = 0, ctKind, ctCount, ctTotal, ctAverage, ctGroup, ctColumnCount };

// The row cursor: the six texts of one row.
class TReportCCTotalsColumn {
 public:
  void Clear() { Texts.fill(std::string()); }
  const std::string& operator[](TCCTotalsColumn c) const { return Texts[c]; }

  std::array<std::string, ctColumnCount> Texts;
};

class TReportCCTotals {
 public:
  // Loads the transaction totals with this report's grouping and merchant
  // and builds the blocks of each of their group values; rows whose count
  // is 0 are left out. Raises what the totals' load raises.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  // Why the detail's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return source_.ErrorText(); }
  // The rows of unknown outcome the last load left out of every total.
  int64_t UnknownLeftOut() const { return source_.UnknownLeftOut(); }
  const ReportRecord& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }

  // The cursor filled from the row, or all empty for an index outside the rows.
  const TReportCCTotalsColumn& GetItem(int index);
  // A new report file of the rows (six fields and the heading); the caller
  // deletes it. File errors raise. Defined in the terminal's report library.
  std::string WriteCsvFile(const std::string& heading);
  // Appends "Quorlen Credit Card Totals" as 40-column text. Always true.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& heading);

  int GroupingColumn = -1;
  std::string MerchantID;

 private:
  void AppendGroup(int first, int last);

  TReportTranTotals source_;
  std::vector<ReportRecord> rows_;
  TReportCCTotalsColumn column_;
  // Grows with every row built, kept or not; the rows' index.
  int rowCounter_ = 0;
};

}  // namespace quorlen
