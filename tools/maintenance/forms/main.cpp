// QVUpgrade: checks the update web server for updates of the installed
// system, downloads the one the user chooses and opens it once its signature
// verifies. It takes no switch but --help and --version.
#include <QApplication>

#include "common/forms/application_on_display.h"
#include "common/forms/qt_services.h"
#include "common/system/program_start.h"
#include "tools/maintenance/forms/Fcheckforupdates.h"
#include "tools/maintenance/update_check.h"
#include "platform/guarded_main.h"

int main(int argc, char** argv) {
  int status = 0;
  const std::unique_ptr<QApplication> application = quorlen::StartWindowedTool(
      "QVUpgrade",
      quorlen::NoSwitchUsage("QVUpgrade",
                             "Checks the update web server for updates of the installed system, downloads the one\n"
                             "the user chooses and opens it once its signature verifies.\n",
                             "Status 0 when its window is closed; 1 when it cannot run (no display, the system root\n"
                             "out of reach).\n"),
      argc, argv, status);
  if (!application) return status;
  QApplication::setApplicationName(quorlen::kUpdateTitle);
  quorlen::InstallQtServices();
  return quorlen::GuardedMain(quorlen::kUpdateTitle, [] {
    quorlen::TfrmCheckForUpdates form;
    form.show();
    return QApplication::exec();
  });
}
