#include "tools/converter/program/Fmain.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/forms/center_on_screen.h"
#include "common/system/security_service.h"
#include "common/system/system_helpers.h"
#include "common/system/windows_integration.h"
#include "platform/named_lock.h"
#include "platform/prompt.h"
#include "tools/converter/forms/Ftranfileconvert.h"

namespace quorlen {

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
  setWindowTitle("QVConvert");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Converting QV Transaction Files..."));
  CenterOnScreen(this);
  setFixedSize(size());
}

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
    return 1;
  }
  const TConversionOutcome outcome = ConvertTranFiles();
  serverLock.Release();
  RegisterAutoStart();
  return outcome == TConversionOutcome::Converted ? 0 : 1;
}

}  // namespace quorlen
