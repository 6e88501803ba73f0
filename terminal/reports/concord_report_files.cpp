// The comma-separated files of the EFSNet reports for the printed report
// pages: one line per row, in row order, in a new report file that the caller
// deletes. The report classes live with the EFSNet client; their files are
// the terminal's, which has the report file writer.
#include "common/reports/concord_cc_totals_by_day_report.h"
#include "common/reports/concord_cc_totals_report.h"
#include "common/reports/concord_report.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

std::string TConcordReport::WriteCsvFile(const std::string& description) {
  const int rows = RowKind == 1 || RowKind == 2 ? RowCount : 0;
  return WriteReportFile(rows, [&](int i) { return CsvFields(i, description); });
}

std::string TConcordCCTotalsReport::WriteCsvFile(const std::string& header) {
  return WriteReportFile(RowCount, [&](int i) { return CsvFields(i, header); });
}

std::string TConcordCCTotalsByDayReport::WriteCsvFile(const std::string& header) {
  return WriteReportFile(RowCount, [&](int i) { return CsvFields(i, header); });
}

}  // namespace quorlen
