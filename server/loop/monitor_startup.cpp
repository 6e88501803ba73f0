// The server's start-up: the steps the monitor form takes when it is created, in their order, and the
// database and folders made ready before requests are taken.
#include "server/loop/monitor_core.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/conversion/row_naming_records.h"
#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/call_journal.h"
#include "common/store/card_key_change.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/system/security_service.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/windows_integration.h"
#include "common/users/security.h"
#include "platform/access_check.h"
#include "platform/file_stamp.h"
#include "platform/local_server/server_connection.h"
#include "platform/lock_holder.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/installation/startup_access.h"
#include "server/intake/placed_answers.h"
#include "server/intake/replay_folder.h"
#include "server/intake/set_aside_folder.h"
#include "server/log/server_log_file.h"
#include "server/loop/monitor_guarded.h"
#include "server/loop/restart_reason.h"
#include "server/loop/restart_window.h"
#include "server/loop/server_command_line.h"
#include "server/loop/stale_request_files.h"
#include "server/loop/stop_leftovers.h"
#include "server/loop/unbegun_requests.h"
#include "server/loop/work_still.h"
#include "server/processing/replay_answers.h"
#include "server/setup/folder_settings_copies.h"
#include "server/processors/base/link_wait_trace.h"
#include "common/settings/settings_on_file.h"

