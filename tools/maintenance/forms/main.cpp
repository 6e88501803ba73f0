// QVUpgrade: checks the update web server for updates of the installed
// system, downloads the one the user chooses and opens it once its signature
// verifies. The command line is not read.
#include <QApplication>

#include "common/forms/qt_services.h"
#include "tools/maintenance/forms/Fcheckforupdates.h"
#include "tools/maintenance/update_check.h"
#include "platform/guarded_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(quorlen::kUpdateTitle);
  quorlen::InstallQtServices();
  return quorlen::GuardedMain(quorlen::kUpdateTitle, [] {
    quorlen::TfrmCheckForUpdates form;
    form.show();
    return QApplication::exec();
  });
}
