// The terminal program Quorlen. One interactive terminal per user: a second
// start ends at once while a window of the class "TfrmTerminal" answers. A
// start with "/REPORT" on its command line prints one report and ends,
// whatever else runs. --help lists the switches.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <memory>

#include "common/forms/application_on_display.h"
#include "common/forms/qt_services.h"
#include "common/settings/settings_helpers.h"
#include "common/store/report_query_path.h"
#include "common/system/card_data_switches.h"
#include "common/system/memory_image_programs.h"
#include "common/system/program_start.h"
#include "platform/message_window.h"
#include "platform/prompt.h"
#include "terminal/reports/forms/Fdisplay_detail.h"
#include "terminal/reports/forms/lookup_entry_points.h"
#include "terminal/reports/forms/reports_entry_points.h"
#include "terminal/reports/forms/print_report_command_line.h"
#include "terminal/reports/forms/report_devices.h"
#include "terminal/reports/report_print_switch.h"
#include "terminal/shell/command_line.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/terminal_start.h"
#include "terminal/shell/terminal_usage.h"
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

constexpr const char* kProgram = "Quorlen";

// The terminal's switches as its scan finds them, the report printer's, and Qt's own.
std::size_t TerminalSwitchLength(const std::vector<std::string>& arguments, std::size_t at) {
  if (IsTerminalSwitch(arguments[at]) || IsReportPrintSwitch(arguments[at])) return 1;
  return QtSwitchLength(arguments, at);
}

int Run(int argc, char** argv) {
  // The arguments as given: argv's card data is blanked by now.
  std::vector<std::string> given = ProgramArguments();
  if (!given.empty()) given.erase(given.begin());
  const TProgramArguments line = SortCommandLine(given, TerminalSwitchLength);
  if (const int status = AnswerCommandLine(kProgram, line, TerminalUsage()); status >= 0) return status;
  // A terminal outside the root's group, or on a root that is not there,
  // would open a window that can do nothing: it says why and ends.
  if (const std::string problem = SystemRootProblem(kProgram); !problem.empty()) return CannotRun(kProgram, problem);
  const bool reportMode = IsReportMode(SwitchScanArguments());
  if (reportMode) UseOffscreenWithoutDisplay();
  std::string problem;
  const std::unique_ptr<QApplication> application = OpenApplicationOnDisplay(argc, argv, problem);
  if (!application) return CannotRun(kProgram, problem);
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
  return kStatusCannotRun;
}

// The card a point of sale put on the command line leaves what every account
// of the machine can read before anything else of the program runs: the
// loader runs the executable's .preinit_array after it has mapped and bound
// the libraries but before any of their initialisers (Qt's, the C++
// library's) and the program's own, which take most of a start. Only the
// loader's own part is left. Qt (which keeps argv, and hands it to a session
// manager's restart command) only ever sees it blanked; the switches are
// read from the copy from here on. What runs here may lean on the C library
// alone being ready: the blanking allocates and compares, nothing more.
void BlankCardDataBeforeLibraries(int argc, char** argv, char** /*environment*/) {
  SetProgramArguments(BlankCardDataSwitches(kProgram, argc, argv, SwitchValueAt));
}

// Writable, as the loader's own entries are: a read-only one would carry a
// relocation into text.
[[gnu::used, gnu::section(".preinit_array")]] void (*blankCardDataEntry)(int, char**, char**) =
    BlankCardDataBeforeLibraries;

}  // namespace

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow(kProgram));
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // The windows are gone: the reason goes to standard error and the log.
    SetCurrentPrompt(nullptr);
    return CannotRun(kProgram, error.what());
  }
}
