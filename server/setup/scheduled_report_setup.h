#pragma once
// The "Scheduled Reporting" page of the server setup without its widgets: the
// values its controls show and how they come from and go to [SCHEDULEDREPORTING]
// of "QorlnSrv.ini". A report's key holds the days the report covers; 0 means
// it is not printed.
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace quorlen {

class TMonitorSetup;

// The report list's number column runs from 1 to 120 days.
inline constexpr int kReportDaysMin = 1;
inline constexpr int kReportDaysMax = 120;

struct TScheduledReportRow {
  std::string name;  // "Report", read-only
  bool print = false;
  int days = kReportDaysMin;
};

struct TScheduledReportValues {
  bool enabled = false;
  std::chrono::seconds startTime{0};
  std::vector<TScheduledReportRow> reports;
  std::array<bool, 7> days{};  // "Sun" first, as the page shows them
  std::vector<std::string> printers;
  std::string printer;  // the selected printer; empty when none is
};

// The day captions of the page, "Sun" first.
const std::array<const char*, 7>& ReportDayNames();

// Reads the settings and the system's printers: the stored printer when it is
// one of them, else the current (default) printer.
TScheduledReportValues LoadScheduledReport(const TMonitorSetup& settings);
void SaveScheduledReport(const TScheduledReportValues& values, TMonitorSetup& settings);

}  // namespace quorlen
