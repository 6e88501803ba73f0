#include "tools/converter/program/Fmain.h"

#include <cstdio>

#include <QLabel>
#include <QVBoxLayout>

#include "common/conversion/forms/Ftranfileconvert.h"
#include "common/forms/center_on_screen.h"
#include "common/system/security_service.h"
#include "common/system/system_helpers.h"
#include "common/system/windows_integration.h"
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

int TfrmMain::FormCreate() {
  // The server's own lock, held for the whole run: a server started now
  // would take requests while the renumbering rewrites every id under it.
  TNamedLock serverLock(kServerLockName);
  if (!serverLock.Acquire()) {
    ShowWarning(kServerRunning, kTitle);
    return 1;
  }
  // Without the service every card number would be stored under the
  // built-in key, which the installation does not use.
  if (!EnsureSecurityService().running) {
    TTranFileConvert::SaveErrorLog({kNoSecurityService});
    ReportErrorLog();
    return 1;
  }
  const TConversionOutcome outcome = ConvertTranFiles();
  serverLock.Release();
  RegisterAutoStart();
  if (outcome == TConversionOutcome::Converted) return 0;
  ReportErrorLog();
  return 1;
}

}  // namespace quorlen
