#pragma once
// The check detail report: the electronic-check and check-verification rows
// of the first processor's card transaction detail, for one merchant and a
// date range or a set of batches. Check accounts are kept masked to their
// last four digits in the rows, the report file and the text.
#include <array>
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "platform/clock.h"

namespace quorlen {

// Positions of the report's ten texts (row and cursor alike).
enum TCheckColumn : int {
  ccTranType = 0, ccAccount, ccCheckNo, ccAmount, ccRespCode, ccInputType, ccClerk, ccReceipt, ccDate, ccTime,
  ccColumnCount
};

// The row cursor: the ten texts of one row.
class TReportChecksColumn {
 public:
  void Clear() { Texts.fill(std::string()); }
  const std::string& operator[](TCheckColumn c) const { return Texts[c]; }

  std::array<std::string, ccColumnCount> Texts;
};

class TReportChecks {
 public:
  // Replaces the rows with the check rows of the merchant's detail for the
  // filter ("Date Range" or "Batch Number(s)"), in the detail's order.
  // Raises what the detail's load raises.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  // Why the detail's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return detail_.ErrorText(); }

  // The cursor filled from the row, or all empty for an index outside the
  // rows. The same object every time: the next call overwrites it.
  const TReportChecksColumn& GetItem(int index);
  // A new report file of the rows (ten fields and the heading); the caller
  // deletes it. File errors raise.
  std::string WriteCsvFile(const std::string& heading);
  // Appends "Quorlen Check Detail" as 40-column text. Always true.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& heading);

  // True for the type names the report keeps: "eCheck Verify", "eCheck
  // Override", "eCheck Void", "eCheck Deposit" and "CH Verification", exactly.
  static bool IsCheckType(const std::string& typeName);

  // The merchant whose rows are loaded; the first merchant when empty.
  std::string MerchantID;

 private:
  TReportDetailItems detail_;
  std::vector<ReportRecord> rows_;
  TReportChecksColumn column_;
};

}  // namespace quorlen
