#pragma once
// The report switches of the terminal's command line, as the server's
// scheduled reports write them: "/REPORT:", "/STARTDATE:", "/ENDDATE:",
// "/PRINTER:", "/MERCHANTID:" and "/PREVIEW". Every argument, the program
// path included, is searched for every switch anywhere in it; the last
// argument that holds a switch gives its value.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "terminal/reports/report_print_switch.h"

namespace quorlen {

struct TReportPrintArgs {
  std::string reportName;     // upper-cased
  std::string startDateText;  // upper-cased, "yyyymmdd"
  std::string endDateText;
  std::string printerName;  // as typed
  std::string merchantId;   // upper-cased
  bool preview = false;
};

TReportPrintArgs ParseReportPrintArgs(const std::vector<std::string>& arguments);

// A date from "yyyymmdd": each of the year, the month and the day that is
// missing or not all digits is today's. False when the three form no
// calendar date (a month of 13, the 30th of February).
[[nodiscard]] bool ReportArgDate(const std::string& text, const LocalDateTime& today, LocalDateTime& date);

// A report the command line can ask for, and where the reports window keeps it.
struct TCommandLineReport {
  const char* name;       // "CCDETAIL", ...
  const char* page;       // the tab sheet
  const char* startPicker;
  const char* endPicker;
  const char* merchantList;  // nullptr: the page has none
  const char* layout;        // the report of the data module
  bool efsnet;               // an EFSNet page (its list holds store ids)
};

// The page of a report name: the card reports of the credit-card processor
// in force, the gift reports only while the gift-card processor is not
// EFSNet. nullptr when the name selects nothing.
const TCommandLineReport* FindCommandLineReport(const std::string& reportName, bool creditCardIsEFSNet,
                                                bool giftCardIsEFSNet);

// What an unattended run prints, once its switches passed the checks.
struct TCommandLinePlan {
  const TCommandLineReport* report = nullptr;
  LocalDateTime startDate;
  LocalDateTime endDate;
  std::string printerName;
  std::string merchantId;
  bool preview = false;
};

// Checks the switches before anything is created: the report name, both
// dates and the gift reports while EFSNet is the gift-card processor. False
// and the reason (for the event log) when the run must print nothing.
[[nodiscard]] bool PlanCommandLineReport(const TReportPrintArgs& args, const LocalDateTime& today,
                                         bool creditCardIsEFSNet, bool giftCardIsEFSNet, TCommandLinePlan& plan,
                                         std::string& reason);

// The index of `id` in `entries`, compared without regard to case; -1 when
// it is not listed.
int FindListedId(const std::vector<std::string>& entries, const std::string& id);

// The report-view entry of a run: the report, the dates and the merchant or
// store selected (left out on a page without a list).
std::string CommandLineReportEntry(const TCommandLinePlan& plan, const std::string& merchantOrStore);

}  // namespace quorlen
