// The terminal program Quorlen. One interactive terminal per user: a second
// start ends at once while a window of the class "TfrmTerminal" answers. A
// start with "/REPORT" on its command line prints one report and ends,
// whatever else runs.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <memory>

#include "common/forms/qt_services.h"
#include "common/settings/settings_helpers.h"
#include "common/store/report_query_path.h"
#include "platform/message_window.h"
#include "platform/prompt.h"
#include "terminal/reports/forms/Fdisplay_detail.h"
#include "terminal/reports/forms/lookup_entry_points.h"
#include "terminal/reports/forms/reports_entry_points.h"
#include "terminal/reports/forms/print_report_command_line.h"
#include "terminal/reports/forms/report_devices.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/terminal_start.h"
#include "terminal/submission/report_query_files.h"

namespace {

using namespace quorlen;

// A message posted to the terminal's window by another program of the user,
// handed to the main window on the main thread.
void DispatchToMainWindow(unsigned message) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<TfrmTerminal*>(widget);
    if (!form) continue;
    if (message == kLogInMessage) form->UserLogIn();
    if (message == kSelectNextFieldMessage) form->SelectNextField();
  }
}

// A scheduled report run has no display; its printing needs none.
void UseOffscreenWithoutDisplay() {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int Run(int argc, char** argv) {
  const bool reportMode = IsReportMode(SwitchScanArguments());
  if (reportMode) UseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  QApplication::setApplicationName(kTerminalTitle);
  // No display name: the window system would append it to every title
  // (" — Quorlen"), cutting the message boxes' own titles.
  InstallQtServices();
  // The text viewer, the report previews and the look-up windows.
  InstallDetailTextViewer();
  InstallReportDevice();
  InstallLookupEntryPoints();
  InstallReportsEntryPoints();
  InstallReportPrintEntryPoints();
  // The report lists of a client workstation load from the server.
  SetReportQueryPath(std::make_shared<TReportQueryFiles>());

  TMessageWindow window;
  if (!reportMode) {
    const bool created = window.Create(kTerminalWindowClass, [](unsigned message) {
      QMetaObject::invokeMethod(qApp, [message] { DispatchToMainWindow(message); }, Qt::QueuedConnection);
    });
    if (!created && FindWindowOfClass(kTerminalWindowClass)) return 0;
  }

  try {
    TfrmTerminal form;
    if (form.Terminated()) return form.ExitCode();
    form.show();
    QApplication::exec();
    return form.ExitCode();
  } catch (const std::exception& error) {
    ShowError(error.what(), kTerminalTitle);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // The windows are gone: the box goes to standard error.
    SetCurrentPrompt(nullptr);
    ShowError(error.what(), kTerminalTitle);
  }
  return 0;
}
