#include "terminal/shell/terminal_start.h"

#include "common/system/system_helpers.h"
#include "platform/ascii_text.h"
#include "platform/message_window.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "terminal/shell/command_line.h"

namespace quorlen {

bool IsReportMode(const std::vector<std::string>& parameters) {
  for (const std::string& parameter : parameters) {
    // A result file's path may lie in a folder "reports": it is no switch.
    if (IsResultFileSwitch(parameter)) continue;
    if (UpperCase(parameter).find("/REPORT") != std::string::npos) return true;
  }
  return false;
}

namespace {

// The server places its copy of the settings into every transaction folder
// it serves; an empty folder setting names no folder at all.
bool FolderHoldsServerSettings(const TVSKKDRini& settings) {
  if (settings.TransactionDir.empty()) return false;
  return FileExists(MapPath(JoinPath(settings.TransactionDir, "DezOri.INI")));
}

}  // namespace

bool ServerFolderPresent(const TVSKKDRini& settings) {
  return settings.UseLocalModem || FolderHoldsServerSettings(settings);
}

bool CheckServerPresent(std::unique_ptr<TVSKKDRini>& settings, const TServerPresenceSteps& steps) {
  const bool localMode = settings->UseLocalModem;
  bool present = ServerFolderPresent(*settings);
  char choice = 'R';
  while (!present && choice == 'R' && !settings->UseLocalModem) {
    choice = steps.showClientError();
    if (choice == 'X') {
      steps.terminate();
      return false;
    }
    if (choice == 'E') {
      steps.showTransactionFolderSetup();
      choice = 'R';
    }
    if (choice == 'R') {
      // A switch to local mode ends the loop on this failed test; the next
      // check finds local mode.
      settings->Load();
      present = FolderHoldsServerSettings(*settings);
    }
  }
  if (settings->UseLocalModem != localMode) settings = std::make_unique<TVSKKDRini>(false);
  return present;
}

bool StartServerWhenDown(const TVSKKDRini& settings) {
  if (!settings.UseLocalModem || IsServerRunning()) return false;
  return StartDetached({ProgramPath("QorlnSrv.exe")}, "");
}

bool AskServerToShutDown(const TVSKKDRini& settings) {
  if (!settings.UseLocalModem || !settings.ShutdownServerWithClient || !IsServerRunning()) return false;
  return PostWindowMessage(kMonitorWindowClass, kShutdownMessage);
}

}  // namespace quorlen
