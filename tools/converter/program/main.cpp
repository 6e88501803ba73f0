// QVConvert: moves the transaction history files of earlier versions into the
// transaction database, writes the errors it met into "ConversionErrors.log"
// in the installation folder, repairs the server's auto-start entry and ends.
//
// Exit status 0, or 1 when the run logged errors or converted nothing (the
// processing server runs, or the key service cannot be reached) or cannot
// run at all; 2 for an unknown switch (--help lists what it takes).
#include <QApplication>
#include <exception>
#include <memory>

#include "common/forms/application_on_display.h"
#include "common/forms/qt_services.h"
#include "common/system/memory_image_programs.h"
#include "common/system/program_start.h"
#include "platform/prompt.h"
#include "tools/converter/program/Fmain.h"

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow("QVConvert"));
  int status = 0;
  const std::unique_ptr<QApplication> application = quorlen::StartWindowedTool(
      "QVConvert",
      quorlen::NoSwitchUsage("QVConvert",
                             "Moves the transaction history files of earlier versions into the transaction database,\n"
                             "writes the errors it met into ConversionErrors.log and repairs the server's auto-start\n"
                             "entry. QT_QPA_PLATFORM=offscreen runs it without windows (its boxes on standard error).\n",
                             "Status 0: converted; 1: the run logged errors, converted nothing (a server runs, the key\n"
                             "service cannot be reached) or cannot run (no display, the system root out of reach).\n"),
      argc, argv, status);
  if (!application) return status;
  QApplication::setApplicationName(quorlen::TfrmMain::kTitle);
  quorlen::InstallQtServices();
  // Without a display nobody can answer a box: it is written to standard error.
  if (quorlen::RunsWithoutDisplay()) {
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
