#pragma once
// The report request of the first processor's link: which report, grouped by
// which column, over which period, and the answer that carries its text. The
// report texts themselves come from the report classes that each kind names.
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "server/core/qv_tran.h"

namespace quorlen {

enum class TReportKind { Unknown, TranDetails, TranTotals, CCTotals };

struct TReportRequest {
  TReportKind kind = TReportKind::Unknown;
  std::string merchantId;
  // The column the totals reports group by; -1 for none.
  int groupBy = -1;
  LocalDateTime start;
  LocalDateTime end;
  // The period as the report's heading shows it.
  std::string heading;
};

// "TRANDETAILS", "TRANTOTALS", "CCTOTALS" (exactly); anything else Unknown.
TReportKind ReportKindOf(const std::string& reportType);
// Compared upper-cased: "CCENTRY" 2, "CLERK" 25, "REGISTER" 27, otherwise -1.
int ReportGroupByColumn(const std::string& groupBy);
// A date of the server's short format "MM/dd/yyyy" (month and day of one or
// two digits); raises EQuorlenError for any other text.
LocalDateTime ReportDate(const std::string& text);
// The request of the record; raises EQuorlenError when a date does not convert.
TReportRequest ReportRequestOf(const TQVTran& tran);

// The text lines of one kind of report; empty for Unknown. The reports' loads
// raise on a database error.
using TReportWriter = std::function<std::vector<std::string>(const TReportRequest&)>;
TReportWriter ReportWriterOf(TReportKind kind);

// The approved answer: "REPORT", "Success" and the lines, each ended by CR LF.
void AnswerWithReport(TQVTran& tran, const std::vector<std::string>& lines);

}  // namespace quorlen
