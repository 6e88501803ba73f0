// QVAPNotCaptured: on the server's computer, forces the first processor's
// approved but not captured transactions of a date range into the current
// batch through the server. The command line is not read.
#include <QApplication>
#include <exception>

#include "common/forms/qt_services.h"
#include "platform/prompt.h"
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(quorlen::kNotCapturedTitle);
  quorlen::InstallQtServices();
  try {
    quorlen::TForm1 form;
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    quorlen::ShowError(e.what(), quorlen::kNotCapturedTitle);
    return 1;
  }
}
