#include "server/shell/monitor_core.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/store/card_key_change.h"
#include "common/store/qv_database.h"
#include "common/store/call_journal.h"
#include "common/store/row_spool.h"
#include "common/users/security.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/windows_integration.h"
#include "common/settings/settings_helpers.h"
#include "platform/access_check.h"
#include "platform/ascii_text.h"
#include "platform/ini_file_cache.h"
#include "platform/prompt.h"
#include "platform/process.h"
#include "platform/program_trust.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"
#include "server/intake/commit_group.h"
#include "server/intake/request_file.h"
#include "server/intake/transact_file_queue.h"
#include "server/shell/folder_settings_copies.h"
#include "server/shell/listener_settings.h"
#include "common/system/security_service.h"
#include "server/shell/server_command_line.h"
#include "server/shell/server_log_file.h"
#include "server/shell/stale_request_files.h"
#include "server/shell/startup_access.h"
#include "server/shell/unanswered_ip_requests.h"

namespace quorlen {

namespace {

bool IsValidBankId(const std::string& bankId) {
  return std::any_of(ValidBankIds.begin(), ValidBankIds.end(),
                     [&](const char* valid) { return bankId == valid; });
}

// Runs one step; a failure is traced and the caller goes on.
template <typename Step>
void Guarded(const char* operation, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + e.what());
  } catch (...) {
    TransactLog(true, 0, std::string("ERROR: ") + operation + "- unknown error");
  }
}

// The most requests of a pass taken and synced together.
constexpr std::size_t kRequestBatch = 50;
// The window's messages within a pass, at most this often.
constexpr std::chrono::milliseconds kPumpInterval{100};

// A request file's path without its extension, in one case.
std::string BaseNameKey(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  const auto dot = path.rfind('.');
  return LowerCase(dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot));
}

// Process, whole, once the request is to be answered.
class TWholeRequest : public TTakenRequest {
 public:
  TWholeRequest(TRequestProcessing& processing, TRequest& request, bool offline)
      : processing_(processing), request_(request), offline_(offline) {}
  std::vector<TQVTran> Answer() override { return processing_.Process(request_, offline_); }

 private:
  TRequestProcessing& processing_;
  TRequest& request_;
  bool offline_;
};

}  // namespace

std::unique_ptr<TTakenRequest> TRequestProcessing::Take(TRequest& request, bool offline) {
  return std::make_unique<TWholeRequest>(*this, request, offline);
}

TMonitorCore::TMonitorCore(TMonitorView& view, TRequestProcessingFactory processing)
    : view_(view),
      processingFactory_(std::move(processing)),
      log_([this] {
        TLogFileSettings settings;
        if (serverSetup_ != nullptr) {
          settings.toFile = serverSetup_->LogDetailToFile;
          settings.fileName = serverSetup_->LogFileName;
        }
        return settings;
      }),
      listener_(ipRequests_, [] { return ServerMutexExists(); }),
      instanceLock_(kServerLockName) {
  listener_.SetLimits(ListenerLimitsFromEnvironment());
  ipRequests_.SetAdded([this] { wake_.Signal(); });
  wake_.SetClosed([this](const std::string& path) { requests_.WholeFiles().Closed(path); });
  wake_.SetClosesLost([this] { requests_.WholeFiles().ClosesLost(); });
  requests_.SetBeforeListing([this] { wake_.TakeFolderEvents(); });
}

TMonitorCore::~TMonitorCore() {
  SetKeyChangeSources({});
  try {
    view_.SetHoldLineTimerEnabled(false);
    view_.SetTimerEnabled(false);
    listener_.Deactivate();
    if (created_ && serverSetup_ != nullptr) {
      if (!serverSetup_->TransactionDir.empty()) DeleteSettingsCopies(Folders());
      if (serverSetup_->PCCCompatibility) WritePCChargeStopFlags(Folders());
    }
    connections_.reset();
    giftSettings_.reset();
    concordSettings_.reset();
    merchantSettings_.reset();
    serverSetup_.reset();
  } catch (...) {
  }
  if (SysEventLog() == eventLog_.get()) SetSysEventLog(nullptr);
  eventLog_.reset();
  instanceLock_.Release();
}