namespace quorlen {

void TMonitorCore::TraceBeforeStart(const std::string& text, bool isError) {
  // The log is not on yet at this step; this one line still reaches the log
  // file and the trace log.
  serverSetup_ = std::make_unique<TMonitorSetup>();
  log_.SetLoggingOn(true);
  TransactLog(isError, 0, text);
  log_.SetLoggingOn(false);
}

TMonitorCore::TStartup TMonitorCore::FormCreate(const std::vector<std::string>& arguments) {
  // A root the server cannot write would fail at its lock, its log or its
  // database with a message about something else: it is named first.
  if (const std::string problem = SystemRootProblem(); !problem.empty()) throw EQuorlenError(problem);
  if (const auto ended = TakeInstallation()) return *ended;
  if (const auto ended = RunEndingSwitches(arguments)) return *ended;
  OpenLogAndSettings();
  // A key service that keeps the start waiting (for the key, or a link
  // program's start for it) is said within moments, not after its wait.
  TraceKeyWaits();
  PrepareProcessing();
  if (!ConfirmServerComputer()) return TStartup::End;
  // A database out of reach ends the start-up with its reason, not
  // with the message about a database of another layout.
  if (const std::string problem = DatabaseAccessProblem(); !problem.empty()) throw EQuorlenError(problem);
  VerifyDatabase();
  // After the database took what the stop left (spool, journal): a request
  // the stop interrupted is answered from the rows its lines stored.
  CleanUpFolders();
  Guarded("ValidateAndConvert", [] { TSecurity::ValidateAndConvert(); });
  // From now on the window answers while the loop's calls wait for their
  // hosts (the start's own calls above are done before it is shown).
  SetCallWait([this] { WhileCallIsOut(); });
  callWaitSet_ = true;
  if (RestartedStopped()) {
    Trace(kRestartedStoppedLine);
    StopCommand();
    return TStartup::Running;
  }
  StartCommand();
  return TStartup::Running;
}

std::optional<TMonitorCore::TStartup> TMonitorCore::TakeInstallation() {
  // The audit writer and the merchant settings; dates are always
  // formatted by explicit patterns here, so there is no format to set.
  eventLog_ = std::make_unique<TSysEventLog>("Quorlen Server");
  SetSysEventLog(eventLog_.get());
  merchantSettings_ = std::make_unique<TVSKKDRini>(true);

  // One server per installation, and the key service must run.
  // Another server whose window this user can bring up was shown before the
  // program got here; any other holder of the lock (a server of another
  // user, the headless unit's, or a process that only holds the file) is
  // named and the start is a failure, so a service manager tries again.
  std::string lockProblem;
  switch (instanceLock_.TryAcquire(lockProblem)) {
    case TNamedLock::TResult::Taken:
      break;
    case TNamedLock::TResult::HeldElsewhere: {
      const std::string lockFile = TNamedLock::LockFilePath(kServerLockName);
      const std::string holder = LockHolderText(lockFile);
      // A holder that is no server is not called one.
      const bool server = holder.find(kNotAServer) == std::string::npos;
      ShowWarning(std::string(server ? "Quorlen Server runs already for the system root "
                                     : "Quorlen Server cannot start for the system root ") +
                      QuorlenRoot() + ": its lock " + lockFile + " is held by " + holder + ".",
                  "Quorlen");
      return TStartup::Failed;
    }
    case TNamedLock::TResult::Failed:
      throw EQuorlenError(lockProblem + " (Quorlen Server runs as the user " + ProcessUserName() + ").");
  }
  // Without its key service the server cannot run: a failure, so a service
  // manager restarts it or marks it failed.
  if (const TSecurityServiceCheck service = EnsureSecurityService(securityWait_); !service.running) {
    ShowWarning(SecurityServiceMissingText(service.reason), "Quorlen");
    return TStartup::Failed;
  }
  // A card-data key change cut short by a crash is finished or undone before
  // anything reads the database or the files under the key.
  RecoverKeyChangeAtStartup([this](bool isError, const std::string& text) { TraceBeforeStart(text, isError); });
  return std::nullopt;
}

std::optional<TMonitorCore::TStartup> TMonitorCore::RunEndingSwitches(const std::vector<std::string>& arguments) {
  shutdownPending_ = false;
  view_.SetTimerEnabled(false);
  view_.SetCaption(std::string(kCaption) + " " + VersionShort);
  const TStartupSwitches switches = StartupSwitches(arguments);
  if (switches.show) view_.ShowMonitor();
  switch (switches.ending) {
    case TServerSwitch::Convert:
      RunServerConversion();
      return TStartup::End;
    case TServerSwitch::Setup:
      RunServerSetupHook();
      return TStartup::End;
    case TServerSwitch::RegisterAutoStart:
      Guarded("RegisterAutoStart", [] { RegisterAutoStart(); });
      return TStartup::End;
    default:
      return std::nullopt;
  }
}

void TMonitorCore::OpenLogAndSettings() {
  view_.CreateTrayIcon();
  log_.SetLoggingOn(true);
  view_.WriteGridHeadings();
  serverSetup_ = std::make_unique<TMonitorSetup>();
  concordSettings_ = std::make_unique<TConcordINI>();
  if (!serverSetup_->LogFileName.empty()) RotateLogFile(serverSetup_->LogFileName);
  if (const std::string why = RestartedAfterLine(); !why.empty()) Trace(why);
  if (serverSetup_->Training) {
    view_.SetCaption(kTrainingCaption);
    Trace("Training Mode Enabled");
  }
}

void TMonitorCore::PrepareProcessing() {
  // A fail-over to the modem does not outlive a restart.
  giftSettings_ = std::make_unique<TGiftIni>();
  SwitchBackFailedOverLinks();

  // The timed jobs are added by their owners (AddTimedJob); their
  // schedules and the hold-line interval are taken here.
  for (const auto& step : startupSteps_) Guarded("FormCreate", step);
  offline_ = serverSetup_->AutoEnableOffline;
  if (offline_) {
    Trace("Enabling Offline Processing");
    view_.ShowOfflinePanel(true);
  }

  Guarded("FormCreate", [this] { connections_ = processingFactory_(); });
  created_ = true;
  // A link server that ended during a call, or a row no disk could take, is
  // not left to wait for the next request, nor for a pass's end.
  AddTimedJob({"FinishLeftCalls", [this] { return connections_ != nullptr; },
               [this] { Guarded("FinishLeftCalls", [this] { connections_->FinishLeftCalls(); }); },
               /*duringPass=*/true});
  // When the loop last took what had come, for the next start.
  runMark_ = std::make_shared<TRunMark>(RunMarkFile());
  AddTimedJob({"RunMark", [] { return true; }, [mark = runMark_] { mark->Passing(TBootMoment::Now()); }});
  SetKeyChangeSources({[this] { return KeyBoundFiles(Folders()); },
                       [this] { return KeyChangeBusyReason(); }});
  SetWorkStillSource([this] { return !work_.Busy() && !PostedWaiting(); });
  Guarded("CopySettingsToFolders", [this] { CopySettingsToFolders(SettingsCopyFolders()); });
}

bool TMonitorCore::ConfirmServerComputer() {
  // 23
  return merchantSettings_->UseLocalModem ||
         AskYesNo("Quorlen is currently configured on this computer as a client.  The Quorlen Server should only be "
                  "run on the Single User/Server computer.  Continue running Quorlen on this computer?",
                  kCaption);
}

void TMonitorCore::SwitchBackFailedOverLinks() {
  Guarded("FormCreate", [this] {
    // Each switched in the file as it is now, only from where a fail-over left it.
    if (merchantSettings_->CreditCardProcessor == 0 && SwitchFirstProcessorBackToIP()) merchantSettings_->Load();
    if (merchantSettings_->GiftCardProcessor == 0 && SwitchGiftBackToIP()) giftSettings_->Load();
  });
}

void TMonitorCore::CleanUpFolders() {
  Guarded("DeleteStaleRequestFiles", [this] {
    // What the last run placed and what came while it was down stand within
    // the longest a point of sale waits: a restart takes neither away.
    const TPointOfSaleWaits waits = PointOfSaleWaits();
    TPlacedAnswers::Open(PlacedAnswersFile(), waits.answer);
    TBootMoment lastRan;
    if (!ReadRunMark(RunMarkFile(), lastRan)) lastRan = {};
    const TBootMoment now = TBootMoment::Now();
    const TBootMoment since = NewRequestsSince(lastRan, now, waits.sent, ProgramStartTime());
    // What a stop left half done (a request put back, a file taken to be
    // kept encrypted), card data in clear perhaps, is wiped or finished first.
    (void)WipeWhatAStopLeftHalfDone(Folders());
    (void)FinishKeepingLeftByAStop(JoinPath(InstallDir(), "History"));
    MoveStaleRequestFiles(Folders(), JoinPath(InstallDir(), "History"), since.wall,
                          HeldRequestsSince(lastRan, now, waits.held),
                          RequestsWrittenSince(lastRan, now, waits.sent, ProgramStartTime()));
    // What came before `since` is dealt with: a stop before the loop's first
    // passes leaves the next start the rest as new.
    (void)WriteRunMark(RunMarkFile(), since);
    // A replay of the server's own that the last run left (a kill, a power
    // cut) is taken back as one answered in this run: told, its lines not
    // sent waiting to be sent again. One whose answer is not in place yet is
    // looked for again after the loop's passes.
    TakeBackReplayAnswers();
    replayTaken_ = !OwnReplays().empty();
  });
}

void TMonitorCore::VerifyDatabase() {
  Guarded("VerifyAndUpgrade", [] {
    ForceDirectories(JoinPath(InstallDir(), "History"));
    TQVDatabase database;
    database.VerifyAndUpgrade();
    // A conversion cut after its rows took their new ids: the records kept
    // in files follow them before anything reads those records.
    for (const TRecordNotRewritten& left : RewriteRenumberedRecords(database)) {
      TransactLog(true, 0, "ERROR: " + left.said);
    }
  });
  WaitForTheKey();
  // Rows a busy database kept out before the last stop go in now; then each
  // host call the stop cut short is kept as a row of unknown outcome.
  // An entry a link server's journal holds too (its call of an
  // administrative request or a gift inquiry) waits for that server's row of
  // the call, so that the request has one row.
  Guarded("FlushSpool", [] {
    TQVDatabase database;
    TQVRowSpool spool = ServerSpool();
    ServerCallJournal().DeferWhileHeldElsewhere(LinkCallJournalsHold);
    (void)ServerCallJournal().Resolve(database, spool, "FormCreate");
  });
  // The reversals due (calls so cut short, time-outs whose reversal met no
  // host) go beside the request loop from now on.
  if (connections_) connections_->SendDueReversals();
}

}  // namespace quorlen
