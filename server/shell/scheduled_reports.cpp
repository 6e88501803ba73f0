/*
 * Starts the report program once for each report that is due, on the weekdays chosen in the
 * monitor setup. Execute reads the merchant and store lists anew, has ScheduledReportRuns build
 * every command line, and runs them one after another under the time limit. A run that is refused,
 * fails or times out is logged and the next one still goes ahead, while an exception ends the
 * whole pass. The setup and the limit are set in the constructor and shared by all runs of one
 * object.
 */
#include "server/shell/scheduled_reports.h"

#include <unistd.h>

#include <memory>

#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/program_trust.h"

namespace quorlen {

namespace {

// Ties a report's switch name to the setup field that holds its number of days, so that AddRuns
// can treat all reports alike.
struct TReportKind {
  const char* name;
  int TMonitorSetup::*days;
};

constexpr TReportKind kCardReports[] = {
    {"CCDETAIL", &TMonitorSetup::CCDetail},
    {"CCTOTALS", &TMonitorSetup::CCTotals},
    {"CCTRANTOTALS", &TMonitorSetup::CCTranTotals},
    {"CCTOTALSBYDAY", &TMonitorSetup::CCTotalsByDay},
};
constexpr TReportKind kGiftReports[] = {
    {"GIFTDETAIL", &TMonitorSetup::GCDetail},
    {"GIFTACTIVITY", &TMonitorSetup::GCActivity},
};

std::string DateText(const LocalDateTime& day) { return FormatDateTime("yyyymmdd", day); }

// Today + 1 - N days: one day is today alone.
std::string StartDate(const LocalDateTime& today, int days) {
  // With 7 days on 3 March the day becomes 3 + 1 - 7 = -3, which the trip through FromLocal and
  // ToLocal has to turn into a real date: 25 February in a common year, so that both ends count.
  LocalDateTime start = today;
  start.day += 1 - days;
  start.hour = 12;  // clear of a change of daylight saving time
  return DateText(ToLocal(FromLocal(start)));
}

// Appends one run for each report of `kinds` whose number of days is above zero; zero or less
// switches the report off.
void AddRuns(std::vector<std::vector<std::string>>& runs, const TMonitorSetup& setup,
             const std::vector<TReportKind>& kinds, const std::vector<std::string>& common,
             const LocalDateTime& today) {
  for (const TReportKind& kind : kinds) {
    const int days = setup.*kind.days;
    if (days <= 0) continue;
    // The report switch has to stay in front: Execute takes the first switch as the report's name
    // in its log lines.
    std::vector<std::string> run{std::string("/REPORT:") + kind.name};
    run.insert(run.end(), common.begin(), common.end());
    run.push_back("/STARTDATE:" + StartDate(today, days));
    runs.push_back(std::move(run));
  }
}

}  // namespace

// The shift by 6 turns the week round: Sunday 0 becomes index 6, Monday 1 becomes 0 and Saturday 6
// becomes 5.
bool IsReportDay(const TMonitorSetup& setup, const LocalDateTime& today) {
  // ReportDays runs from Monday; weekday 0 is Sunday.
  return setup.ReportDays[static_cast<size_t>((today.weekday + 6) % 7)];
}

// Card reports run once for each merchant or store, gift reports once in all and without an ID.
// With two merchants and every report switched on that makes 2 * 4 + 2 = 10 runs.
std::vector<std::vector<std::string>> ScheduledReportRuns(const TMonitorSetup& setup, const TVSKKDRini& merchants,
                                                          const TConcordINI& stores, const LocalDateTime& today) {
  std::vector<std::string> ids;
  // The processor decides which list supplies the IDs; store IDs go out under the same /MERCHANTID
  // switch. Another processor value leaves the list empty, and only gift reports remain.
  if (merchants.CreditCardProcessor == 0) {
    for (int i = 0; i < merchants.MerchantCount; ++i) ids.push_back(merchants.GetMerchantID(i));
  } else if (merchants.CreditCardProcessor == 1) {
    for (int i = 0; i < stores.StoreCount; ++i) ids.push_back(stores.GetStoreID(i));
  }
  const std::string printer = "/PRINTER:" + setup.Printer;
  const std::string endDate = "/ENDDATE:" + DateText(today);
  const std::vector<TReportKind> cards(std::begin(kCardReports), std::end(kCardReports));
  const std::vector<TReportKind> gifts(std::begin(kGiftReports), std::end(kGiftReports));
  std::vector<std::vector<std::string>> runs;
  for (const std::string& id : ids) AddRuns(runs, setup, cards, {"/MERCHANTID:" + id, printer, endDate}, today);
  AddRuns(runs, setup, gifts, {printer, endDate}, today);
  return runs;
}

TScheduledReports::TScheduledReports() : setup_(std::make_unique<TMonitorSetup>()) {
  const TMemIniFile ini(TMonitorSetup::FileName());
  const long long seconds =
      ini.ReadInteger("SCHEDULEDREPORTING", kReportTimeLimitKey, kReportTimeLimitDefault.count());
  // A limit of zero or less in the file falls back to the default instead of being used.
  limit_ = std::chrono::seconds(seconds > 0 ? seconds : kReportTimeLimitDefault.count());
}

TScheduledReports::~TScheduledReports() = default;

void TScheduledReports::Execute() {
  try {
    const TVSKKDRini merchants;
    const TConcordINI stores;
    // The clock is read once, so a pass that crosses midnight keeps the same end date for all its
    // reports.
    const LocalDateTime today = LocalNow();
    if (!IsReportDay(*setup_, today)) return;
    const std::string program = ProgramPath(kReportProgram);
    for (const std::vector<std::string>& switches : ScheduledReportRuns(*setup_, merchants, stores, today)) {
      const std::string report = switches.front();
      // Checked again before each run, because earlier runs may have taken long enough for the
      // program file to change. An empty reason lets the run go ahead.
      if (const std::string refusal = UntrustedProgramReason(program); !refusal.empty()) {
        TransactLog(true, 0, "Scheduled report " + report + " skipped: the report program " + program +
                                 " cannot be started (" + refusal + ")");
        continue;
      }
      std::vector<std::string> argv{program};
      argv.insert(argv.end(), switches.begin(), switches.end());
      const TCapturedRun run = RunCaptured(argv, "", limit_);
      // The order matters: a timeout is meaningful only for a program that started, and an exit
      // status only for one that also finished.
      if (!run.started) {
        TransactLog(true, 0, "Scheduled report " + report + " skipped: " + program + " cannot be started");
      } else if (run.timedOut) {
        TransactLog(true, 0, "Scheduled report " + report + " ended after " + std::to_string(limit_.count()) +
                                 " seconds without finishing");
      } else if (run.exitCode != 0) {
        TransactLog(true, 0, "Scheduled report " + report + " ended with status " + std::to_string(run.exitCode));
      }
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: TScheduledReports- ") + e.what());
  }
}

}  // namespace quorlen
