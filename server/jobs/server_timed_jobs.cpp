/*
 * Plans the server's timed work as points in time and lets the monitor core ask whether one has
 * passed. Install hands the core pairs of a due test and a runner; a test compares a stored time
 * with the clock, and a runner sets that time afresh when its work is over, since a time left in
 * the past stays due at the next tick. The settings objects are shared by the tests, the schedules
 * and the hold line, and are null until ReloadSettings has run, so Install or StartUp comes before
 * the other methods. Link checks and reports run off the main thread on copies or objects of their
 * own.
 */
#include "server/jobs/server_timed_jobs.h"
#include "server/jobs/waiting_spell.h"

#include <sstream>

#include "common/base/qv_constants.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/settings_look.h"
#include "platform/system_root.h"
#include "server/intake/request.h"
#include "server/processors/first/twl_ip_utils.h"
#include "server/processors/gift/gift_web_https.h"
#include "server/loop/monitor_core.h"
#include "server/jobs/scheduled_reports.h"
#include "common/settings/settings_on_file.h"

namespace quorlen {

namespace {

using std::chrono::hours;
using std::chrono::minutes;

// "Not scheduled" is an ordinary time about 100 years ahead, so the due tests need no special
// case. The limit below is 6,500 days shorter, which keeps a mark set long ago, in a server that
// has been running for years, from being taken for a real time.
constexpr hours kNotScheduledAhead{24 * 36500};
constexpr hours kScheduledWithin{24 * 30000};
constexpr minutes kReconnectDelay{2};
// Milliseconds, so three minutes between reviews on an IP link.
constexpr int kIPHoldLineInterval = 180000;
constexpr const char* kAdministrativeFile = "C:\\TWL\\ADM_BALFile.dat";

TimePoint NotScheduled() { return Now() + kNotScheduledAhead; }

// "mm/dd/yyyy hh:nn:ss am/pm"
std::string ScheduleText(TimePoint when) {
  // The suffix is chosen from the 24-hour value, not the converted one: hour 0 gives 12 am, 12
  // gives 12 pm and 13 gives 1 pm.
  const LocalDateTime t = ToLocal(when);
  LocalDateTime twelve = t;
  twelve.hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return FormatDateTime("mm/dd/yyyy hh:nn:ss", twelve) + (t.hour < 12 ? " am" : " pm");
}

// Today (or tomorrow when the time of day has passed) at the time of day.
TimePoint NextAt(std::chrono::seconds timeOfDay) {
  const LocalDateTime now = LocalNow();
  // To the millisecond: a job that has just run at its time (now a little
  // after it) is next due tomorrow, not again today.
  const long long nowMilliseconds = (now.hour * 3600LL + now.minute * 60LL + now.second) * 1000LL + now.millisecond;
  // With a time of day of 9000 seconds the job is due at 02:30:00. At 02:30:00.250 the clock
  // stands at 9,000,250 ms, past 9,000,000, so the day goes up by one; at 02:29:59.900 it stays
  // today. On the last day of a month the day runs past its end (31 becomes 32), and the carry is
  // left to FromLocal.
  LocalDateTime at = now;
  at.hour = static_cast<int>(timeOfDay.count() / 3600);
  at.minute = static_cast<int>(timeOfDay.count() / 60 % 60);
  at.second = static_cast<int>(timeOfDay.count() % 60);
  at.millisecond = 0;
  if (timeOfDay.count() * 1000LL < nowMilliseconds) at.day += 1;
  return FromLocal(at);
}

// `exists` tells an unreadable file from an empty one, as both give no lines. A line end at the
// close of the file adds no empty line: "a\r\nb\r\n" gives two.
std::vector<std::string> ReadLines(const std::string& path, bool& exists) {
  std::string text;
  exists = ReadWholeFile(path, text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Gives -1 when the file cannot be read and 0 when it is empty, so a caller can leave the first
// case alone.
long long CountLines(const std::string& path) {
  bool exists = false;
  const std::vector<std::string> lines = ReadLines(path, exists);
  return exists ? static_cast<long long>(lines.size()) : -1;
}

// A modem as primary counts as a fail-over only while IP stands as secondary; a shop set up for
// the modem alone has nothing to switch back to.
bool Swapped(const std::string& primary, const std::string& secondary) {
  return primary == ConnTypeModem && secondary == ConnTypeIP;
}

}  // namespace

// A new object is made for each call, so the links carry no state between calls and can be copied
// into a check that runs on another thread.
TFailBackLinks RealFailBackLinks() {
  return {[] { return TTWLIPUtils().IsConnected(); }, [] { return TTWLIPUtils().Connect(); },
          [](bool trySecondary) { return TTWLIPUtils().PingGatewayHosts(trySecondary); },
          [] { return THTTPSDownload().TestConnection(); }};
}

TServerTimedJobs::TServerTimedJobs(TMonitorCore& core, TMonitorView& view, TFailBackLinks links)
    : core_(core),
      view_(view),
      links_(std::move(links)),
      nextIPReconnect_(NotScheduled()),
      nextGiftIPReconnect_(NotScheduled()),
      nextReport_(NotScheduled()),
      nextGiftCloseout_(NotScheduled()) {}

// The core's hold-line callback points at this object and has to go first. The thread is detached
// rather than joined so that a long report does not hold up the end of the server; destroying a
// thread that is still joinable would end the process.
TServerTimedJobs::~TServerTimedJobs() {
  core_.SetHoldLineArm(nullptr);
  // A report run still going on holds only its own objects.
  if (reports_.joinable()) reports_.detach();
}

// The steps and jobs added here capture `this`, so the core must not run them once this object is
// gone. After the setup dialog the same StartUp runs as at the start, so changed times and link
// types are planned anew.
void TServerTimedJobs::Install() {
  // Read now as well, so that nothing finds them missing before the start-up step.
  ReloadSettings();
  core_.AddStartupStep([this] { StartUp(); });
  core_.AddTimedJob({"GiftBatchCloseout", [this] { return IsGiftBatchCloseoutDue(); },
                     [this] { RunGiftBatchCloseout(); }});
  core_.AddTimedJob({"ScheduledReports", [this] { return IsScheduledReportDue(); },
                     [this] { RunScheduledReports(); }});
  core_.AddTimedJob({"IPReconnect", [this] { return IsIPReconnectDue(); }, [this] { ReconnectIP(); }});
  core_.AddTimedJob({"GiftIPReconnect", [this] { return IsGiftIPReconnectDue(); }, [this] { ReconnectGiftIP(); }});
  // The first pass: a spell the last run left unsent is carried out or told.
  InstallWaitingSpellCheck(core_, view_);
  core_.AddAfterRequest([this] { AfterRequest(); });
  core_.AddSetupReload([this] { StartUp(); });
  core_.SetHoldLineArm([this](bool reset) { ArmHoldLineTimer(reset); });
}

void TServerTimedJobs::StartUp() {
  // Has to come first: the schedules and the interval below are worked out from these settings.
  ReloadSettings();
  ScheduleGiftBatchCloseout();
  ScheduleReport();
  ScheduleIPReconnect(true);
  ScheduleGiftIPReconnect(true);
  SetHoldLineInterval();
}

void TServerTimedJobs::Log(const std::string& text) { core_.Log().AddLogLine(false, text); }

void TServerTimedJobs::ReloadSettings() {
  // The old objects are destroyed here, so no reference into them may be kept across a call.
  serverSetup_ = std::make_unique<TMonitorSetup>();
  merchantSettings_ = std::make_unique<TVSKKDRini>();
  giftSettings_ = std::make_unique<TGiftIni>();
}

void TServerTimedJobs::AfterRequest() {
  // Processing may have swapped a link to the modem.
  if (SettingsLookDue("timed jobs")) {
    merchantSettings_->Load();
    giftSettings_->Load();
  }
  // A request restarts the hold-line count at zero. The two calls below pass false, which leaves a
  // re-connection already planned or in progress at its time. The daily report and close-out times
  // are not worked out again here.
  ArmHoldLineTimer(true);
  ScheduleIPReconnect(false);
  ScheduleGiftIPReconnect(false);
}

bool TServerTimedJobs::FirstProcessorSelected() const { return merchantSettings_->CreditCardProcessor == 0; }

// --- Hold line ---

void TServerTimedJobs::SetHoldLineInterval() {
  view_.SetHoldLineTimerEnabled(false);
  if (!FirstProcessorSelected()) return;
  if (merchantSettings_->CommTypePrimary == ConnTypeModem && serverSetup_->EnableHoldLine) {
    // Fires ten seconds before HoldLineTime, given in seconds, runs out: 60 gives 50,000 ms. 15
    // gives 5,000, which the next test turns into 0, no timer; 16 gives 6,000 and stands.
    holdLineInterval_ = merchantSettings_->HoldLineTime * 1000 - 10000;
    // A timer with interval 0 never fires.
    if (holdLineInterval_ <= 5000) holdLineInterval_ = 0;
  }
  // With a modem and EnableHoldLine off, neither branch sets the interval and the former value
  // stays; HoldLineEligible then refuses to arm the timer, so it is not used.
  if (merchantSettings_->CommTypePrimary == ConnTypeIP) holdLineInterval_ = kIPHoldLineInterval;
  view_.SetHoldLineInterval(holdLineInterval_);
}

// An IP link is eligible even with EnableHoldLine off; that switch governs the other link types.
bool TServerTimedJobs::HoldLineEligible() const {
  // A stopped server holds no line: no review runs until it starts again.
  return FirstProcessorSelected() &&
         (serverSetup_->EnableHoldLine || merchantSettings_->CommTypePrimary == ConnTypeIP) && !core_.Offline() &&
         !core_.Stopped() && !core_.StopAsked();
}

// Called with true the count starts over; with false, after a review, it goes up by one. The timer
// is armed again while the time held so far plus one more interval stays below MaxHoldLineTime, in
// minutes. With 50,000 ms and 5 minutes, count 4 gives 200 + 50 < 300 and arms, while count 5
// gives 300 and stops, so five reviews follow the last request.
void TServerTimedJobs::ArmHoldLineTimer(bool reset) {
  if (HoldLineEligible()) {
    view_.SetHoldLineTimerEnabled(false);
    holdLineCount_ = reset ? 0 : holdLineCount_ + 1;
    const unsigned interval = static_cast<unsigned>(holdLineInterval_);
    const unsigned maximum = static_cast<unsigned>(serverSetup_->MaxHoldLineTime) * 60U;
    // An IP link has no such limit. Its count keeps growing and the unsigned product may wrap,
    // which is harmless because the second condition decides there.
    if ((interval * holdLineCount_) / 1000U + interval / 1000U < maximum ||
        merchantSettings_->CommTypePrimary == ConnTypeIP) {
      view_.SetHoldLineTimerEnabled(holdLineInterval_ > 0);
      return;
    }
  }
  view_.SetHoldLineTimerEnabled(false);
  holdLineCount_ = 0;
}

void TServerTimedJobs::TrimAdministrativeFile(long long linesBefore) {
  // KdrCom adds nothing to this file: only a line the review added goes.
  const std::string path = MapPath(kAdministrativeFile);
  bool exists = false;
  std::vector<std::string> lines = ReadLines(path, exists);
  // The last line goes only when exactly one was added: 12 lines before and 13 now drops the
  // thirteenth, while 12 or 14 leaves the file as it is.
  if (!exists || lines.empty() || static_cast<long long>(lines.size()) != linesBefore + 1) return;
  lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (!WriteFileAtomic(path, text)) Log("ERROR: TimerHoldLineTimer- cannot write " + path);
}

void TServerTimedJobs::TimerHoldLineTimer() {
  TRequest request(TRequest::kFileRequest, MapPath(serverSetup_->TransactionDir + "\\AHL^2.req"), "", "", nullptr);
  if (!FirstProcessorSelected()) return;
  // A review calls the host: none starts while the request loop (or anything
  // else) is in hand, nor once a stop was asked.
  (void)core_.RunHoldLineReview([&] {
    view_.SetHoldLineTimerEnabled(false);
    try {
      TRequestProcessing* processing = core_.Processing();
      const bool modem = merchantSettings_->CommTypePrimary != ConnTypeIP;
      // Counted before the review so that the line it adds can be told afterwards. The -1 of an IP
      // link or an unreadable file skips the trimming.
      const long long before = modem ? CountLines(MapPath(kAdministrativeFile)) : -1;
      view_.SetStatusText("Querying Host, please wait...");
      if (processing != nullptr) processing->HoldLineTotalsReview(request, core_.Offline());
      if (modem && before >= 0) TrimAdministrativeFile(before);
      view_.SetStatusText(core_.Stopped() ? TMonitorCore::kStopped : core_.WaitingText());
    } catch (const std::exception& e) {
      Log(std::string("ERROR: TimerHoldLineTimer- ") + e.what());
    }
    // Stands after the catch, so a review that raised still counts and the timer is armed again
    // within its limit.
    ArmHoldLineTimer(false);
  });
}

// --- IP fail-back ---

bool TServerTimedJobs::Scheduled(TimePoint when) { return when < Now() + kScheduledWithin; }

// `reset` drops a time that has passed, so that a link still on the modem gets a new attempt two
// minutes from now. Without it a passed time still counts as scheduled and stays due, which an
// attempt in progress relies on. At 10:01 a time of 10:00 becomes 10:03 with reset and stays 10:00
// without; a time still ahead is kept in both cases.
void TServerTimedJobs::ScheduleReconnect(bool reset, TimePoint& member, bool swapped, const std::string& text) {
  if (reset && member < Now()) member = NotScheduled();
  if (Scheduled(member)) return;
  if (!swapped) {
    member = NotScheduled();
    return;
  }
  member = Now() + kReconnectDelay;
  Log(text + ScheduleText(member));
}

void TServerTimedJobs::ScheduleIPReconnect(bool reset) {
  ScheduleReconnect(reset, nextIPReconnect_,
                    Swapped(merchantSettings_->CommTypePrimary, merchantSettings_->CommTypeSecondary),
                    "Next IP re-connect attempt at ");
}

void TServerTimedJobs::ScheduleGiftIPReconnect(bool reset) {
  ScheduleReconnect(reset, nextGiftIPReconnect_,
                    Swapped(giftSettings_->CommTypePrimary, giftSettings_->CommTypeSecondary),
                    "Next Fennick IP re-connect attempt at ");
}

// The link is looked at again here, not just the time, so a planned attempt lapses when the
// settings show IP as primary again before it is due.
bool TServerTimedJobs::IsIPReconnectDue() {
  return FirstProcessorSelected() &&
         Swapped(merchantSettings_->CommTypePrimary, merchantSettings_->CommTypeSecondary) &&
         nextIPReconnect_ < Now();
}

bool TServerTimedJobs::IsGiftIPReconnectDue() {
  return merchantSettings_->GiftCardProcessor == 0 &&
         Swapped(giftSettings_->CommTypePrimary, giftSettings_->CommTypeSecondary) && nextGiftIPReconnect_ < Now();
}

void TServerTimedJobs::SwitchBackFirstProcessor(const std::string& text) {
  // Switched in the file as it is now, only from the modem: the reversal
  // runner may have switched back already, and the owner's other values and
  // a fail-over since stand.
  if (SwitchFirstProcessorBackToIP()) Log(text);
  // Loaded even when nothing was switched, so that the ScheduleIPReconnect that follows judges the
  // link by what the file now says.
  merchantSettings_->Load();
}

// Runs at successive ticks for one attempt: the first starts the check, and while there is no
// outcome it returns without touching the time, so the job stays due. Once there is one, the link
// is switched back or the failure traced, and the next attempt is planned if the link is still on
// the modem.
void TServerTimedJobs::ReconnectIP() {
  if (ipReconnect_.Idle()) Log("IP Re-Connection attempt started");
  const bool vpn = merchantSettings_->IPType == ConnTypeIPVPN;
  // The check runs away from the main thread, so it takes copies of the flag and the links and
  // does not reach into this object. An empty text means that the link is still down; a text is
  // both the sign to switch back and the line to trace.
  const std::optional<TLinkCheckOutcome> outcome = ipReconnect_.Poll([vpn, links = links_] {
    if (vpn) {
      if (links.vpnIsConnected()) return std::string("VPN already connected - Switching back to IP");
      if (links.vpnConnect()) return std::string("VPN connected successfully - Switching back to IP");
      return std::string();
    }
    return links.pingGatewayHosts(true) ? std::string("IP host pinged successfully - Switching back to IP")
                                        : std::string();
  });
  if (!outcome) return;
  if (!outcome->Error.empty()) {
    Log("ERROR: ReconnectIP- " + outcome->Error);
  } else if (!outcome->Text.empty()) {
    SwitchBackFirstProcessor(outcome->Text);
  }
  ScheduleIPReconnect(true);
}

// Follows the same course as ReconnectIP, with the gift link's own check, settings and time, so
// the two attempts can be in progress side by side.
void TServerTimedJobs::ReconnectGiftIP() {
  if (giftIPReconnect_.Idle()) Log("Fennick IP Re-Connection attempt started");
  const std::optional<TLinkCheckOutcome> outcome = giftIPReconnect_.Poll([links = links_] {
    return links.giftTestConnection() ? std::string("Fennick IP connected successfully - Switching back to IP")
                                      : std::string();
  });
  if (!outcome) return;
  if (!outcome->Error.empty()) {
    Log("ERROR: ReconnectGiftIP- " + outcome->Error);
  } else if (!outcome->Text.empty()) {
    if (SwitchGiftBackToIP()) Log(outcome->Text);
    giftSettings_->Load();
  }
  ScheduleGiftIPReconnect(true);
}

// --- Scheduled reports and the gift-card close-out ---

void TServerTimedJobs::ScheduleReport() {
  if (!serverSetup_->ScheduledReportingEnabled) {
    nextReport_ = NotScheduled();
    return;
  }
  nextReport_ = NextAt(serverSetup_->StartTime);
  Log("Next time scheduled report at   " + ScheduleText(nextReport_));
}

void TServerTimedJobs::ScheduleGiftBatchCloseout() {
  // A newly planned close-out starts with its full number of retries.
  closeoutRetries_ = 0;
  if (!merchantSettings_->GiftAutoBatchClose) {
    nextGiftCloseout_ = NotScheduled();
    return;
  }
  nextGiftCloseout_ = NextAt(merchantSettings_->GiftBatchCloseTime);
  Log("Next auto Gift Card Batch Closeout at " + ScheduleText(nextGiftCloseout_));
}

bool TServerTimedJobs::IsScheduledReportDue() {
  return serverSetup_->ScheduledReportingEnabled && nextReport_ < Now();
}

// The setting is tested along with the time, so a close-out switched off in the file after it was
// planned does not run once the settings are loaded again.
bool TServerTimedJobs::IsGiftBatchCloseoutDue() {
  return merchantSettings_->GiftAutoBatchClose && nextGiftCloseout_ < Now();
}

void TServerTimedJobs::RunScheduledReports() {
  Log("Scheduled Reporting started");
  try {
    // One day's runs end long before the next day's start.
    if (reports_.joinable()) reports_.join();
    // Made on this thread because its constructor reads the settings file. The thread's copy of
    // the shared pointer keeps it alive after this method returns, and after a detach.
    auto reports = std::make_shared<TScheduledReports>();
    reports_ = std::thread([reports] { reports->Execute(); });
  } catch (const std::exception& e) {
    Log(std::string("ERROR: RunScheduledReports- ") + e.what());
  }
  // Reached after a failure too; otherwise the passed time would start the reports again at the
  // next tick.
  ScheduleReport();
}

void TServerTimedJobs::WaitForReports() {
  if (reports_.joinable()) reports_.join();
}

// A failure moves the close-out five minutes on, at most twice. One due at 23:00 that keeps
// failing at once is tried at about 23:00, 23:05 and 23:10, and then waits for the next day's
// time.
void TServerTimedJobs::RunGiftBatchCloseout() {
  TRequest request(TRequest::kFileRequest, MapPath(serverSetup_->TransactionDir + "\\AutoBatchCloseout.req"), "", "",
                   nullptr);
  Log("Gift Auto Batch Closeout started");
  try {
    view_.SetHoldLineTimerEnabled(false);
    view_.SetStatusText("Gift AutoBatch Closeout, please wait...");
    if (TRequestProcessing* processing = core_.Processing()) processing->GiftBatchCloseout(request, core_.Offline());
    giftSettings_->Load();
    view_.SetStatusText(core_.WaitingText());
    ArmHoldLineTimer(true);
  } catch (const std::exception& e) {
    // Left due it would reach the gift host again at every tick.
    view_.SetStatusText(core_.WaitingText());
    if (closeoutRetries_ < kCloseoutRetries) {
      ++closeoutRetries_;
      nextGiftCloseout_ = Now() + kCloseoutRetryDelay;
      Log(std::string("ERROR: RunGiftBatchCloseout- ") + e.what() + "; tried again at " +
          ScheduleText(nextGiftCloseout_));
      // Leaves before ScheduleGiftBatchCloseout, which would set the retry count to zero and
      // replace the time just set.
      return;
    }
    Log(std::string("ERROR: RunGiftBatchCloseout- ") + e.what() + "; no more tries today");
  }
  ScheduleGiftBatchCloseout();
}

}  // namespace quorlen
