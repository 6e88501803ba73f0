// The report files of the transaction totals and the card totals, which the
// terminal's page reports print from.
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_totals.h"
#include "common/reports/report_tran_totals.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

// The group value of a file row: "(Not Available)" for an empty one when grouping.
std::string FileGroup(const std::string& group, int groupingColumn) {
  return group.empty() && groupingColumn >= 0 ? "(Not Available)" : group;
}

// The printed heading, with the rows the totals left out.
std::string Heading(const std::string& heading, int64_t unknownLeftOut) {
  const std::string note = UnknownOutcomeNote(unknownLeftOut);
  return note.empty() ? heading : heading + " - " + note;
}

}  // namespace

std::string TReportTranTotals::WriteCsvFile(const std::string& givenHeading) {
  const std::string heading = Heading(givenHeading, UnknownLeftOut());
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const TReportTranTotalsColumn& row = GetItem(i);
    return {row[ttKind],  row[ttCardType], row[ttAverage], row[ttCount],
            row[ttTotal], FileGroup(row[ttGroup], GroupingColumn), heading};
  });
}

std::string TReportCCTotals::WriteCsvFile(const std::string& givenHeading) {
  const std::string heading = Heading(givenHeading, UnknownLeftOut());
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const TReportCCTotalsColumn& row = GetItem(i);
    return {row[ctKind],  row[ctSection], row[ctAverage], row[ctCount],
            row[ctTotal], FileGroup(row[ctGroup], GroupingColumn), heading};
  });
}

}  // namespace quorlen
