#pragma once
// TConcordCCTotalsReport, the EFSNet card totals: for "All Cards", "VISA &
// MasterCard" and each card brand, per kind of transaction, the number of
// approved and voided transactions of one store over a range of days, their
// total and their average in cents. It queries nothing itself: its own
// transaction report runs the query, and the rows are summed from that
// report's rows.
#include <cstdint>
#include <string>
#include <vector>

#include "common/reports/concord_report.h"
#include "platform/clock.h"

namespace quorlen {

struct TReportConcordCCTotalsColumn {
  std::string Group, TransactionType, Count, Total, Average, Clerk;

  void Assign(const TReportConcordCCTotalsColumn& row) { *this = row; }
  void Clear() { *this = {}; }
};
using ReportConcordCCTotalsRecord = TReportConcordCCTotalsColumn;

class TConcordCCTotalsReport {
 public:
  // Runs the transaction query of the days (the time of day ignored) and
  // rebuilds the rows whatever its result; false with ErrorText set when the
  // query failed or an amount that counts is no number (then no rows).
  bool Load(const LocalDateTime& start, const LocalDateTime& end);
  // The row at `index`, or a cleared cursor outside the rows.
  TReportConcordCCTotalsColumn* GetItem(int index);
  void Clear();
  void ResetConnection() { Report.ResetConnection(); }

  bool BuildTextReport(std::vector<std::string>& lines, const std::string& header);
  std::vector<std::string> CsvFields(int index, const std::string& header) const;
  // A new report file (terminal/reports); the caller deletes it.
  std::string WriteCsvFile(const std::string& header);

  TConcordReport Report;
  std::string StoreId;
  std::string Clerk;  // "" for every clerk
  bool ShowStatus = true;
  std::string ErrorText;
  int RowCount = 0;
  TReportConcordCCTotalsColumn Cursor;

 private:
  struct TPair {
    int64_t count = 0;
    int64_t cents = 0;
  };
  void AddGroup(const char* group, bool withDebitKinds, bool (*member)(const TConcordTransRptColumn&, const char*));
  void AddTransaction(const TConcordTransRptColumn& row);
  void AddRow(const char* group, bool withDebitKinds);

  std::vector<ReportConcordCCTotalsRecord> rows_;
  std::vector<TPair> totals_;
};

}  // namespace quorlen
