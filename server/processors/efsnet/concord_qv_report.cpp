// The EFSNet host report of a store: the report classes query the service
// themselves; the store sets them up and answers with their text.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/twl_report_request.h"
#include "server/processors/efsnet/concord_store.h"

namespace quorlen {

namespace {

constexpr const char* kUnknownReportType = "Unknown report type";

void Decline(TQVTran& tran, const std::string& description) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = description;
}

}  // namespace

void TConcordStore::GetQVReport(TQVTran& tran, S reportType, S startDate, S endDate, S clerk, S) {
  try {
    const std::unique_ptr<TConcordReportInterface> report = HostReports.NewReport();
    const std::unique_ptr<TConcordCCTotalsReportInterface> cardTotals = HostReports.NewCCTotalsReport();
    TransactLog(false, 0, "QVReport - Contacting Processor...");
    report->SetStoreId(StoreID);
    cardTotals->StoreId = StoreID;
    const TReportKind kind = ReportKindOf(reportType);
    if (kind == TReportKind::Unknown) {
      // Answered, not left as the request came: a report nobody can build is no success.
      TransactLog(true, 0, std::string(kUnknownReportType) + ": \"" + reportType + "\"");
      Decline(tran, kUnknownReportType);
      return;
    }
    const LocalDateTime start = ReportDate(startDate);
    const LocalDateTime end = ReportDate(endDate);
    const std::string title = startDate + " to " + endDate;
    std::vector<std::string> lines;
    if (kind == TReportKind::CCTotals) {
      cardTotals->ClerkFilter = clerk;
      cardTotals->ShowStatusWindow = false;
      if (!cardTotals->Load(start, end)) return Decline(tran, cardTotals->ErrorText);
      cardTotals->BuildTextReport(lines, title);
    } else {
      report->StartDate = FormatDateTime("yymmdd", start);
      report->EndDate = FormatDateTime("yymmdd", end);
      report->ClerkFilter = clerk;
      report->ShowStatusWindow = false;
      if (!(kind == TReportKind::TranTotals ? report->RunTotals() : report->Run())) {
        return Decline(tran, report->ErrorText);
      }
      report->BuildTextReport(lines, title);
    }
    AnswerWithReport(tran, lines);
  } catch (const std::exception& e) {
    // A report of the stored rows calls no host.
    AnswerInnerError(tran, "GetQVReport", e.what(), TCallReach::NotSent);
  }
}

}  // namespace quorlen
