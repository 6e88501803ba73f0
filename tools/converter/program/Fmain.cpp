#include "tools/converter/program/Fmain.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <QLabel>
#include <QVBoxLayout>

#include "common/conversion/forms/Ftranfileconvert.h"
#include "common/forms/center_on_screen.h"
#include "common/store/link_row_writers.h"
#include "common/system/security_service.h"
#include "common/system/system_helpers.h"
#include "common/system/windows_integration.h"
#include "platform/access_check.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
  setWindowTitle("QVConvert");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Converting QV Transaction Files..."));
  CenterOnScreen(this);
  setFixedSize(size());
}

namespace {

// The log alone would leave a run from a shell or a script silent: one line
// says where the errors are.
void ReportErrorLog() {
  std::fprintf(stderr, "QVConvert: the conversion found errors; they are listed in %s\n",
               MapPath(TTranFileConvert::ErrorLogPath()).c_str());
}

}  // namespace

std::string ConversionDoneMessage(const TConversionSummary& summary) {
  if (summary.filesImported == 0) return "No history files were converted.";
  const auto plural = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return "Converted " + plural(summary.filesImported, "history file", "history files") + " (" +
         plural(summary.recordsImported, "record", "records") + ") into the transaction database.";
}

int TfrmMain::FormCreate() {
  // The server's own lock, held for the whole run: a server started now
  // would take requests while the renumbering rewrites every id under it.
  TNamedLock serverLock(kServerLockName);
  std::string reason;
  switch (serverLock.TryAcquire(reason)) {
    case TNamedLock::TResult::Taken:
      break;
    case TNamedLock::TResult::HeldElsewhere:
      ShowWarning(kServerRunning, kTitle);
      return 1;
    case TNamedLock::TResult::Failed:
      // No server runs: what stops the run is the lock itself (the folder
      // out of reach, a file of another user), named with its reason.
      ShowWarning(std::string(kServerLockUnusable) + reason, kTitle);
      return 1;
  }
  // The link programs' locks too: KdrCom and FennickCom find a row through
  // its id in the database (a late answer's note, the host's total), so one
  // still running, or started by a tool, would write on the row that takes
  // the id while the renumbering moves every id.
  std::vector<std::unique_ptr<TNamedLock>> linkLocks;
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    auto& lock = linkLocks.emplace_back(std::make_unique<TNamedLock>(LocalServerLockName(LinkServerName(link))));
    switch (lock->TryAcquire(reason)) {
      case TNamedLock::TResult::Taken:
        break;
      case TNamedLock::TResult::HeldElsewhere:
        ShowWarning(std::string(kLinkRunning) + LinkServerName(link), kTitle);
        return 1;
      case TNamedLock::TResult::Failed:
        ShowWarning(std::string(kLinkLockUnusable) + reason, kTitle);
        return 1;
    }
  }
  // Without the service every card number would be stored under the
  // built-in key, which the installation does not use.
  if (!EnsureSecurityService().running) {
    TTranFileConvert::SaveErrorLog({kNoSecurityService});
    ReportErrorLog();
    return 1;
  }
  // Every card number and backup of the run goes under the installation's
  // key: without it the run would have to keep them in clear or under
  // another key, so it does not start.
  const std::string keyProblem = ConversionKeyProblem();
  if (!keyProblem.empty()) {
    TTranFileConvert::SaveErrorLog({"ConvertTranFiles:  " + keyProblem + "  " + kNothingConverted});
    ReportErrorLog();
    ShowWarning(keyProblem + "\n\n" + kNothingConverted, kTitle);
    return 1;
  }
  TConversionSummary summary;
  const TConversionOutcome outcome = ConvertTranFiles(&summary);
  linkLocks.clear();
  serverLock.Release();
  // The entry is the registry's owner's to write (a member of the root's
  // group may only read it): a refresh that cannot be made is said, and
  // never turns a conversion that worked into a failure.
  try {
    RegisterAutoStart();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QVConvert: the server's auto-start entry could not be refreshed as the user %s: %s\n",
                 ProcessUserName().c_str(), e.what());
  }
  if (outcome == TConversionOutcome::Converted) {
    ShowInformation(ConversionDoneMessage(summary), kTitle);
    return 0;
  }
  ReportErrorLog();
  ShowWarning(ConversionDoneMessage(summary) + "\n\nThe conversion met errors; they are listed in " +
                  MapPath(TTranFileConvert::ErrorLogPath()) + ".",
              kTitle);
  return 1;
}

}  // namespace quorlen