void TMonitorCore::SetListenerLimits(const TIPListenerLimits& limits) { listener_.SetLimits(limits); }

bool TMonitorCore::ServerMutexExists() { return TNamedLock::IsHeld(kServerLockName); }

void TMonitorCore::Trace(const std::string& text) { log_.AddLogLine(false, text); }

void TMonitorCore::TraceBeforeStart(const std::string& text, bool isError) {
  // The log is not on yet at this step; this one line still reaches the log
  // file and the trace log.
  serverSetup_ = std::make_unique<TMonitorSetup>();
  log_.SetLoggingOn(true);
  TransactLog(isError, 0, text);
  log_.SetLoggingOn(false);
}

std::vector<std::string> TMonitorCore::Folders() { return *FolderList(); }

TFolderList TMonitorCore::FolderList() {
  TFolderList folders = connections_ == nullptr ? nullptr : connections_->GetTransactionFolders();
  return folders != nullptr ? folders : MakeFolderList({});
}

std::vector<std::string> TMonitorCore::SettingsCopyFolders() {
  if (serverSetup_->TransactionDir.empty()) return {};
  if (serverSetup_->MultiMerchantQVStandaloneClients) return Folders();
  return {serverSetup_->TransactionDir};
}

TMonitorCore::TStartup TMonitorCore::FormCreate(const std::vector<std::string>& arguments) {
  // A root the server cannot write would fail at its lock, its log or its
  // database with a message about something else: it is named first.
  if (const std::string problem = SystemRootProblem(); !problem.empty()) throw EQuorlenError(problem);
  // 1-3: the audit writer and the merchant settings; dates are always
  // formatted by explicit patterns here, so there is no format to set.
  eventLog_ = std::make_unique<TSysEventLog>("Quorlen Server");
  SetSysEventLog(eventLog_.get());
  merchantSettings_ = std::make_unique<TVSKKDRini>(true);

  // 4-5: one server per installation, and the key service must run.
  // Another server is the one case that ends quietly; a lock that cannot be
  // taken for any other reason is a failure with its reason.
  std::string lockProblem;
  switch (instanceLock_.TryAcquire(lockProblem)) {
    case TNamedLock::TResult::Taken:
      break;
    case TNamedLock::TResult::HeldElsewhere:
      return TStartup::End;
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

  // 6-8
  tickRunning_ = holdLineRunning_ = shutdownPending_ = false;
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
      break;
  }

  // 9-13
  view_.CreateTrayIcon();
  log_.SetLoggingOn(true);
  view_.WriteGridHeadings();
  serverSetup_ = std::make_unique<TMonitorSetup>();
  concordSettings_ = std::make_unique<TConcordINI>();
  if (!serverSetup_->LogFileName.empty()) RotateLogFile(serverSetup_->LogFileName);
  if (serverSetup_->Training) {
    view_.SetCaption("Quorlen Server - TRAINING MODE - TRAINING MODE - TRAINING MODE");
    Trace("Training Mode Enabled");
  }

  // 14-15: a fail-over to the modem does not outlive a restart.
  giftSettings_ = std::make_unique<TGiftIni>();
  SwitchBackFailedOverLinks();

  // 16-18: the timed jobs are added by their owners (AddTimedJob); their
  // schedules and the hold-line interval are taken here.
  for (const auto& step : startupSteps_) Guarded("FormCreate", step);
  offline_ = serverSetup_->AutoEnableOffline;
  if (offline_) {
    Trace("Enabling Offline Processing");
    view_.ShowOfflinePanel(true);
  }

  // 19-21
  Guarded("FormCreate", [this] { connections_ = processingFactory_(); });
  created_ = true;
  SetKeyChangeSources({[this] { return KeyBoundFiles(Folders()); },
                       [this] { return KeyChangeBusyReason(); }});
  Guarded("CopySettingsToFolders", [this] { CopySettingsToFolders(SettingsCopyFolders()); });

  // 23
  if (!merchantSettings_->UseLocalModem &&
      !AskYesNo("Quorlen is currently configured on this computer as a client.  The Quorlen Server should only be "
                "run on the Single User/Server computer.  Continue running Quorlen on this computer?",
                kCaption)) {
    return TStartup::End;
  }

  // 24-27; a database out of reach ends the start-up with its reason, not
  // with the message about a database of another layout.
  if (const std::string problem = DatabaseAccessProblem(); !problem.empty()) throw EQuorlenError(problem);
  VerifyDatabase();
  // After the database took what the stop left (spool, journal): a request
  // the stop interrupted is answered from the rows its lines stored.
  CleanUpFolders();
  Guarded("ValidateAndConvert", [] { TSecurity::ValidateAndConvert(); });
  StartCommand();
  return TStartup::Running;
}

