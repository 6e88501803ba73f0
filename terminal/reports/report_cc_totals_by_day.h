#pragma once
// The card totals by day: the approved amounts of the card detail summed
// per day and card type, one row per date in ascending order, with all
// cards and VISA and MasterCard together.
#include <array>
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "common/store/report_utility.h"
#include "platform/clock.h"

namespace quorlen {

// Positions of a day row's ten texts. The cursor has the last two exchanged
// (cdDebit at 8, cdJCB at 9), as the dialog's grid reads them.
enum TCCTotalsByDayColumn : int {
  cdDay = 0, cdAllCards, cdVisaMasterCard, cdVisa, cdMasterCard, cdDiscover, cdAmex, cdDiners, cdJCB, cdDebit,
  cdColumnCount
};

// The row cursor: the ten texts of one row, JCB and Debit exchanged.
class TReportCCTotalsByDayColumn {
 public:
  void Clear() { Texts.fill(std::string()); }
  // Cursor text n (0 to 9).
  const std::string& operator[](int n) const { return Texts[static_cast<size_t>(n)]; }

  std::array<std::string, cdColumnCount> Texts;
};

class TReportCCTotalsByDay {
 public:
  // Loads the merchant's detail as the transaction totals do and sums the
  // rows with the action code "000" or "0P1" that are not "CC Pre-Auth";
  // every date of the detail has one row, also one where nothing counted.
  // The detail rows are freed afterwards. Raises what the detail's load
  // raises, and for a counted row whose amount or card number cannot be read.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  // Why the detail's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return source_.ErrorText(); }
  const ReportRecord& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }

  // The cursor filled from the row (JCB and Debit exchanged), or all empty
  // for an index outside the rows.
  const TReportCCTotalsByDayColumn& GetItem(int index);
  // The card type a row of the loaded detail counts under; only valid
  // inside Load, while the detail is held.
  int GetRowCardType(int index) const;
  // A new report file: per day "MM/DD/YY", the nine amounts in cents and
  // the heading. The caller deletes it; file errors raise.
  std::string WriteCsvFile(const std::string& heading);
  // Appends "Quorlen Credit Card Totals By Day" as 40-column text with the
  // grand totals. Always true.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& heading);

  std::string MerchantID;

 private:
  TReportDetailItems source_;
  TReportUtility utility_;
  std::vector<ReportRecord> rows_;
  TReportCCTotalsByDayColumn column_;
  // Grows with every day row; the rows' index.
  int rowCounter_ = 0;
};

}  // namespace quorlen
