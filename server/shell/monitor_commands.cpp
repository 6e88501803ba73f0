// The monitor's menu commands: the offline mode and the feeding back of
// offline files, the setup, processor, purge and key commands behind their
// rights, the about text, and the programs and documents the menus open. The
// commands run on the window's thread, their dialogs and boxes at once; what
// they change is posted to the work thread (Post), whose effects are here too.
#include <exception>

#include "common/base/processor_names.h"
#include "common/base/qv_constants.h"
#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "common/store/card_number_purge.h"
#include "common/users/user_rights.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/processing/offline_requests.h"
#include "server/setup/folder_settings_copies.h"
#include "server/loop/monitor_core.h"
#include "server/jobs/offline_files.h"
#include "server/jobs/waiting_spell.h"

namespace quorlen {

namespace {

// A command without a right runs without a log-in.
constexpr int kNoRight = -1;

constexpr const char* kRightsCaption = "Quorlen";
constexpr const char* kAccessDenied = "Access Denied.";
constexpr const char* kOfflineEnabled =
    "Offline Processing has been enabled.  Transactions will be automatically approved by Quorlen and must be "
    "processed at a later time to complete the transaction.";
constexpr const char* kOfflineDisabled = "Offline Processing has been Disabled.";
constexpr const char* kProcessPending = "Process all pending Offline transactions?";
constexpr const char* kProcessDefaultFile =
    "Process all pending Offline transactions in the default Offline transaction file? \n\nSelect No to process a "
    "different file.\nSelect Cancel to process no files.";
constexpr const char* kNoOfflineFile = "No Offline transactions found.  Process a different file?";
constexpr const char* kProcessorRestart =
    "The Quorlen Server and the Quorlen Client must be restarted after changing the current credit or gift card "
    "processor.  \n\nThe Server will now restart automatically.";
constexpr const char* kUpdateQuestion = "An Internet connection is required to check for updates.\n\nContinue?";
constexpr const char* kOfflineFolder = "Offline";
constexpr const char* kLocalOfflineName = "offline.req";

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TMonitorCore::RunCommand(TCommand command) {
  // Each command: its handler's name (for the trace), the right it needs
  // (user_rights.h) and what it does.
  struct TCommandRow {
    TCommand command;
    const char* handler;
    int right;
    void (TMonitorCore::*run)();
  };
  static constexpr TCommandRow kCommands[] = {
      {TCommand::SwitchOffline, "mnuOfflineModeClick", 0, &TMonitorCore::SwitchOfflineMode},
      {TCommand::ProcessOfflineFile, "mnuProcessOfflineFileClick", 1, &TMonitorCore::ProcessOfflineFile},
      {TCommand::Setup, "mnuSetupClick", 2, &TMonitorCore::Setup},
      {TCommand::CheckForUpdate, "Checkforupdate1Click", 13, &TMonitorCore::CheckForUpdate},
      {TCommand::Processor, "mnuProcessorClick", 14, &TMonitorCore::ChangeProcessor},
      {TCommand::PurgeCardNumbers, "mnuPurgeCreditCardNumbersClick", 16, &TMonitorCore::PurgeCardNumbers},
      {TCommand::EncryptionKey, "mnuEncryptionKeyManagementClick", 17, &TMonitorCore::ManageEncryptionKey},
      {TCommand::About, "mnuAboutClick", kNoRight, &TMonitorCore::ShowAbout},
      {TCommand::APNotCaptured, "APNotCapturedUtility1Click", kNoRight, &TMonitorCore::OpenAPNotCaptured},
      {TCommand::ConvertHistory, "HistoryFileCheck1Click", kNoRight, &TMonitorCore::ConvertHistory},
      {TCommand::Help, "QuorlenServerHelp1Click", kNoRight, &TMonitorCore::OpenHelp},
  };
  for (const TCommandRow& row : kCommands) {
    if (row.command != command) continue;
    try {
      if (dialogs_ == nullptr || (row.right != kNoRight && !Authorised(row.right))) return;
      (this->*row.run)();
    } catch (const std::exception& e) {
      Trace(std::string("ERROR: ") + row.handler + "- " + e.what());
    }
    return;
  }
}

bool TMonitorCore::Authorised(int right) {
  std::string userName;
  std::string password;
  if (!dialogs_->LogIn(userName, password)) return false;
  if (CheckUserRight(userName, password, right)) return true;
  ShowWarning(kAccessDenied, kRightsCaption);
  return false;
}

void TMonitorCore::SwitchOfflineMode() {
  const bool was = Offline();
  bool mode = was;
  if (!dialogs_->ShowOfflineDialog(mode) || mode == was) return;
  if (mode) {
    Post(TThreadMessage::Offline, [this] { ApplyOffline(true, false); });
    ShowInformation(kOfflineEnabled, kCaption);
    return;
  }
  if (!FileExists(OfflineRequestFilePath())) {
    Post(TThreadMessage::Offline, [this] { ApplyOffline(false, false); });
    ShowInformation(kOfflineDisabled, kCaption);
    return;
  }
  // Switched off at once; the file goes in once it is answered.
  Post(TThreadMessage::Offline, [this] { ApplyOffline(false, false); });
  // Noted until it is carried out: a stop, a kill or a power cut before the
  // work takes it leaves it to the next start.
  if (AskYesNo(kProcessPending, kCaption)) {
    NoteReplayConfirmed();
    Post(TThreadMessage::OfflineReplay, [this] { ApplyOffline(false, true); });
  } else {
    ForgetReplayConfirmed();
  }
}

void TMonitorCore::ApplyOffline(bool offline, bool processPending) {
  if (processPending) {
    const std::string path = OfflineRequestFilePath();
    if (DecodeOfflineFile(path)) {
      Trace("Processing Offline Transaction File " + path);
      (void)MoveIntoLocalTran(path, kLocalOfflineName);
    }
    // Carried out, or refused with words the owner sees.
    ForgetReplayConfirmed();
    merchantSettings_->Load();
    giftSettings_->Load();
    return;
  }
  offline_ = offline;
  view_.ShowOfflinePanel(offline);
  merchantSettings_->OfflineProcessing = offline;
  merchantSettings_->Save();
  Trace(offline ? "Enabling Offline Processing" : "Disabling Offline Processing");
  Trace("~LINE~");
  // An ending server arms nothing: the switch is saved for its next start.
  if (!offline || StopAsked()) return;
  // Re-armed while offline, the hold-line timer goes off: nothing is sent
  // to the host until a request processed online arms it again.
  if (holdLineArm_) {
    holdLineArm_(true);
  } else {
    view_.SetHoldLineTimerEnabled(false);
  }
}

void TMonitorCore::ProcessOfflineFile() {
  const std::string folder = MapPath(JoinPath(InstallDir(), kOfflineFolder));
  const std::string offlineFile = OfflineRequestFilePath();
  std::string path;
  if (FileExists(offlineFile)) {
    switch (AskYesNoCancel(kProcessDefaultFile, kCaption)) {
      case TPromptAnswer::Yes:
        path = offlineFile;
        break;
      case TPromptAnswer::No:
        path = dialogs_->ChooseOfflineFile(folder);
        break;
      default:
        return;
    }
  } else {
    if (!AskYesNo(kNoOfflineFile, kCaption)) return;
    path = dialogs_->ChooseOfflineFile(folder);
  }
  if (path.empty()) return;
  Post(TThreadMessage::OfflineFile, [this, path] { FeedOfflineFile(path); });
}

void TMonitorCore::FeedOfflineFile(std::string path) {
  if (!DecodeOfflineFile(path) || !PrepareOfflineFileName(path)) return;
  (void)MoveIntoLocalTran(path, FileNameOf(path));
}

void TMonitorCore::Setup() {
  // The server stops once the request in hand is answered, and no review
  // calls while the dialog stands (its test buttons call the links).
  Post(TThreadMessage::SetupHold, [this] { StopForSetup(); });
  dialogs_->ShowServerSetup();
  Post(TThreadMessage::SetupDone, [this] {
    ReloadAfterSetup();
    ResumeAfterHold(TThreadMessage::SetupDone, setupWasRunning_);
  });
}

void TMonitorCore::StopForSetup() {
  // A server the owner stopped before stays stopped when the dialog closes.
  setupWasRunning_ = !stopped_;
  if (setupWasRunning_) StopCommand();
  view_.SetHoldLineTimerEnabled(false);
}

void TMonitorCore::ReloadAfterSetup() {
  try {
    serverSetup_->Load();
    merchantSettings_->Load();
    concordSettings_->Load();
    if (connections_ != nullptr) connections_->Reload();
    CopySettingsToFolders(SettingsCopyFolders());
    // The schedules of the timed jobs and the hold-line interval follow the
    // saved settings; the gift settings are read again by the next request.
    for (const std::function<void()>& reload : setupReloads_) reload();
  } catch (const std::exception& e) {
    // The server starts again with what could be read.
    Trace(std::string("ERROR: mnuSetupClick- ") + e.what());
  }
}

void TMonitorCore::ChangeProcessor() {
  int credit = 0;
  int gift = 0;
  if (!dialogs_->ShowProcessorDialog(credit, gift)) return;
  // Saved and restarted between two requests: no request is answered under
  // a processor this server was not started for. The notice holds nothing.
  Post(TThreadMessage::Processor, [this, credit, gift] { SaveProcessors(credit, gift); });
  ShowInformation(kProcessorRestart, kRightsCaption);
}

void TMonitorCore::SaveProcessors(int credit, int gift) {
  TVSKKDRini settings;
  settings.CreditCardProcessor = static_cast<unsigned char>(credit);
  settings.GiftCardProcessor = static_cast<unsigned char>(gift);
  // A choice that could not be stored restarts nothing: the error is traced
  // and the server goes on under the processors it runs.
  settings.Save();
  // A stop asked meanwhile ends the server instead: whoever asked it starts
  // it again, under the choice saved.
  if (StopAsked()) {
    Trace("The processor change is saved; the server ends for the stop asked and runs it from its next start");
    return;
  }
  RestartServer(TStopRoute::ProcessorRestart, stopped_);
}

void TMonitorCore::CheckForUpdate() {
  if (AskYesNo(kUpdateQuestion, kCaption)) OpenInstalled(kUpdateChecker);
}

void TMonitorCore::PurgeCardNumbers() {
  dialogs_->ShowPurgeCCNumbersDialog([this](int dayCount, const std::string& priorTo) {
    Post(TThreadMessage::Purge, [this, dayCount, priorTo] { PurgeNow(dayCount, priorTo); });
  });
}

void TMonitorCore::PurgeNow(int dayCount, const std::string& priorTo) {
  // The server's log says it too, beside the requests it came between.
  Trace(PurgeAndAudit(dayCount, priorTo, kRightsCaption));
}

void TMonitorCore::ManageEncryptionKey() {
  // No request is processed, and no row written under the old key, while
  // the dialog may change it: the key change itself is refused until the
  // server has stopped (KeyChangeBusyReason).
  Post(TThreadMessage::KeyChangeHold, [this] {
    keyChangeWasRunning_ = !stopped_;
    StopForKeyChange();
  });
  dialogs_->ShowEncryptionKeyDialog();
  // A change ends the server (the restart); otherwise it goes on as before.
  Post(TThreadMessage::KeyChangeDone,
       [this] { ResumeAfterHold(TThreadMessage::KeyChangeDone, keyChangeWasRunning_); });
}

std::string TMonitorCore::AboutText() {
  const TVSKKDRini settings;
  return std::string("Quorlen Server Version ") + VersionFull + "\nCredit Card Processor - " +
         CreditCardProcessorName(settings.CreditCardProcessor) + "\nGift Card Processor - " +
         GiftCardProcessorName(settings.GiftCardProcessor);
}

void TMonitorCore::ShowAbout() { dialogs_->ShowAboutBox(kCaption, AboutText()); }

void TMonitorCore::OpenAPNotCaptured() { OpenInstalled(kNotCapturedTool); }

void TMonitorCore::OpenHelp() { OpenInstalled(kHelpFile); }

void TMonitorCore::ConvertHistory() { ConvertTransactionFilesCommand(); }

void TMonitorCore::OpenInstalled(const TInstalledPart& part) {
  const std::string path = InstallDirFilePath(part.file);
  if (!FileExists(path)) {
    // The owner asked for it: told plainly that the installation has none
    // (nothing is broken); the log names where it was looked for.
    const std::string lacks = std::string("This installation of Quorlen Server has no ") + part.what;
    Trace(lacks + " (" + path + ")");
    ShowWarning(lacks + ".", kCaption);
    return;
  }
  ShellOpenInInstallDir(part.file);
}

}  // namespace quorlen
