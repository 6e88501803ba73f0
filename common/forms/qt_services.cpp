/*
 * Registers the Qt versions of the prompt, the document printer, the message pump, the status
 * window and the default printer source. The two lambdas do their work when called, so the default
 * printer is looked up afresh at each request.
 */
#include "common/forms/qt_services.h"

#include <QCoreApplication>
#include <QPrinterInfo>
#include <memory>

#include "common/forms/Fconcordstatus.h"
#include "common/forms/qt_document_printer.h"
#include "common/forms/qt_prompt.h"
#include "common/system/concord_status.h"
#include "common/system/windows_integration.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "platform/prompt.h"

namespace quorlen {

void InstallQtServices() {
  SetCurrentPrompt(std::make_shared<TQtPrompt>());
  SetTextDocumentPrinter(std::make_shared<TQtTextDocumentPrinter>());
  SetMessagePump([] { QCoreApplication::processEvents(); });
  SetConcordStatusWindow(QtConcordStatusWindow());
  SetDefaultPrinterSource([] { return QPrinterInfo::defaultPrinterName().toStdString(); });
}

}  // namespace quorlen