void TMonitorCore::SwitchBackFailedOverLinks() {
  Guarded("FormCreate", [this] {
    if (merchantSettings_->CreditCardProcessor == 0 && merchantSettings_->CommTypePrimary == ConnTypeModem &&
        merchantSettings_->CommTypeSecondary == ConnTypeIP) {
      merchantSettings_->CommTypePrimary = ConnTypeIP;
      merchantSettings_->CommTypeSecondary = ConnTypeModem;
      merchantSettings_->Save();
    }
    if (merchantSettings_->GiftCardProcessor == 0 && giftSettings_->CommTypePrimary == ConnTypeModem &&
        giftSettings_->CommTypeSecondary == ConnTypeIP) {
      giftSettings_->CommTypePrimary = ConnTypeIP;
      giftSettings_->CommTypeSecondary = ConnTypeModem;
      giftSettings_->Save();
    }
  });
}

void TMonitorCore::CleanUpFolders() {
  Guarded("DeleteStaleRequestFiles",
          [this] { MoveStaleRequestFiles(Folders(), JoinPath(InstallDir(), "History")); });
}

void TMonitorCore::VerifyDatabase() {
  Guarded("VerifyAndUpgrade", [] {
    ForceDirectories(JoinPath(InstallDir(), "History"));
    TQVDatabase database;
    database.VerifyAndUpgrade();
  });
  // Rows a busy database kept out before the last stop go in now; then each
  // host call the stop cut short is kept as a row of unknown outcome.
  Guarded("FlushSpool", [] {
    TQVDatabase database;
    TQVRowSpool spool = ServerSpool();
    (void)ServerCallJournal().Resolve(database, spool, "FormCreate");
  });
  // The reversals due (calls so cut short, time-outs whose reversal met no
  // host) go beside the request loop from now on.
  if (connections_) connections_->SendDueReversals();
}

void TMonitorCore::StartCommand() {
  bool ok = true;
  for (int i = 0; i < merchantSettings_->MerchantCount; ++i) {
    const std::string bankId = merchantSettings_->GetBankID(i);
    if (IsValidBankId(bankId)) continue;
    ShowWarning("An invalid Bank ID was detected.  Valid Bank IDs must be configured in Setup.", kCaption);
    Trace("Invalid Bank ID " + bankId + " found.");
    ok = false;
    StopCommand();
  }
  bool formatted = false;
  const std::string unreachable = DatabaseAccessProblem();
  Guarded("Start", [&] {
    if (!unreachable.empty()) return;
    TQVDatabase database;
    formatted = database.CheckFormat();
  });
  if (!unreachable.empty()) {
    ShowWarning(unreachable, kCaption);
    Trace("ERROR: " + unreachable);
    ok = false;
  } else if (!formatted) {
    ShowWarning(std::string("The Quorlen database is not formatted correctly for Quorlen version ") + VersionFull +
                    "!",
                kCaption);
    ok = false;
  }
  // Without the processing objects nothing could answer a request: taking
  // requests would leave their clients waiting for answers that never come.
  if (connections_ == nullptr) {
    Trace("ERROR: Start- the connection manager is not available; requests are not taken");
    ok = false;
  }
  if (!ok) return;
  stopped_ = false;
  Trace("Quorlen Server Started");
  Trace("~LINE~");
  view_.SetTimerEnabled(true);
  wake_.Watch(FolderList());
  requests_.WholeFiles().SetClosesTold(wake_.TellsCloses());
  requests_.WholeFiles().SetSettleTime(RequestSettleTime());
  Listen();
  view_.SetStatusText(WaitingText());
  view_.SetServerStarted(true);
  Guarded("Start", [this] { DeletePCChargeFlags(Folders()); });
}

