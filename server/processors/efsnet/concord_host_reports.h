#pragma once
// The EFSNet host reports as the store object reaches them: a report of one
// store's transactions or totals over a date range, and the card totals by
// card type and clerk. The store object only sets them up, runs them and
// takes their text; how they query the service and lay out their lines is
// theirs. The reports this build holds come from ConcordHostReports().
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

inline constexpr const char* kReportNotAvailable = "Report not available in this build";

// An EFSNet host report over one store and one date range.
class TConcordReportInterface {
 public:
  virtual ~TConcordReportInterface() = default;

  // Set by callers before a run.
  std::string StartDate;  // "yymmdd"
  std::string EndDate;    // "yymmdd"
  std::string ClerkFilter;  // empty for every clerk
  bool ShowStatusWindow = false;
  // The message of the failure that ended the last run.
  std::string ErrorText;

  // Selects the store whose transactions are queried; drops an open connection.
  virtual void SetStoreId(const std::string& storeId) = 0;
  // The transaction query; false with ErrorText set when it failed.
  virtual bool Run() = 0;
  // The totals query; false with ErrorText set when it failed.
  virtual bool RunTotals() = 0;
  // Appends the report's text lines under `title`.
  virtual void BuildTextReport(std::vector<std::string>& lines, const std::string& title) = 0;
};

// EFSNet card totals by card type and clerk.
class TConcordCCTotalsReportInterface {
 public:
  virtual ~TConcordCCTotalsReportInterface() = default;

  std::string StoreId;
  std::string ClerkFilter;
  bool ShowStatusWindow = false;
  std::string ErrorText;

  // Runs the transaction query of the dates and sums its rows; false with
  // ErrorText set when it failed.
  virtual bool Load(const LocalDateTime& start, const LocalDateTime& end) = 0;
  // Appends the card-totals lines under `title`.
  virtual void BuildTextReport(std::vector<std::string>& lines, const std::string& title) = 0;
};

// Makers of the two reports; each call gives a new report that lives for one request.
struct TConcordHostReports {
  std::function<std::unique_ptr<TConcordReportInterface>()> NewReport;
  std::function<std::unique_ptr<TConcordCCTotalsReportInterface>()> NewCCTotalsReport;
};

// The reports this build holds: the EFSNet report classes
// (concord_host_reports_efsnet.cpp).
TConcordHostReports ConcordHostReports();

}  // namespace quorlen
