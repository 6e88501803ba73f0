#pragma once
// The scheduled reports: one run of the terminal program per report, with its
// switches as an argument vector (one element per switch, so no printer name
// can add a switch), one run after another on a thread of its own. The thread
// reads its own copies of the settings files and never touches the window.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

class TMonitorSetup;
class TVSKKDRini;
class TConcordINI;

// The report program in the installation folder (as RunAndWait finds the
// system's programs).
inline constexpr const char* kReportProgram = "Quorlen.exe";

// [SCHEDULEDREPORTING] REPORTTIMELIMIT of "QorlnSrv.ini": seconds a report run
// may take before it is ended (default 30 minutes).
inline constexpr const char* kReportTimeLimitKey = "REPORTTIMELIMIT";
inline constexpr std::chrono::seconds kReportTimeLimitDefault{30 * 60};

// Whether today's weekday flag is on (ReportDays: Monday first).
bool IsReportDay(const TMonitorSetup& setup, const LocalDateTime& today);

// The argument vectors of one day's runs, in order: the card reports by
// merchant (first processor) or by store (EFSNet), then the gift reports.
std::vector<std::vector<std::string>> ScheduledReportRuns(const TMonitorSetup& setup, const TVSKKDRini& merchants,
                                                          const TConcordINI& stores, const LocalDateTime& today);

// One day's reports: nothing on a day whose flag is off; otherwise each run
// in turn. A program that is not there is traced and skipped; a run that
// ends with a non-zero status is traced with it; one still running after
// the limit is ended and traced, and the next one runs.
class TScheduledReports {
 public:
  // Reads "QorlnSrv.ini" now, on the creating thread.
  TScheduledReports();
  ~TScheduledReports();
  TScheduledReports(const TScheduledReports&) = delete;
  TScheduledReports& operator=(const TScheduledReports&) = delete;
  void Execute();

 private:
  std::unique_ptr<TMonitorSetup> setup_;
  std::chrono::seconds limit_;
};

}  // namespace quorlen