void TMonitorCore::Listen() {
  const TListenerSettings listen = ReadListenerSettings();
  if (!listen.portNotice.empty() && listenProblem_.empty()) Trace(listen.portNotice);
  if (!listen.shareNotice.empty() && listenProblem_.empty()) Trace(listen.shareNotice);
  listener_.SetAllowList(listen.allowList);
  listener_.SetClientShare(listen.clientShare);
  nextListen_ = std::chrono::steady_clock::now() + listenRetry_;
  const bool listening = listener_.Activate(listen.address, listen.port);
  std::string problem;
  if (!listening) problem = "cannot listen on port " + std::to_string(listen.port) + ": " + listener_.LastError();
  if (problem == listenProblem_) return;
  const bool wasDown = !listenProblem_.empty();
  listenProblem_ = problem;
  if (listening) {
    if (wasDown) Trace("IP Request listener on port " + std::to_string(listener_.Port()) + " listening again");
  } else {
    // Said once for each reason; tried again every few seconds meanwhile.
    Trace("IP Request Error - " + problem);
    if (TSysEventLog* audit = SysEventLog()) audit->LogSecurityStateChange("", problem, false);
  }
  if (!processing_ && !stopped_) view_.SetStatusText(WaitingText());
}

void TMonitorCore::ListenAgainWhenDue() {
  if (stopped_ || listenProblem_.empty() || listener_.Active()) return;
  if (std::chrono::steady_clock::now() < nextListen_) return;
  Listen();
}

std::string TMonitorCore::WaitingText() const {
  if (listenProblem_.empty()) return kWaiting;
  return std::string(kWaiting) + " (" + listenProblem_ + ")";
}

void TMonitorCore::StopCommand() {
  stopped_ = true;
  listenProblem_.clear();
  Trace("Quorlen Server Stopped");
  view_.SetTimerEnabled(false);
  listener_.Deactivate();
  view_.SetStatusText(kStopped);
  view_.SetServerStarted(false);
  Guarded("Stop", [this] {
    if (serverSetup_ != nullptr && serverSetup_->PCCCompatibility) WritePCChargeStopFlags(Folders());
  });
}

void TMonitorCore::StopForKeyChange() {
  StopCommand();
  view_.SetHoldLineTimerEnabled(false);
}

void TMonitorCore::RestartServer() {
  std::vector<std::string> argv = ProgramArguments();
  const std::string program = ProgramPath(kRestartProgramFile);
  if (argv.empty()) argv.push_back(program);
  argv.front() = program;
  // A missing restart program, or one that may not run, does not keep the
  // server from ending.
  if (const std::string refusal = UntrustedProgramReason(program); !refusal.empty()) {
    Trace("ERROR: Unable to start the restart program " + program + ": " + refusal);
  } else if (!StartDetached(argv, {})) {
    Trace("ERROR: Unable to start the restart program " + program);
  }
  ShutdownMessage();
}

void TMonitorCore::ConvertTransactionFilesCommand(const std::function<void()>& convert) {
  if (tickRunning_ || holdLineRunning_) {
    ShowWarning("The transaction files cannot be converted while transactions are being processed.  Please try again.",
                kCaption);
    return;
  }
  // The request loop runs on this thread, which the conversion holds: a
  // request taken inside the conversion's message processing would wait for
  // the converter's write lock, which cannot be released while it waits.
  const bool processing = view_.TimerEnabled();
  const bool holdLine = view_.HoldLineTimerEnabled();
  if (processing) StopCommand();
  view_.SetHoldLineTimerEnabled(false);
  Guarded("ConvertTranFiles", convert);
  if (holdLine) view_.SetHoldLineTimerEnabled(true);
  if (processing) StartCommand();
}

