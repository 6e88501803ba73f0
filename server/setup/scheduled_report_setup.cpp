/*
 * Converts between the monitor settings and the values that the page shows, in both directions.
 * Rows are tied to settings fields by their position in kReports, not by name, so saving needs the
 * rows in the order in which loading made them. Loading also asks the printer system for its
 * printers and picks the selection from that list.
 */
#include "server/setup/scheduled_report_setup.h"

#include <strings.h>

#include "common/settings/monitor_setup.h"
#include "platform/printer.h"

namespace quorlen {

namespace {

// The member pointer lets loading and saving share one table to reach a report's day count in any
// settings object.
struct TReportKey {
  const char* name;
  int TMonitorSetup::*days;
};

// The list's rows, in the order the page shows them.
constexpr TReportKey kReports[] = {
    {"Transaction Detail", &TMonitorSetup::CCDetail},
    {"Credit Card Totals", &TMonitorSetup::CCTotals},
    {"Transaction Totals", &TMonitorSetup::CCTranTotals},
    {"Credit Card Totals By Day", &TMonitorSetup::CCTotalsByDay},
    {"Gift Card Detail", &TMonitorSetup::GCDetail},
    {"Gift Card Activity", &TMonitorSetup::GCActivity},
};

// The settings keep the days Monday first; the page shows Sunday first.
constexpr size_t SettingsDay(size_t pageDay) { return (pageDay + 6) % 7; }

// Ignores case. The result points into `names`, so it is valid only while that vector is
// unchanged; null means no match.
const std::string* FindName(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (::strcasecmp(n.c_str(), name.c_str()) == 0) return &n;
  }
  return nullptr;
}

// Returns the spelling of the printer list rather than the stored one, so the selection exactly
// equals a list entry. The default printer counts only when it is in the list too.
std::string ChosenPrinter(const std::vector<std::string>& printers, const std::string& stored) {
  if (const std::string* found = FindName(printers, stored)) return *found;
  if (printers.empty()) return {};
  try {
    if (const std::string* found = FindName(printers, CurrentPrinterName())) return *found;
  } catch (...) {
    // A printer system that cannot name its default leaves no selection.
  }
  return {};
}

}  // namespace

const std::array<const char*, 7>& ReportDayNames() {
  static const std::array<const char*, 7> names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return names;
}

TScheduledReportValues LoadScheduledReport(const TMonitorSetup& settings) {
  TScheduledReportValues values;
  values.printers = PrinterBackend()->Printers();
  values.printer = ChosenPrinter(values.printers, settings.Printer);
  values.enabled = settings.ScheduledReportingEnabled;
  values.startTime = settings.StartTime;
  // Page day 0, Sunday, reads settings day (0 + 6) % 7 = 6; page day 1, Monday, reads 0. Saving
  // uses the same index, so a round trip keeps each day.
  for (size_t d = 0; d < values.days.size(); ++d) values.days[d] = settings.ReportDays[SettingsDay(d)];
  for (const TReportKey& report : kReports) {
    const int days = settings.*report.days;
    // A stored 0 becomes an unticked row showing 1, the lowest number of its column; a stored 7
    // becomes a ticked row showing 7.
    values.reports.push_back({report.name, days >= 1, days == 0 ? kReportDaysMin : days});
  }
  return values;
}

void SaveScheduledReport(const TScheduledReportValues& values, TMonitorSetup& settings) {
  settings.Printer = values.printer;
  settings.ScheduledReportingEnabled = values.enabled;
  settings.StartTime = values.startTime;
  for (size_t d = 0; d < values.days.size(); ++d) settings.ReportDays[SettingsDay(d)] = values.days[d];
  // Stops at the shorter list, so reports without a row keep their stored value.
  for (size_t r = 0; r < std::size(kReports) && r < values.reports.size(); ++r) {
    const TScheduledReportRow& row = values.reports[r];
    // Unticking stores 0 and drops the number: a row with 30 days saved unticked loads again as 1.
    settings.*kReports[r].days = row.print ? row.days : 0;
  }
}

}  // namespace quorlen
