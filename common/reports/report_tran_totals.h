#pragma once
// The transaction totals report: the approved transactions of the card
// detail counted and summed per kind (purchase, return, force, void) and
// card type, for the whole selection or per value of a grouping column.
// The server answers its "TRANTOTALS" report request with its text.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "common/store/report_utility.h"
#include "platform/clock.h"

namespace quorlen {

// Positions of a totals row's six texts (row and cursor alike).
enum TTranTotalsColumn : int { ttKind = 0, ttCardType, ttCount, ttTotal, ttAverage, ttGroup, ttColumnCount };

// The row cursor: the six texts of one row.
class TReportTranTotalsColumn {
 public:
  void Clear() { Texts.fill(std::string()); }
  const std::string& operator[](TTranTotalsColumn c) const { return Texts[c]; }

  std::array<std::string, ttColumnCount> Texts;
};

class TReportTranTotals {
 public:
  // The name of a card type number of TReportUtility::GetCardType:
  // 1 "MasterCard" ... 7 "JCB"; "Unknown" for any other number.
  static std::string GetCardTypeName(int cardType);
  // Its short name of the 40-column text ("MC", "VISA", ...); the name itself for
  // a name it does not know.
  static std::string CardTypeShortName(const std::string& name);

  // Loads the merchant's detail for the filter ("Date Range" or "Batch
  // Number(s)") with adjustments and partial reversals folded in, and makes
  // 28 rows per group value in one pass over it: "Purchase", "Return",
  // "Force" and "Void", each for card types 1 to 7. Rows with the action code
  // "000" or "0P1" count; a row counts in the group whose value equals its
  // own without regard to case (the group shows the spelling met first), and
  // a value that only rows without a card number carry makes no group. The
  // detail rows are freed afterwards. Raises what the detail's load raises,
  // and for a counted row whose amount or card number cannot be read.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  // Why the detail's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return source_.ErrorText(); }
  const ReportRecord& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }

  // The cursor filled from the row, or all empty for an index outside the
  // rows. The same object every time: the next call overwrites it.
  const TReportTranTotalsColumn& GetItem(int index);
  // The card type a row of the loaded detail counts under (debit for a void
  // of a debit row of its batch). Only valid inside Load, while the detail is held.
  int GetRowCardType(int index) const;
  // A new report file of the rows (six fields and the heading); the caller
  // deletes it. File errors raise. Defined in the terminal's report library.
  std::string WriteCsvFile(const std::string& heading);
  // Appends "Quorlen Transaction Totals" as 40-column text. Always true.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& heading);

  const std::vector<std::string>& GroupValues() const { return groupValues_; }
  // The rows of unknown outcome the last load left out of every total.
  int64_t UnknownLeftOut() const { return unknownLeftOut_; }

  // -1 for no grouping, else the detail column (0-based) whose values group.
  int GroupingColumn = -1;
  // The merchant whose rows are loaded.
  std::string MerchantID;

 private:
  TReportDetailItems source_;
  TReportUtility utility_;
  std::vector<std::string> groupValues_;
  std::vector<ReportRecord> rows_;
  TReportTranTotalsColumn column_;
  int64_t unknownLeftOut_ = 0;
};

}  // namespace quorlen
