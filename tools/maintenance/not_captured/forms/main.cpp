// QVAPNotCaptured: on the server's computer, forces the first processor's
// approved but not captured transactions of a date range into the current
// batch through the server. It takes no switch but --help and --version.
#include <QApplication>
#include <exception>
#include <memory>

#include "common/forms/application_on_display.h"
#include "common/forms/qt_services.h"
#include "common/system/memory_image_programs.h"
#include "common/system/program_start.h"
#include "platform/prompt.h"
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow("QVAPNotCaptured"));
  int status = 0;
  const std::unique_ptr<QApplication> application = quorlen::StartWindowedTool(
      "QVAPNotCaptured",
      quorlen::NoSwitchUsage("QVAPNotCaptured",
                             "On the server's computer, forces the first processor's approved but not captured\n"
                             "transactions of a date range into the current batch through the server.\n",
                             "Status 0 when its window is closed; 1 when it cannot run (no display, the system root\n"
                             "out of reach).\n"),
      argc, argv, status);
  if (!application) return status;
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
