// QVConvert: moves the transaction history files of earlier versions into the
// transaction database, writes the errors it met into "ConversionErrors.log"
// in the installation folder, repairs the server's auto-start entry and ends.
//
// Exit status 0, or 1 when the run logged errors or converted nothing (the
// processing server runs, or the key service cannot be reached).
#include <QApplication>
#include <QGuiApplication>
#include <exception>
#include <memory>

#include "common/forms/qt_services.h"
#include "platform/prompt.h"
#include "tools/converter/program/Fmain.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(quorlen::TfrmMain::kTitle);
  quorlen::InstallQtServices();
  const QString platform = QGuiApplication::platformName();
  // Without a display nobody can answer a box: it is written to standard error.
  if (platform == "offscreen" || platform == "minimal") {
    quorlen::SetCurrentPrompt(std::make_shared<quorlen::TScriptedPrompt>(true));
  }
  try {
    quorlen::TfrmMain form;
    form.show();
    return form.FormCreate();
  } catch (const std::exception& e) {
    quorlen::ShowError(e.what(), quorlen::TfrmMain::kTitle);
    return 1;
  }
}
