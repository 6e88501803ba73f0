/*
 * Wires the server's work core together, takes it apart at the end, and holds helpers for the
 * start and the folder lists. The constructor connects the IP queue and the folder watch to
 * requestTold_, which tells the loop that a request has come, and only stores the factory for the
 * processing objects. Folder lists come through connections_, so they are empty before it is made
 * and after it is freed, and the destructor's order depends on that.
 */
#include "server/loop/monitor_core.h"

#include <chrono>
#include <thread>
#include <utility>

#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/store/card_key_change.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/local_server/server_connection.h"
#include "server/intake/placed_answers.h"
#include "server/intake/qv_tran_file.h"
#include "server/setup/folder_settings_copies.h"
#include "server/loop/work_still.h"
#include "server/loop/listener_settings.h"
#include "server/loop/stale_request_files.h"
#include "server/loop/stop_ways.h"

namespace quorlen {

namespace {

// Process, whole, once the request is to be answered; it goes before the
// reversals due from its taking on.
class TWholeRequest : public TTakenRequest {
 public:
  TWholeRequest(TRequestProcessing& processing, TRequest& request, bool offline)
      : processing_(processing), request_(request), offline_(offline) {}
  std::vector<TQVTran> Answer() override { return processing_.Process(request_, offline_); }

 private:
  // Lives exactly as long as this object, so the mark is let go even when the request is put back
  // and Answer never runs.
  TRequestInHand inHand_;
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
        // Looked up when the settings are asked for, not copied here: without a loaded setup the
        // defaults of TLogFileSettings apply.
        if (serverSetup_ != nullptr) {
          settings.toFile = serverSetup_->LogDetailToFile;
          settings.fileName = serverSetup_->LogFileName;
        }
        return settings;
      }),
      listener_(ipRequests_, [] { return ServerMutexExists(); }),
      instanceLock_(kServerLockName) {
  listener_.SetLimits(ListenerLimitsFromEnvironment());
  ipRequests_.SetAdded([this] {
    requestTold_ = true;
    wake_.Signal();
  });
  wake_.SetClosed([this](const std::string& path) {
    // A report query does not count as a request told of, but its close is still noted below, as
    // for other files.
    if (TQVTranFile::GetFileKind(path) != fkReportQuery) requestTold_ = true;
    requests_.WholeFiles().Closed(path);
  });
  wake_.SetClosesLost([this] {
    // Which files closed is unknown now, so a request is assumed to be among them.
    requestTold_ = true;
    requests_.WholeFiles().ClosesLost();
  });
  // Closes reported so far are noted before the folders are listed, so a listing is judged with
  // them known.
  requests_.SetBeforeListing([this] { wake_.TakeFolderEvents(); });
  // A stop asked of the process before this server was made is not its own.
  stopsAtStart_ = StopsAsked();
}

TMonitorCore::~TMonitorCore() {
  // Asks that reached the work after its close, before its release.
  if (closing_) SettlePostedAtStop();
  SetKeyChangeSources({});
  SetWorkStillSource({});
  if (callWaitSet_) SetCallWait(nullptr);
  try {
    view_.SetHoldLineTimerEnabled(false);
    view_.SetTimerEnabled(false);
    listener_.Deactivate();
    if (created_ && serverSetup_ != nullptr) {
      // Folders() reads connections_, so this and the stop flags must come before the resets
      // below; afterwards the list would be empty.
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
  // Answers placed from here on are not this server's to vouch for at its next start.
  TPlacedAnswers::Close();
  // Cleared only while it still points to this server's log, so one set by someone else stays in
  // place.
  if (SysEventLog() == eventLog_.get()) SetSysEventLog(nullptr);
  eventLog_.reset();
  // Given back last, so another server cannot take the lock while this one is still deleting its
  // files.
  instanceLock_.Release();
}

void TMonitorCore::SetListenerLimits(const TIPListenerLimits& limits) { listener_.SetLimits(limits); }

void TMonitorCore::WaitForTheKey() {
  // The deadline is checked only after a failed try, so the key is asked for at least once even
  // with a wait of 0. With the default 120000 ms and 250 ms pauses that makes at most about 480
  // tries.
  const auto giveUp = std::chrono::steady_clock::now() + startKeyWait_;
  bool said = false;
  for (;;) {
    try {
      (void)TQVEncrypt().GetCurrentKey();
      if (said) Trace("The card-data key is had; the start goes on");
      return;
    } catch (const EKeyUnavailable& e) {
      const std::string reason = e.what();
      // A service that is not there or not trusted, or one that says the key
      // is lost, gives no other answer for being asked again now.
      for (const char* final :
           {kKeyServiceNotRunningText, kKeyServiceNotTrustedText, kKeyServiceKeyLostText, kKeyServiceOtherKeyText}) {
        // The whole text must match; a reason worded differently is waited on until the deadline.
        if (reason == final) return;
      }
      if (std::chrono::steady_clock::now() >= giveUp) {
        Trace("ERROR: Start- " + reason + "; the requests held at the last stop stay held");
        return;
      }
      if (!said) Trace("Waiting for the card-data key before the requests held at the last stop are answered: " + reason);
      said = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
}

bool TMonitorCore::ServerMutexExists() { return TNamedLock::IsHeld(kServerLockName); }

void TMonitorCore::Trace(const std::string& text) { log_.AddLogLine(false, text); }

std::vector<std::string> TMonitorCore::Folders() { return *FolderList(); }

TFolderList TMonitorCore::FolderList() {
  TFolderList folders = connections_ == nullptr ? nullptr : connections_->GetTransactionFolders();
  return folders != nullptr ? folders : MakeFolderList({});
}

std::vector<std::string> TMonitorCore::SettingsCopyFolders() {
  // Needs serverSetup_ loaded.
  if (serverSetup_->TransactionDir.empty()) return {};
  if (serverSetup_->MultiMerchantQVStandaloneClients) return Folders();
  return {serverSetup_->TransactionDir};
}

}  // namespace quorlen