std::string TMonitorCore::KeyChangeBusyReason() const {
  if (!tickRunning_ && !holdLineRunning_) return {};
  return "The card-data key cannot be changed while transactions are being processed.  Please try again.";
}

void TMonitorCore::TimerTick() { RunTick(true); }

void TMonitorCore::WakeUp() {
  if (!wake_.Take()) return;
  if (tickRunning_) {
    wakePending_ = true;
    return;
  }
  if (view_.TimerEnabled()) RunTick(false);
}

void TMonitorCore::RunTick(bool timedJobs) {
  // Message processing inside a tick can run a timer event; ticks never overlap.
  if (tickRunning_) return;
  tickRunning_ = true;
  view_.SetTimerEnabled(false);
  try {
    if (timedJobs) ListenAgainWhenDue();
    for (const TTimedJob& job : jobs_) {
      if (timedJobs && job.isDue && job.isDue()) job.run();
    }
    ProcessRequests();
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: TimerTimer- ") + e.what());
  } catch (...) {
    Trace("ERROR: TimerTimer- unknown error");
  }
  tickRunning_ = false;
  FinishTick();
}

void TMonitorCore::CloseMainForm() {
  closing_ = true;
  view_.CloseMainForm();
}

void TMonitorCore::FinishTick() {
  if (shutdownPending_) {
    Trace("Server shutdown");
    CloseMainForm();
    return;
  }
  // A stop command given while the tick ran (its messages are processed
  // between requests) keeps the server stopped.
  if (stopped_) return;
  view_.SetTimerEnabled(true);
  if (wakePending_) {
    wakePending_ = false;
    wake_.Signal();
  }
}

void TMonitorCore::ProcessRequests() {
  // The settings as they are when the pass (and each batch) begins.
  std::optional<TSettingsPass> settings;
  settings.emplace();
  TTransactFileQueue& queue = requests_;
  const TFolderList folders = FolderList();
  // Answers a full disk held back go first, so their points of sale wait no longer than needed.
  TRequestFile::PutWaitingAnswersInPlace();
  queue.Refresh(folders);
  wake_.Watch(folders);
  if (queue.Count() > 0) ReloadSettings();
  processing_ = false;
  std::string name;
  bool isQuery = false;
  TRequestPtr request;
  bool more = queue.Next(name, isQuery, request);
  // Once in each pass, after its first batch is answered, the program's
  // events are seen whatever the last pass did and with or without a display
  // (a menu command, a message posted by another process): one given while a
  // pass runs then comes before the pass ends on any machine. Within a batch
  // they are seen only once the pass has run for a while: a lone request's
  // answer never waits for the window.
  pumpDue_ = true;
  pumped_ = std::chrono::steady_clock::now();
  bool first = true;
  while (more) {
    if (!std::exchange(first, false)) {
      settings.reset();
      settings.emplace();
    }
    // A batch of file requests that come one after another in the order:
    // each taken, their holds synced together; then each answered and its
    // answer put in place as soon as it is synced, never held for the next
    // one's host call. An IP request ends the batch: it is answered in its
    // turn, after the files older than it and before the newer ones.
    TCommitGroup group;
    std::vector<std::pair<TRequestPtr, std::unique_ptr<TTakenRequest>>> batch;
    // Requests of one base name share the temporary answer file: never two in a batch.
    std::set<std::string> baseNames;
    for (; more && batch.size() < kRequestBatch; more = queue.Next(name, isQuery, request)) {
      if (isQuery) {
        HandOverQuery(std::move(request));
      } else if (connections_ == nullptr) {
      } else if (request->GetKind() == TRequest::kIPRequest) {
        if (!batch.empty()) break;  // it begins the next batch
        ProcessIPRequest(*request);
      } else if (!baseNames.insert(BaseNameKey(name)).second) {
        break;  // it begins the next batch
      } else {
        BeginProcessing();
        std::unique_ptr<TTakenRequest> taken;
        try {
          taken = connections_->Take(*request, offline_);
        } catch (const std::exception& e) {
          Trace(std::string("ERROR: ProcessRequests- ") + e.what());
        }
        if (taken) batch.emplace_back(std::move(request), std::move(taken));
      }
      request.reset();
      // A request taken waits for its answer; one answered (over IP) does not.
      PumpMessages(batch.empty());
      // Only the files that come next in the order join the batch.
      if (!batch.empty() && !queue.NextIsFile()) {
        more = queue.Next(name, isQuery, request);
        break;
      }
    }
    group.SyncNow();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      AnswerTaken(*batch[i].second);
      batch[i].second.reset();
      batch[i].first.reset();
      // Each answer is synced and put in place behind the loop, together with
      // those answered while the last sync ran; a lone one at once.
      if (i + 1 < batch.size()) {
        group.CommitBehind();
      } else {
        group.Commit();
      }
      PumpMessages(true);
    }
    group.Commit();
  }
  if (processing_) view_.SetStatusText(WaitingText());
  processing_ = false;
}

