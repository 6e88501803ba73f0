#pragma once
// TConcordCCTotalsByDayReport, the EFSNet card totals by day: for one store
// and a range of days, the net approved amount of every day, by card brand,
// with the sums "VISA & MasterCard" and "All Cards". Its own transaction
// report runs the query; one row per date, in ascending date order.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/reports/concord_report.h"
#include "platform/clock.h"

namespace quorlen {

struct TConcordCCTotalsByDayColumn {
  std::string Day, AllCards, VisaMasterCard, Visa, MasterCard, Discover, AmericanExpress, Diners, Debit, JCB;

  void Assign(const TConcordCCTotalsByDayColumn& row) { *this = row; }
  void Clear() { *this = {}; }
};
using ReportConcordCCTotalsByDayRecord = TConcordCCTotalsByDayColumn;

class TConcordCCTotalsByDayReport {
 public:
  enum class TCardCategory { None, Visa, MasterCard, Discover, AmericanExpress, Diners, JCB, Debit };

  // As the card totals report: the query of the days, the rows rebuilt
  // whatever its result; false with ErrorText set on failure.
  bool Load(const LocalDateTime& start, const LocalDateTime& end);
  TConcordCCTotalsByDayColumn* GetItem(int index);
  void Clear();
  void ResetConnection() { Report.ResetConnection(); }

  bool BuildTextReport(std::vector<std::string>& lines, const std::string& header);
  std::vector<std::string> CsvFields(int index, const std::string& header) const;
  // A new report file (terminal/reports); the caller deletes it.
  std::string WriteCsvFile(const std::string& header);

  static TCardCategory CardCategory(const TConcordTransRptColumn& row);
  // Cents of an approved sale (plus) or refund (minus); 0 for anything else.
  // Raises EQuorlenError for an amount of such a row that is no number.
  static int64_t SignedAmount(const TConcordTransRptColumn& row);

  TConcordReport Report;
  std::string StoreId;
  std::string Clerk;
  std::string ErrorText;
  int RowCount = 0;
  TConcordCCTotalsByDayColumn Cursor;

 private:
  void BuildDayRows();

  std::vector<ReportConcordCCTotalsByDayRecord> rows_;
};

}  // namespace quorlen
