// The start and stop commands, the port listened on, and the restarts that end the server.
#include "server/loop/monitor_core.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "platform/program_trust.h"
#include "platform/prompt.h"
#include "server/installation/startup_access.h"
#include "server/loop/listener_port_file.h"
#include "server/loop/listener_settings.h"
#include "server/loop/monitor_guarded.h"
#include "server/loop/restart_reason.h"
#include "server/loop/stale_request_files.h"
#include "server/loop/stop_ways.h"
#include "server/loop/work_still.h"
#include "server/setup/folder_settings_copies.h"

namespace quorlen {

namespace {

bool IsValidBankId(const std::string& bankId) {
  return std::any_of(ValidBankIds.begin(), ValidBankIds.end(),
                     [&](const char* valid) { return bankId == valid; });
}

// How the server names itself on its standard output and error.
constexpr const char* kServerProgram = "QorlnSrv";

// "5 seconds", or "250 milliseconds" for a wait of no whole seconds.
std::string RetryText(std::chrono::milliseconds interval) {
  const long long count = interval.count();
  if (count >= 1000 && count % 1000 == 0) {
    return std::to_string(count / 1000) + (count == 1000 ? " second" : " seconds");
  }
  return std::to_string(count) + (count == 1 ? " millisecond" : " milliseconds");
}

}  // namespace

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
  if (listening) {
    TellListenerPort(listener_.Port());
    // Whoever started the server (a terminal, the service manager's
    // journal) learns the port from the server, never from the settings.
    if (listener_.Port() != portSaid_) {
      portSaid_ = listener_.Port();
      std::fprintf(stdout, "%s listening on port %d, process %d\n", kServerProgram, portSaid_,
                   static_cast<int>(::getpid()));
      std::fflush(stdout);
    }
  }
  if (problem == listenProblem_) return;
  const bool wasDown = !listenProblem_.empty();
  listenProblem_ = problem;
  if (listening) {
    if (wasDown) Trace("IP Request listener on port " + std::to_string(listener_.Port()) + " listening again");
  } else {
    // Said once for each reason; tried again every few seconds meanwhile.
    // A server that runs without its port says so wherever its starter
    // looks, not only in its own log.
    portSaid_ = 0;
    Trace("IP Request Error - " + problem);
    if (TSysEventLog* audit = SysEventLog()) audit->LogSecurityStateChange("", problem, false);
    std::fprintf(stderr, "%s: %s\n", kServerProgram, ListenerNotice().c_str());
    std::fflush(stderr);
  }
  view_.ShowListenerProblem(ListenerNotice());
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

std::string TMonitorCore::ListenerNotice() const {
  if (listenProblem_.empty()) return {};
  return "TCP requests are not taken: " + listenProblem_ + " (tried again every " + RetryText(listenRetry_) + ")";
}

void TMonitorCore::StopCommand() {
  stopped_ = true;
  listenProblem_.clear();
  view_.ShowListenerProblem({});
  Trace("Quorlen Server Stopped");
  view_.SetTimerEnabled(false);
  view_.SetHoldLineTimerEnabled(false);
  // The client of a request in hand waits for its answer: its connection
  // closes once it is given (the pass takes nothing more meanwhile); no one
  // else is let in, or left waiting, from now on.
  listener_.StopListening();
  if (!work_.Answering()) listener_.Deactivate();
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

void TMonitorCore::RestartServer(TStopRoute way, bool stoppedByOwner) {
  std::vector<std::string> argv = ProgramArguments();
  const std::string program = ProgramPath(kRestartProgramFile);
  if (argv.empty()) argv.push_back(program);
  argv.front() = program;
  // A missing restart program, or one that may not run, does not keep the
  // server from ending.
  if (const std::string refusal = UntrustedProgramReason(program); !refusal.empty()) {
    Trace("ERROR: Unable to start the restart program " + program + ": " + refusal);
  } else if (!StartDetached(argv, {}, RestartEntries(way, stoppedByOwner))) {
    Trace("ERROR: Unable to start the restart program " + program);
  }
  NoteStopAsked(way);
  ShutdownMessage();
}

void TMonitorCore::ConvertTransactionFilesCommand(std::function<void()> convert) {
  // The form opens at once, beside the request in hand; its run waits for
  // the hold to be taken and the work to stand still (ConversionWaitReason),
  // and the work runs again as it did once the form has closed.
  conversionHeld_ = false;
  Post(TThreadMessage::ConversionHold, [this] { HoldForConversion(); });
  Guarded("ConvertTranFiles", convert);
  Post(TThreadMessage::ConversionDone, [this] {
    const TConversionResume resume = std::exchange(conversionResume_, {});
    if (closing_ || shutdownPending_ || shutdownAsked_ || StopAsked()) return;
    if (resume.holdLine) view_.SetHoldLineTimerEnabled(true);
    ResumeAfterHold(TThreadMessage::ConversionDone, resume.processing);
  });
}

void TMonitorCore::HoldForConversion() {
  // Nothing in hand now; the request loop and the reviews stand still while
  // the window's thread converts (a request taken meanwhile would wait for
  // the converter's write lock), and run again afterwards as they did.
  // Taken at the line, inside a pass whose timer is off: the server runs
  // when it is not stopped, timer or not.
  conversionResume_ = {!stopped_, view_.HoldLineTimerEnabled()};
  if (conversionResume_.processing) StopCommand();
  view_.SetHoldLineTimerEnabled(false);
  view_.RunHeld([this] { conversionHeld_ = true; });
}

std::string TMonitorCore::ConversionWaitReason() const {
  if (conversionHeld_ && WorkStandsStill()) return {};
  return "Waiting for the server to answer the request in hand; the conversion starts once it has stopped.";
}

std::string TMonitorCore::KeyChangeBusyReason() const {
  if (!work_.KeepsOut(TWayIn::KeyChange) && !PostedWaiting()) return {};
  return "The card-data key cannot be changed while transactions are being processed.  Please try again.";
}

}  // namespace quorlen