void TMonitorCore::BeginProcessing() {
  view_.SetHoldLineTimerEnabled(false);
  if (processing_) return;
  processing_ = true;
  view_.SetStatusText(kProcessing);
}

void TMonitorCore::HandOverQuery(TRequestPtr request) {
  if (!reportQuery_) return;
  view_.SetStatusText(kProcessingQuery);
  // The status shown last is the query's until the pass ends.
  processing_ = false;
  reportQuery_(std::move(request));
}

void TMonitorCore::ProcessIPRequest(TRequest& request) {
  BeginProcessing();
  try {
    // A client that gave up has no answer coming: processing its request would
    // make a charge it does not know about and will likely send again.
    if (!request.ClientConnected()) {
      std::vector<TQVTran> read;
      Guarded("ProcessRequests", [&] { read = connections_->ReadTransactions(request); });
      ReportAbandonedIPRequest(request, read);
    } else {
      const std::vector<TQVTran> answered = connections_->Process(request, offline_);
      if (!request.AnswerDelivered()) ReportUndeliveredAnswer(request, answered);
    }
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: ProcessRequests- ") + e.what());
  }
  AfterRequest();
}

void TMonitorCore::AnswerTaken(TTakenRequest& taken) {
  try {
    (void)taken.Answer();
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: ProcessRequests- ") + e.what());
  }
  AfterRequest();
}

void TMonitorCore::AfterRequest() {
  // Processing may have changed them (a fail-over to the modem).
  if (IniFileWrites() != settingsWrites_) ReloadSettings();
  for (const auto& step : afterRequest_) Guarded("ProcessRequests", step);
}

void TMonitorCore::ReloadSettings() {
  settingsWrites_ = IniFileWrites();
  if (merchantSettings_ != nullptr) merchantSettings_->Load();
  if (giftSettings_ != nullptr) giftSettings_->Load();
}

void TMonitorCore::PumpMessages(bool answered) {
  const auto now = std::chrono::steady_clock::now();
  const bool due = answered && std::exchange(pumpDue_, false);
  if (!due && (!view_.HasDisplay() || now - pumped_ < kPumpInterval)) return;
  pumped_ = now;
  view_.ProcessMessages();
}

void TMonitorCore::RequestShutdown() {
  if (tickRunning_ || holdLineRunning_) {
    shutdownPending_ = true;
    return;
  }
  CloseMainForm();
}

void TMonitorCore::ShutdownMessage() {
  // Later posts of a repeated "/SHUTDOWN" find the server already ending,
  // also those that the log line below lets in.
  if (closing_ || shutdownPending_ || shutdownAsked_) return;
  shutdownAsked_ = true;
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  Trace("Server shutdown");
  RequestShutdown();
}

void TMonitorCore::ExitCommand() {
  // "No" leaves both timers as they were, so a stopped server stays stopped.
  const bool timer = view_.TimerEnabled();
  const bool holdLine = view_.HoldLineTimerEnabled();
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  if (!AskYesNo("Exit Quorlen Server?", kCaption)) {
    view_.SetTimerEnabled(timer);
    view_.SetHoldLineTimerEnabled(holdLine);
    return;
  }
  if (tickRunning_ || holdLineRunning_) {
    shutdownPending_ = true;
    return;
  }
  Trace("Server shutdown");
  CloseMainForm();
}

}  // namespace quorlen
